// Texts made safe for where they are shown: a terminal, a JSON line, a page.
#pragma once

#include <string>

// A UTF-8 text in double quotes, with `"` and `\` escaped and every control
// byte as \xNN (as \u00NN for JSON, which also escapes <, > and &, so that a
// name cannot break a page it is pasted into).
std::string QuotedText(const std::string& utf8, bool json);

// HTML, UTF-8: the text escaped, control bytes as U+FFFD.
std::string HtmlEscaped(const std::string& utf8);
