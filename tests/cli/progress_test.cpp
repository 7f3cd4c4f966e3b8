// The text of the progress line.
#include "progress.h"

#include <gtest/gtest.h>

#include <cstdint>

namespace {

TEST(ProgressLineTest, ShowsRowsAndTheShareDone) {
  constexpr std::uint64_t kBig = UINT64_MAX - 1;
  struct Case {
    std::uint64_t rows;
    std::optional<std::uint64_t> total;
    const char* line;
  } cases[] = {
      {4200000, 10000000, "natjoin: 42% (4,200,000 of 10,000,000 rows)"},
      {0, 999, "natjoin: 0% (0 of 999 rows)"},
      {999, 1000, "natjoin: 99% (999 of 1,000 rows)"},
      {1000, 1000, "natjoin: 100% (1,000 of 1,000 rows)"},
      // 100% only once the last row is written, however many there are.
      {kBig - 1, kBig,
       "natjoin: 99% (18,446,744,073,709,551,613 of 18,446,744,073,709,551,614 rows)"},
      {4200000, std::nullopt, "natjoin: 4,200,000 rows"},
      {123, std::nullopt, "natjoin: 123 rows"},
      // A saturated count says only that there are that many or more.
      {100000, UINT64_MAX, "natjoin: 100,000 rows"},
  };
  for (const Case& c : cases) EXPECT_EQ(c.line, ProgressLine(c.rows, c.total)) << c.rows;
}

}  // namespace
