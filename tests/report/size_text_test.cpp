// Counts and sizes as messages show them.
#include "size_text.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <string>

namespace {

// Commas go every three digits from the right. UINT64_MAX has 20 digits and so gets six commas.
TEST(SizeTextTest, GroupsDigitsInThrees) {
  EXPECT_EQ("0", Grouped(0));
  EXPECT_EQ("999", Grouped(999));
  EXPECT_EQ("1,000", Grouped(1000));
  EXPECT_EQ("1,000,000,000,000", Grouped(1000000000000));
  EXPECT_EQ("18,446,744,073,709,551,615", Grouped(UINT64_MAX));
}

// Below 1024, the exact count is shown, with "byte" singular only for 1. From 1024 up, values
// under 10 of a unit get one decimal and larger ones are whole, rounded as asked. UINT64_MAX is
// just under 16 EiB, so it shows 16 rounding up and 15 rounding down.
TEST(SizeTextTest, ShowsBytesInBinaryUnits) {
  struct Case {
    std::uint64_t bytes;
    Rounding rounding;
    const char* shown;
  } cases[] = {
      {0, Rounding::kUp, "0 bytes"},
      {1, Rounding::kUp, "1 byte"},
      {1023, Rounding::kUp, "1023 bytes"},
      {1024, Rounding::kUp, "1.0 KiB"},
      {1025, Rounding::kUp, "1.1 KiB"},
      {1025, Rounding::kDown, "1.0 KiB"},
      {1536, Rounding::kDown, "1.5 KiB"},
      {10 * 1024 - 1, Rounding::kUp, "10 KiB"},  // 9.99 rounds up to a whole 10
      {10 * 1024 - 1, Rounding::kDown, "9.9 KiB"},
      {76ull << 30, Rounding::kDown, "76 GiB"},
      {(76ull << 30) + 1, Rounding::kUp, "77 GiB"},
      {16ull << 40, Rounding::kUp, "16 TiB"},
      {UINT64_MAX, Rounding::kUp, "16 EiB"},
      {UINT64_MAX, Rounding::kDown, "15 EiB"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.bytes);
    EXPECT_EQ(c.shown, BinarySize(c.bytes, c.rounding));
  }
}

}  // namespace
