// The writer of the join's result block: its header line, then each row's
// line as the walk of the result finds it.
#include "result_writer.h"

#include <cstdint>

#include "result_lines.h"
#include "result_walk.h"
#include "table_writer.h"

namespace {

// Writes the lines of a chain of two or more tables.
template <bool kEightDigits, bool kPadded>
std::uint64_t WriteLines(Report& out, const JoinPlan& plan, const LevelIndexes& levels,
                         const ResultCount& count, const Progress& progress) {
  // The last table's pieces are written ahead when its rows recur: when
  // the result has more rows than it does, or may have.
  const auto last_rows = static_cast<std::uint64_t>(plan.TableAt(plan.Levels()).RowCount());
  const bool recur = !count.tally || count.tally->rows > last_rows;
  const bool fits = last_rows * plan.Result().LongestLine() < UINT32_MAX;
  const bool texts_as_written = out.paths().On(SpeedPath::kTextsAsWritten);
  CountPath(SpeedPath::kTextsAsWritten, texts_as_written);
  LineWriter<kEightDigits, kPadded> writer(plan, out, progress, recur && fits, texts_as_written);
  WalkResult(plan, levels, count, out.paths(), writer);
  return writer.Rows();
}

// WriteLines with some of its paths' twins. Cold, so that the code of the
// twins lies apart from the code that a run takes by default.
[[gnu::cold]] std::uint64_t WritePlainLines(bool eight_digits, bool padded, Report& out,
                                            const JoinPlan& plan, const LevelIndexes& levels,
                                            const ResultCount& count, const Progress& progress) {
  if (eight_digits) return WriteLines<true, false>(out, plan, levels, count, progress);
  return padded ? WriteLines<false, true>(out, plan, levels, count, progress)
                : WriteLines<false, false>(out, plan, levels, count, progress);
}

}  // namespace

void WriteResult(Report& out, const JoinPlan& plan, const LevelIndexes& levels,
                 const ResultCount& count, const Progress& progress) {
  const Table& result = plan.Result();
  WriteTableHeader(out, result);
  const Table& first = plan.TableAt(0);
  std::uint64_t rows = 0;
  if (levels.empty()) {
    for (std::int64_t r = 0; r < first.RowCount(); ++r) {
      WriteTableRow(out, result, first.RowAt(r));
      if ((++rows & 0xfff) == 0 && progress) progress(rows);
    }
  } else if (!count.empty) {
    // Ints eight digits at a time (kEightDigits; twin: WritePlainValue,
    // one digit at a time) and padded moves are each chosen once for the
    // writer, as template arguments. Measured (callgrind): eight digits at
    // a time, 12% fewer instructions on W6 (wide rows of ints).
    const bool eight_digits = out.paths().On(SpeedPath::kEightDigits);
    const bool padded = out.paths().On(SpeedPath::kPaddedMoves);
    CountPath(SpeedPath::kEightDigits, eight_digits);
    CountPath(SpeedPath::kPaddedMoves, padded);
    rows = eight_digits && padded
               ? WriteLines<true, true>(out, plan, levels, count, progress)
               : WritePlainLines(eight_digits, padded, out, plan, levels, count, progress);
  }
  if (progress) progress(rows);
}
