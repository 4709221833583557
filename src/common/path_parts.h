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
// ("/"; on Windows "\" too). The separator added is `separator`: "/",
// which every platform takes and messages have always shown, or on Windows
// "\" where a path is handed to the system in its own form.
std::string JoinedPath(const std::string& dir, const std::string& name, char separator = '/');
