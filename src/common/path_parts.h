// The parts of a path, by the platform's own separators ("/"; on Windows
// also "\" and a drive's "C:").
#pragma once

#include <string>

// The directory a path names its file in: "." for a bare name, "/" (or
// "C:\") for a file at the top.
std::string DirectoryOf(const std::string& path);

// The last name in a path, after its directory ("" for one that ends in a
// separator).
std::string NameOf(const std::string& path);
