// Letters compared without regard to case, as DOS compares file names and
// BBS software callers' names: A-Z and a-z only; every other byte, code
// page 437's accented letters among them, stands for itself.
#pragma once

inline char LowerLetter(char c) { return c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c; }

// Whether the texts `a` and `b`, of `aSize` and `bSize` bytes, differ at
// most in the case of their letters.
inline bool SameIgnoringCase(const char* a, unsigned long aSize, const char* b, unsigned long bSize) {
  if (aSize != bSize) return false;
  for (unsigned long i = 0; i < aSize; ++i)
    if (LowerLetter(a[i]) != LowerLetter(b[i])) return false;
  return true;
}
