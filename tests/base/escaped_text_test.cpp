// How messages show bytes: the escapes of Escaped, and Quoted's cut of a
// long quotation, which never splits a sequence that is kept.
#include "escaped_text.h"

#include <gtest/gtest.h>

#include <string>
#include <string_view>

#include "error.h"

using namespace std::string_view_literals;

namespace {

TEST(EscapedTest, KeepsWhatPrintsAndEscapesEveryOtherByte) {
  struct Case {
    std::string_view bytes, shown;
  } cases[] = {
      {"", ""},
      {" a~Z09", " a~Z09"},
      {"it's a\\b", "it's a\\b"},  // apostrophe and backslash stay as they are
      {"\t\n\r", "\\t\\n\\r"},
      {"a\0b"sv, "a\\x00b"},  // NUL no longer ends the text
      {"\x01\x07\x0b\x0c\x1b\x1f\x7f", "\\x01\\x07\\x0b\\x0c\\x1b\\x1f\\x7f"},
      {"\x1b]0;title\x07", "\\x1b]0;title\\x07"},
      // UTF-8 of U+00A0 and above is kept: NBSP, e acute, euro, U+FFFD, U+10FFFF.
      {"\xc2\xa0 caf\xc3\xa9 \xe2\x82\xac \xef\xbf\xbd \xf4\x8f\xbf\xbf",
       "\xc2\xa0 caf\xc3\xa9 \xe2\x82\xac \xef\xbf\xbd \xf4\x8f\xbf\xbf"},
      {"\xf0\x9f\x98\x80", "\xf0\x9f\x98\x80"},
      // The C1 controls U+0080 to U+009F, though well-formed, are escaped.
      {"\xc2\x80\xc2\x9b\xc2\x9f", "\\xc2\\x80\\xc2\\x9b\\xc2\\x9f"},
      // Bytes of no well-formed sequence: a lone lead or continuation byte,
      // a cut sequence, overlong forms, a surrogate, past U+10FFFF, 0xF5+.
      {"\xfc", "\\xfc"},
      {"\x80 \xbf", "\\x80 \\xbf"},
      {"\xe2\x82", "\\xe2\\x82"},
      {"\xe2\x82"
       "A",
       "\\xe2\\x82A"},
      {"\xc0\xaf \xc1\xbf \xe0\x80\xaf \xf0\x80\x80\xaf",
       "\\xc0\\xaf \\xc1\\xbf \\xe0\\x80\\xaf \\xf0\\x80\\x80\\xaf"},
      {"\xed\xa0\x80", "\\xed\\xa0\\x80"},
      {"\xf4\x90\x80\x80", "\\xf4\\x90\\x80\\x80"},
      {"\xf5\x80\x80\x80 \xff", "\\xf5\\x80\\x80\\x80 \\xff"},
      // A bad lead byte is escaped alone: the sequence after it is kept.
      {"\xe2\xe2\x82\xac", "\\xe2\xe2\x82\xac"},
      {"\xc3\xa9\xa9", "\xc3\xa9\\xa9"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string(c.shown));
    EXPECT_EQ(c.shown, Escaped(c.bytes));
  }
}

TEST(EscapedTest, EveryByteAloneIsShownPrintably) {
  for (int byte = 0; byte < 256; ++byte) {
    const std::string shown = Escaped(std::string(1, static_cast<char>(byte)));
    SCOPED_TRACE(shown);
    for (const char c : shown) EXPECT_TRUE(c >= 0x20 && c < 0x7F);
  }
}

TEST(QuotedTest, QuotesAtMostEightyBytesAndMarksTheCut) {
  const std::string a78(78, 'a'), a79(79, 'a'), a80(80, 'a');
  const std::string euro = "\xe2\x82\xac", cut = "...";
  std::string nuls;
  for (int k = 0; k < 80; ++k) nuls += "\\x00";
  struct Case {
    std::string text, inside;  // the quotation without its apostrophes
  } cases[] = {
      {"", ""},
      {"R", "R"},
      {a80, a80},                           // 80 bytes: whole
      {a80 + "b", a80 + cut},               // 81: cut after 80
      {"\x1b" + a80, "\\x1b" + a79 + cut},  // 80 bytes of input, whatever their escapes
      {std::string(200, '\0'), nuls + cut},
      // A kept sequence across byte 80 goes whole to the cut side.
      {a79 + euro, a79 + cut},
      {a78 + euro + "z", a78 + cut},
      {a80.substr(3) + euro + "z", a80.substr(3) + euro + cut},
      {a79 + "\xf0\x9f\x98\x80", a79 + cut},
      // A sequence that is escaped anyway is cut as bytes are.
      {a79 + "\xc2\x9b", a79 + "\\xc2" + cut},
      {a79 + "\xe2\x82"
             "A",
       a79 + "\\xe2" + cut},
  };
  for (const Case& c : cases) {
    std::string quoted = "'";
    quoted += c.inside;
    quoted += '\'';
    SCOPED_TRACE(quoted);
    EXPECT_EQ(quoted, Quoted(c.text));
  }
}

TEST(QuotedTest, PathsAndLocationsAreEscapedButNeverCut) {
  std::string path(100, 'd'), quoted = "'" + path;
  path += "/in\x1b[2J.txt";
  quoted += "/in\\x1b[2J.txt'";
  EXPECT_EQ(quoted, QuotedPath(path));
  EXPECT_EQ("'(standard input)'", QuotedPath("(standard input)"));
  EXPECT_EQ("in\\r\\n.txt:3: text", InputError("in\r\n.txt", 3, "text").message);
  EXPECT_EQ("a\\x07b: no table found", InputError("a\ab", "no table found").message);
}

}  // namespace
