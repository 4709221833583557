// Texts set in the columns of a fixed-width table, counted in bytes (code
// page 437 or ASCII: one byte a character).
#pragma once

#include <string>

inline std::string RightAligned(const std::string& text, size_t width) {
  return text.size() >= width ? text : std::string(width - text.size(), ' ') + text;
}

inline std::string LeftAligned(const std::string& text, size_t width) {
  return text.size() >= width ? text : text + std::string(width - text.size(), ' ');
}
