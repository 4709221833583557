// Lines taken from text as people's editors end them.
#include "common/text_lines.h"

#include <gtest/gtest.h>

#include <vector>

namespace {

// Only LF splits the text; a CR is dropped just where it comes right before that LF or ends the
// text.
TEST(NextLine, TakesEachLineWithoutItsEnd) {
  const struct {
    const char* name;
    std::string text;
    std::vector<std::string> lines;
  } cases[] = {
      {"nothing", "", {}},
      {"one line, no end", "a", {"a"}},
      {"one line ended", "a\n", {"a"}},
      {"CR LF ends", "a\r\nb\r\n", {"a", "b"}},
      {"mixed ends, the last none", "a\nb\r\nc", {"a", "b", "c"}},
      {"empty lines kept", "\n\r\na\n\n", {"", "", "a", ""}},
      {"only one CR taken", "a\r\r\n", {"a\r"}},
      {"a CR inside a line stays", "a\rb\n", {"a\rb"}},
      {"a CR that ends the text ends its line", "a\r", {"a"}},
  };
  for (const auto& c : cases) {
    std::vector<std::string> lines;
    // NextLine keeps its place in `at` between calls, so it starts at 0 for each text. After "a\n"
    // no text is left and the loop ends, with no empty second line.
    size_t at = 0;
    for (std::string line; NextLine(c.text, at, line);) lines.push_back(line);
    EXPECT_EQ(lines, c.lines) << c.name;
  }
}

// Unlike NextLine, which takes one end, this strips the whole trailing run: "key\n\r\n\n" loses
// all three ends, while the space in "key \n" stops it.
TEST(WithoutLineEnds, DropsEveryLineEndAtTheEndOnly) {
  const struct {
    std::string text, without;
  } cases[] = {
      {"", ""},
      {"key", "key"},
      {"key\n", "key"},
      {"key\r\n", "key"},
      {"key\n\r\n\n", "key"},
      {"\r\n", ""},
      {"one\r\ntwo\r\n", "one\r\ntwo"},
      {"key \n", "key "},
  };
  for (const auto& c : cases) EXPECT_EQ(WithoutLineEnds(c.text), c.without) << c.text;
}

}  // namespace
