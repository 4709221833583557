// Reading a page the way its reader does: a part of it, a cell's words,
// a table's rows.
#pragma once

#include <string>
#include <vector>

inline bool Has(const std::string& text, const std::string& part) { return text.find(part) != std::string::npos; }

// From the first `from` up to the next `to`; "" where there is no `from`.
inline std::string Section(const std::string& text, const std::string& from, const std::string& to) {
  const size_t at = text.find(from);
  return at == std::string::npos ? "" : text.substr(at, text.find(to, at) - at);
}

// A cell's text without its tags; a move's in the words it has for a
// screen reader.
inline std::string CellText(const std::string& cell) {
  const std::string spoken = Section(cell, "<span class=\"sr\">", "</span>");
  const std::string& from = spoken.empty() ? cell : spoken;
  std::string text;
  bool inTag = false;
  for (const char c : from) {
    if (c == '<' || c == '>')
      inTag = c == '<';
    else if (!inTag)
      text += c;
  }
  return text;
}

// The rows of the table `id`'s body, each as its cells' texts joined by "|".
inline std::vector<std::string> Rows(const std::string& page, const std::string& id) {
  const std::string body = Section(Section(page, "<table id=\"" + id + "\">", "</table>"), "<tbody>", "</tbody>");
  std::vector<std::string> rows;
  for (size_t at = body.find("<tr"); at != std::string::npos; at = body.find("<tr", at + 1)) {
    const std::string row = body.substr(at, body.find("</tr>", at) - at);
    std::string cells;
    for (size_t cell = row.find("<td"); cell != std::string::npos; cell = row.find("<td", cell + 1))
      cells += (cells.empty() ? "" : "|") + CellText(row.substr(cell, row.find("</td>", cell) - cell));
    rows.push_back(cells);
  }
  return rows;
}

// How often `part` is in `text`.
inline size_t Count(const std::string& text, const std::string& part) {
  size_t n = 0;
  for (size_t at = text.find(part); at != std::string::npos; at = text.find(part, at + part.size())) ++n;
  return n;
}
