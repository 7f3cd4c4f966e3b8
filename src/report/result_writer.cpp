// The writer of the join's result block: its header line, then each row's
// line as the walk of the result finds it.
#include "result_writer.h"

#include <cstdint>

#include "csv_writer.h"
#include "result_lines.h"
#include "result_walk.h"
#include "table_writer.h"

namespace {

// Writes the lines of a chain of two or more tables, as the report's data
// lines or, with kCsv, as the CSV's rows.
template <bool kEightDigits, bool kPadded, bool kCsv>
std::uint64_t WriteLines(Report& out, const JoinPlan& plan, const LevelIndexes& levels,
                         const ResultCount& count, const Progress& progress) {
  // The last table's pieces are written ahead when its rows recur: when
  // the result has more rows than it does, or may have.
  const auto last_rows = static_cast<std::uint64_t>(plan.TableAt(plan.Levels()).RowCount());
  const bool recur = !count.tally || count.tally->rows > last_rows;
  const bool texts_as_written = !kCsv && out.paths().On(SpeedPath::kTextsAsWritten);
  if (!kCsv) CountPath(SpeedPath::kTextsAsWritten, texts_as_written);
  // Counted for each stretch of columns that it copies or not.
  const bool runs_as_written = out.paths().On(SpeedPath::kRunsAsWritten);
  // The bound of a CSV line is larger than the report's.
  const std::size_t longest = kCsv ? 2 * plan.Result().LongestLine() : plan.Result().LongestLine();
  const bool fits = last_rows * longest < UINT32_MAX;
  LineWriter<kEightDigits, kPadded, kCsv> writer(plan, out, progress, recur && fits,
                                                 texts_as_written, runs_as_written);
  WalkResult(plan, levels, count, out.paths(), writer);
  return writer.Rows();
}

// WriteLines with some of its paths' twins. Cold, so that the code of the
// twins lies apart from the code that a run takes by default.
template <bool kCsv>
[[gnu::cold]] std::uint64_t WritePlainLines(bool eight_digits, bool padded, Report& out,
                                            const JoinPlan& plan, const LevelIndexes& levels,
                                            const ResultCount& count, const Progress& progress) {
  if (eight_digits) return WriteLines<true, false, kCsv>(out, plan, levels, count, progress);
  return padded ? WriteLines<false, true, kCsv>(out, plan, levels, count, progress)
                : WriteLines<false, false, kCsv>(out, plan, levels, count, progress);
}

// The lines of a chain of two or more tables by the paths of out, each
// chosen once for the writer, as template arguments: ints eight digits at
// a time (kEightDigits; twin: WritePlainValue, one digit at a time) and
// padded moves. Measured (callgrind): eight digits at a time, 12% fewer
// instructions on W6 (wide rows of ints).
template <bool kCsv>
std::uint64_t WriteChainLines(Report& out, const JoinPlan& plan, const LevelIndexes& levels,
                              const ResultCount& count, const Progress& progress) {
  const bool eight_digits = out.paths().On(SpeedPath::kEightDigits);
  const bool padded = out.paths().On(SpeedPath::kPaddedMoves);
  CountPath(SpeedPath::kEightDigits, eight_digits);
  CountPath(SpeedPath::kPaddedMoves, padded);
  return eight_digits && padded
             ? WriteLines<true, true, kCsv>(out, plan, levels, count, progress)
             : WritePlainLines<kCsv>(eight_digits, padded, out, plan, levels, count, progress);
}

// The CSV's rows of a chain one by one, each made of its cells.
[[gnu::cold]] std::uint64_t WriteCsvRows(Report& out, const JoinPlan& plan,
                                         const LevelIndexes& levels, const ResultCount& count,
                                         const Progress& progress) {
  const CsvWriter csv(plan.Result());
  std::uint64_t rows = 0;
  ForEachRow(plan, levels, count, out.paths(), [&](Row row) {
    csv.WriteRow(out, row);
    if ((++rows & 0xfff) == 0 && progress) progress(rows);
    return true;
  });
  return rows;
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
    rows = WriteChainLines<false>(out, plan, levels, count, progress);
  }
  if (progress) progress(rows);
}

void WriteCsvResult(Report& out, const JoinPlan& plan, const LevelIndexes& levels,
                    const ResultCount& count, const Progress& progress) {
  const CsvWriter csv(plan.Result());
  csv.WriteHeader(out);
  std::uint64_t rows = 0;
  if (levels.empty()) {
    const Table& first = plan.TableAt(0);
    for (std::int64_t r = 0; r < first.RowCount(); ++r) {
      csv.WriteRow(out, first.RowAt(r));
      if ((++rows & 0xfff) == 0 && progress) progress(rows);
    }
  } else if (!count.empty) {
    // Speed path (kCsvLines; twin: WriteCsvRows, each row's cells gathered
    // and written field by field). What must hold: the line writer's
    // pieces, written in the CSV's form, are the fields that
    // CsvWriter::WriteRow writes (asserted of each line that the writer
    // makes straight from the cells), and a line's bound is the CSV's. Why it
    // is faster: what stays the same from row to row is written once, and
    // runs of ints are copied from their input lines. Measured: a result
    // of 1,000,000 rows, --csv wall time over --result-only's, the median
    // of 11 pairs run in turn: W2 (fan-out) 2.44 to 0.91, a key join of a
    // table of 1,000,000 rows with one of 100,000 1.35 to 1.04; callgrind,
    // W2's --csv run 623 to 67 million instructions.
    const bool lines = out.paths().On(SpeedPath::kCsvLines);
    CountPath(SpeedPath::kCsvLines, lines);
    rows = lines ? WriteChainLines<true>(out, plan, levels, count, progress)
                 : WriteCsvRows(out, plan, levels, count, progress);
  }
  if (progress) progress(rows);
}
