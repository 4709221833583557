/*
 * Each function walks the text byte by byte and builds an escaped copy. The bytes are taken as
 * unsigned, so those of a multi-byte character do not turn negative in the tests.
 */
#include "companion/cli/escaping.h"

#include <cstdio>

#include "data/entity_record.h"

std::string QuotedText(const std::string& utf8, bool json) {
  std::string out = "\"";
  for (unsigned char c : utf8) {
    char escape[8];
    if (c == '"' || c == '\\') {
      out += '\\';
      out += static_cast<char>(c);
    } else if (IsControlByte(c) || (json && (c == '<' || c == '>' || c == '&'))) {
      std::snprintf(escape, sizeof escape, json ? "\\u%04x" : "\\x%02x", c);
      out += escape;
    } else {
      out += static_cast<char>(c);
    }
  }
  return out + "\"";
}

std::string HtmlEscaped(const std::string& utf8) {
  std::string out;
  for (unsigned char c : utf8) {
    switch (c) {
      case '&': out += "&amp;"; break;
      case '<': out += "&lt;"; break;
      case '>': out += "&gt;"; break;
      case '"': out += "&quot;"; break;
      case '\'': out += "&#39;"; break;
      default:
        if (IsControlByte(c))
          out += "&#xFFFD;";  // control bytes have no place in a page
        else
          out += static_cast<char>(c);
    }
  }
  return out;
}
