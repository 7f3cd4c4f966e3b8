// The byte-string helpers with 1-based positions, the integer conversion and
// the cutting of comma-separated text.
#include "string_helpers.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

using namespace std::string_view_literals;

namespace {

// The items that ForEachItem finds, each in brackets.
std::string Items(std::string_view text) {
  // The brackets make empty items visible, for example ",a" gives "[][a]".
  std::string joined;
  ForEachItem(text, [&](std::string_view item) {
    joined += '[';
    joined += item;
    joined += ']';
  });
  return joined;
}

// Positions are 1-based and 0 means absent. NUL and high bytes are searched like any other byte,
// for example ')' in "R(a (x)) y)" gives 7 first and 11 last.
TEST(FindTest, FindsFirstAndLastOccurrence) {
  struct Case {
    char c;
    std::string_view s;
    long first, last;
  } cases[] = {
      {'a', "", 0, 0},          {'a', "abca", 1, 4},
      {'b', "abca", 2, 2},      {'x', "abca", 0, 0},
      {'A', "abca", 0, 0},  // case matters
      {'(', "R(a int)", 2, 2},  {')', "R(a (x)) y)", 7, 11},
      {'\0', "a\0b\0"sv, 2, 4}, {'\xE9', "caf\xE9 \xE9", 4, 6},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string(c.s) + " / " + c.c);
    EXPECT_EQ(c.first, FindFirst(c.c, c.s));
    EXPECT_EQ(c.last, FindLast(c.c, c.s));
  }
}

// The range is 1-based and inclusive. A last position past the end is clipped, as 3..99 on
// "abcdef" gives "cdef". A first position below 1, a first past last, or a first beyond the length
// all give "".
TEST(SliceTest, TakesFirstThroughLastClippedToTheEnd) {
  struct Case {
    std::string_view s;
    long first, last;
    std::string_view expected;
  } cases[] = {
      {"abcdef", 2, 4, "bcd"},    {"abcdef", 4, 4, "d"}, {"abcdef", 1, 6, "abcdef"},
      {"abcdef", 3, 99, "cdef"},  {"abcdef", 4, 3, ""},  {"abcdef", 1, 0, ""},
      {"abcdef", 0, 3, ""},       {"abcdef", -2, 3, ""}, {"abcdef", 7, 9, ""},
      {"abcdef", 6, 6, "f"},      {"", 1, 5, ""},        {"abcdef", 2, -1, ""},
      {"a\0c"sv, 1, 3, "a\0c"sv},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string(c.s) + " " + std::to_string(c.first) + ".." + std::to_string(c.last));
    EXPECT_EQ(c.expected, Slice(c.s, c.first, c.last));
  }
}

// Only the byte 0x20 is dropped. Tabs, line ends and the Latin-1 byte 0xA0 stay.
TEST(WithoutSpacesTest, RemovesOnlyTheSpaceByte) {
  struct Case {
    std::string_view s, expected;
  } cases[] = {
      {" a b\tx  ", "ab\tx"},
      {"    ", ""},
      {"", ""},
      {"My Table", "MyTable"},
      {"\r\n\t\v\f", "\r\n\t\v\f"},
      {"a\xA0"
       "b",
       "a\xA0"
       "b"},  // a non-breaking space in Latin-1 stays
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string(c.s));
    EXPECT_EQ(c.expected, WithoutSpaces(c.s));
  }
}

// Each pair is checked in both orders, so the comparison must be symmetric and must count length
// and every byte, NUL included.
TEST(SameNameTest, NeedsSameLengthAndBytes) {
  struct Case {
    std::string_view a, b;
    bool equal;
  } cases[] = {
      {"", "", true},
      {"abc", "abc", true},
      {"abc", "ABC", false},
      {"abc", "abc ", false},
      {"abc", "ab", false},
      {"", " ", false},
      {"a\0b"sv, "a\0c"sv, false},
      {"a\0b"sv, "a\0b"sv, true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string(c.a) + " = " + std::string(c.b));
    EXPECT_EQ(c.equal, SameName(c.a, c.b));
    EXPECT_EQ(c.equal, SameName(c.b, c.a));
  }
}

// Spaces are skipped anywhere: "1 2" gives 12 and "- 5" gives -5. Other whitespace is skipped only
// before the sign, so "4\t2" stops at 4 and "-\t5" gives 0. Reading stops at the first non-digit,
// and text with no digits still succeeds with 0.
TEST(ParseIntTest, FollowsTheAtoiPrefixRuleWithoutSpaces) {
  struct Case {
    std::string_view text;
    std::int32_t expected;
  } cases[] = {
      {"42", 42},
      {"", 0},
      {"   ", 0},
      {"1 2", 12},
      {"- 5", -5},
      {"+7", 7},
      {" + 7 ", 7},
      {"-0", 0},
      {"+", 0},
      {"-", 0},
      {"'12'", 0},
      {"12abc", 12},
      {"\t42", 42},
      {"\t 4 2", 42},
      {"4\t2", 4},
      {"\n\v\f\r9", 9},
      {"3.7", 3},
      {"0x1A", 0},
      {"+-5", 0},
      {"+ -5", 0},
      {"-\t5", 0},
      {"5\r", 5},
      {"0007", 7},
      {"1\0"
       "2"sv,
       1},
      {"2147483647", 2147483647},
      {"-2147483648", INT32_MIN},
      {"2 147 483 647", 2147483647},
      {"00000000000000002147483647", 2147483647},
      {"-00000000000000002147483648", INT32_MIN},
      {"2147483647x99999999999", 2147483647},
      {"12345678", 12345678},
      {"-87654321,", -87654321},
      {"1234567 8", 12345678},
      {"00000000000000000000012", 12},
      {"123456789012"sv.substr(0, 9), 123456789},
      {"1234567890", 1234567890},
      {"-1234567890'", -1234567890},
      {"-2147483648,", INT32_MIN},
      {"2147483647 ", 2147483647},
      {"00000000001", 1},
      {"0000000000 1", 1},
      {"- 2147483648", INT32_MIN},
      {"12\x80"
       "3"sv,
       12},
      {"\xff"
       "1"sv,
       0},
      {"-\x80"
       "1"sv,
       0},
      {"-\0"
       "1"sv,
       0},
      {"7\0"
       "8,9"sv,
       7},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string(c.text));
    // The value starts at -1, so a case expecting 0 shows that the value was written.
    std::int32_t value = -1;
    EXPECT_TRUE(ParseInt(c.text, &value));
    EXPECT_EQ(c.expected, value);
  }
}

TEST(ParseIntTest, RefusesDigitsOutsideThe32BitRange) {
  for (std::string_view text :
       {"2147483648"sv, "-2147483649"sv, "21474836470"sv, "2 147 483 648"sv,
        "99999999999999999999999"sv, "+2147483648"sv, "\t-9999999999x"sv, "9999999999"sv,
        "-2147483649,"sv, "4294967296'"sv, "2147483648 "sv, "-21474836480"sv}) {
    SCOPED_TRACE(std::string(text));
    // A refused text must leave the output untouched: it stays 77, whatever digits were read
    // first.
    std::int32_t value = 77;
    EXPECT_FALSE(ParseInt(text, &value));
    EXPECT_EQ(77, value);
  }
}

// Every text of up to five bytes from an alphabet of the bytes that matter,
// alone, after seven digits and before eight more bytes (so that digit runs
// reach the fast reading's bound of ten), and digit runs around the 32-bit
// limits: the fast reading agrees with the general one, and `shortest` holds
// exactly when the converted bytes are the value's decimal form.
TEST(ParseIntTest, ReadsEveryTextAsTheGeneralConversionDoes) {
  // '/' and ':' lie on either side of the digits.
  static constexpr char kAlphabet[] = {'-', '+', ' ', '\t', '0',  '1',
                                       '9', ',', '/', ':',  '\0', '\xff'};
  // These are seed texts at and around the 32-bit limits, and runs of eight digits. Each seed also
  // gets a variant with some bytes appended.
  std::vector<std::string> texts = {"", "2147483647", "2147483648", "-2147483648", "-2147483649",
                                    "9999999999", "1000000000", "0000000000", "-0000000000",
                                    "12345678", "-99999999", "1234567\xfa",
                                    // Two literals: \xff ends before the 5.
                                    "1234\xff"  // NOLINT(bugprone-suspicious-missing-comma)
                                    "5678"};
  // The loop runs over a copy because texts grows inside it, and growing the vector it walks would
  // invalidate the loop's iterators.
  for (const std::string& digits : std::vector<std::string>(texts))
    for (std::string_view after : {",", " ", "1", "x", " 1"})
      texts.push_back(digits + std::string(after));
  std::vector<std::string> level = {""};
  // Every string of 1 to 5 bytes over the 12-byte alphabet is built: 12 + 144 + 1728 + 20736 +
  // 248832 strings, each added in three placements.
  for (int length = 1; length <= 5; ++length) {
    std::vector<std::string> longer;
    for (const std::string& text : level)
      for (char c : kAlphabet) longer.push_back(text + c);
    for (const std::string& text : longer) {
      texts.push_back(text);
      texts.push_back("1234567" + text);
      texts.push_back(text + "56789012");
    }
    level = std::move(longer);
  }
  for (const std::string& text : texts) {
    std::int32_t value = 77, expected = 77;
    std::size_t stop = 99, expected_stop = 99;
    // unused takes ParseIntInFull's shortest flag, which is never compared.
    bool shortest = false, unused = false;
    bool read = ParseInt(text, &value, &stop, &shortest);
    ASSERT_EQ(ParseIntInFull(text, &expected, &expected_stop, &unused), read) << text;
    ASSERT_EQ(expected, value) << text;
    if (!read) continue;
    ASSERT_EQ(expected_stop, stop) << text;
    // stop is the count of bytes converted. For "12," stop is 2 and "12" matches to_string(12), so
    // shortest must be true. For "+7" or "0007" the prefix differs from "7", so it must be false.
    ASSERT_EQ(text.substr(0, stop) == std::to_string(value), shortest) << text;
  }
}

// Commas split even inside quotes or parentheses, and spaces are kept. Only a trailing empty piece
// is dropped, so "," gives one empty item and ",," gives two.
TEST(ForEachItemTest, CutsAtEveryCommaAndDropsAnEmptyLastPiece) {
  struct Case {
    std::string_view text;
    std::string items;
    std::size_t count;
  } cases[] = {
      {"", "", 0},
      {"a", "[a]", 1},
      {"a,", "[a]", 1},
      {",a", "[][a]", 2},
      {",", "[]", 1},
      {",,", "[][]", 2},
      {"a,,b", "[a][][b]", 3},
      {" a , b ", "[ a ][ b ]", 2},
      {"'x,y'", "['x][y']", 2},
      {"decimal(10,2)", "[decimal(10][2)]", 2},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string(c.text));
    EXPECT_EQ(c.items, Items(c.text));
    EXPECT_EQ(c.count, CountItems(c.text));
  }
}

}  // namespace
