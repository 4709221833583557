// A list's lines as a bulletin holds them: their code page 437 bytes, each
// with CR LF after it. Header-only, for the fuzzer as for the tests.
#pragma once

#include <string>

#include "bulletins/list_layout.h"

inline std::string LineText(const ListLine& line) {
  return std::string(reinterpret_cast<const char*>(line.text.Chars), static_cast<size_t>(TextLength(line.text))) +
         "\r\n";
}

inline std::string BlockText(const ListBlock& block) {
  std::string text;
  for (int i = 0; i < block.count; ++i) text += LineText(block.lines[i]);
  return text;
}
