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

// `name` in the directory `dir`: the name alone where `dir` is "" (the
// working directory), and no second separator after one `dir` ends in
// ("/", "C:"). Windows takes either separator; the one added there is a
// "" where the last one `dir` has is, else "/", so that a path reads as
// it was given. A drive alone ("C:") is taken as its top, "C:/name".
std::string JoinedPath(const std::string& dir, const std::string& name);
