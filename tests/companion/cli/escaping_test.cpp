// What each escape makes of every byte: the ASCII half written out as each
// escape must show it, the upper half, parts of UTF-8 characters, as it is.
#include "companion/cli/escaping.h"

#include <gtest/gtest.h>

#include <string>

#include "companion/cli/output.h"

namespace {

// Every byte from 0x00 to 0x7F, in order.
std::string Ascii() {
  std::string all;
  for (int byte = 0; byte < 0x80; ++byte) all += static_cast<char>(byte);
  return all;
}

// Control bytes (0x00..0x1F and DEL) as \xNN; a quoted text also escapes
// the quote and the backslash.
const std::string QuotedAscii =
    R"("\x00\x01\x02\x03\x04\x05\x06\x07\x08\x09\x0a\x0b\x0c\x0d\x0e\x0f)"
    R"(\x10\x11\x12\x13\x14\x15\x16\x17\x18\x19\x1a\x1b\x1c\x1d\x1e\x1f)"
    R"( !\"#$%&'()*+,-./0123456789:;<=>?@ABCDEFGHIJKLMNOPQRSTUVWXYZ[\\]^_`abcdefghijklmnopqrstuvwxyz{|}~\x7f")";

// JSON: \u00NN, and <, > and & too, so that no name breaks a page.
const std::string JsonAscii =
    R"("\u0000\u0001\u0002\u0003\u0004\u0005\u0006\u0007\u0008\u0009\u000a\u000b\u000c\u000d\u000e\u000f)"
    R"(\u0010\u0011\u0012\u0013\u0014\u0015\u0016\u0017\u0018\u0019\u001a\u001b\u001c\u001d\u001e\u001f)"
    R"( !\"#$%\u0026'()*+,-./0123456789:;\u003c=\u003e?@ABCDEFGHIJKLMNOPQRSTUVWXYZ[\\]^_`abcdefghijklmnopqrstuvwxyz)"
    R"({|}~\u007f")";

// A path in a message: only the control bytes escaped.
const std::string ShownAscii =
    R"(\x00\x01\x02\x03\x04\x05\x06\x07\x08\x09\x0a\x0b\x0c\x0d\x0e\x0f)"
    R"(\x10\x11\x12\x13\x14\x15\x16\x17\x18\x19\x1a\x1b\x1c\x1d\x1e\x1f)"
    R"( !"#$%&'()*+,-./0123456789:;<=>?@ABCDEFGHIJKLMNOPQRSTUVWXYZ[\]^_`abcdefghijklmnopqrstuvwxyz{|}~\x7f)";

// HTML: the five that mean something to a page as entities, every control
// byte as the replacement character.
const std::string HtmlAscii =
    "&#xFFFD;&#xFFFD;&#xFFFD;&#xFFFD;&#xFFFD;&#xFFFD;&#xFFFD;&#xFFFD;&#xFFFD;&#xFFFD;&#xFFFD;&#xFFFD;&#xFFFD;&#xFFFD;"
    "&#xFFFD;&#xFFFD;&#xFFFD;&#xFFFD;&#xFFFD;&#xFFFD;&#xFFFD;&#xFFFD;&#xFFFD;&#xFFFD;&#xFFFD;&#xFFFD;&#xFFFD;&#xFFFD;"
    "&#xFFFD;&#xFFFD;&#xFFFD;&#xFFFD;"
    " !&quot;#$%&amp;&#39;()*+,-./0123456789:;&lt;=&gt;?@ABCDEFGHIJKLMNOPQRSTUVWXYZ[\\]^_`abcdefghijklmnopqrstuvwxyz"
    "{|}~&#xFFFD;";

TEST(Escaping, EveryAsciiByteAsEachEscapeShowsIt) {
  EXPECT_EQ(QuotedText(Ascii(), false), QuotedAscii);
  EXPECT_EQ(QuotedText(Ascii(), true), JsonAscii);
  EXPECT_EQ(ShownPath(Ascii()), ShownAscii);
  EXPECT_EQ(HtmlEscaped(Ascii()), HtmlAscii);
}

// The same, a byte at a time: nothing depends on what came before.
TEST(Escaping, EachByteAloneAsInTheWhole) {
  const struct {
    int byte;
    const char *quoted, *json, *shown, *html;
  } cases[] = {
      {0x00, R"("\x00")", R"("\u0000")", R"(\x00)", "&#xFFFD;"},
      {0x09, R"("\x09")", R"("\u0009")", R"(\x09)", "&#xFFFD;"},
      {0x0A, R"("\x0a")", R"("\u000a")", R"(\x0a)", "&#xFFFD;"},
      {0x1B, R"("\x1b")", R"("\u001b")", R"(\x1b)", "&#xFFFD;"},
      {0x1F, R"("\x1f")", R"("\u001f")", R"(\x1f)", "&#xFFFD;"},
      {0x20, R"(" ")", R"(" ")", " ", " "},
      {0x22, R"("\"")", R"("\"")", "\"", "&quot;"},
      {0x26, R"("&")", R"("\u0026")", "&", "&amp;"},
      {0x27, R"("'")", R"("'")", "'", "&#39;"},
      {0x3C, R"("<")", R"("\u003c")", "<", "&lt;"},
      {0x3E, R"(">")", R"("\u003e")", ">", "&gt;"},
      {0x5C, R"("\\")", R"("\\")", "\\", "\\"},
      {0x7E, R"("~")", R"("~")", "~", "~"},
      {0x7F, R"("\x7f")", R"("\u007f")", R"(\x7f)", "&#xFFFD;"},
  };
  for (const auto& c : cases) {
    const std::string one(1, static_cast<char>(c.byte));
    EXPECT_EQ(QuotedText(one, false), c.quoted) << "byte 0x" << std::hex << c.byte;
    EXPECT_EQ(QuotedText(one, true), c.json) << "byte 0x" << std::hex << c.byte;
    EXPECT_EQ(ShownPath(one), c.shown) << "byte 0x" << std::hex << c.byte;
    EXPECT_EQ(HtmlEscaped(one), c.html) << "byte 0x" << std::hex << c.byte;
  }
}

// Bytes from 0x80 up are parts of UTF-8 characters: no escape touches them.
TEST(Escaping, UpperHalfPassesAsItIs) {
  std::string upper;
  for (int byte = 0x80; byte < 0x100; ++byte) upper += static_cast<char>(byte);
  EXPECT_EQ(QuotedText(upper, false), "\"" + upper + "\"");
  EXPECT_EQ(QuotedText(upper, true), "\"" + upper + "\"");
  EXPECT_EQ(ShownPath(upper), upper);
  EXPECT_EQ(HtmlEscaped(upper), upper);
  // A name as the companion shows it: code page 437 read as UTF-8 first.
  EXPECT_EQ(QuotedText("Caf\u00e9 \u2261", true), "\"Caf\u00e9 \u2261\"");
  EXPECT_EQ(QuotedText("", false), "\"\"");
  EXPECT_EQ(HtmlEscaped(""), "");
}

}  // namespace
