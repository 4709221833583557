// Text read a line at a time, as the files people edit hold it: each line
// ended by "\n" or "\r\n", the last one perhaps by nothing.
#pragma once

#include <cstddef>
#include <string>

// The line of `text` that starts at `at`, without its end, in `line`; `at`
// moves to the start of the next. False once `at` is at the text's end, so
// a text that ends with a line's end has no empty line after it.
inline bool NextLine(const std::string& text, size_t& at, std::string& line) {
  if (at >= text.size()) return false;
  size_t end = text.find('\n', at);
  if (end == std::string::npos) end = text.size();
  line.assign(text, at, end - at);
  at = end + 1;
  if (!line.empty() && line.back() == '\r') line.pop_back();
  return true;
}

// `text` without the line ends at its end, however many there are ("\r"
// and "\n" in any order), as a one-line file or a program's one line of
// output may have them.
inline std::string WithoutLineEnds(std::string text) {
  while (!text.empty() && (text.back() == '\n' || text.back() == '\r')) text.pop_back();
  return text;
}
