// How large a run's report is, in each of its forms, and what makes a
// large result large: the joins whose two sides share no column.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "join_plan.h"
#include "level_index.h"
#include "reader.h"
#include "result_count.h"
#include "table.h"

// The size of a report.
struct ResultSize {
  std::uint64_t rows;   // rows of the result; UINT64_MAX when it is that many or more
  std::uint64_t bytes;  // bytes of the whole report; UINT64_MAX when that many or more
};

// What a report holds.
enum class ReportForm {
  kFull,        // the command line, every input table, then the table "result"
  kResultOnly,  // only the table block of "result", as the full report writes it
  kCsv,         // only the rows of "result", as CSV with a header row (csv_writer.h)
};

// What a report's size depends on: the input read, its join planned,
// indexed and counted, and the form of the report.
struct ReportParts {
  const Input& input;
  const JoinPlan& plan;
  const LevelIndexes& levels;
  const ResultCount& count;
  ReportForm form;
};

// The size of the report of parts, known before it is written; nullopt
// when the count is unknown. REQUIRES: the plan was finished in the line
// form of parts' form (LineForm::kCsv for the CSV).
std::optional<ResultSize> SizeAhead(const ReportParts& parts);
// The size of the report of parts: SizeAhead when the count is known,
// otherwise found by producing every row of the result.
ResultSize MeasureSize(const ReportParts& parts);
// Why the join of tables may be large: for each of the first few joins of
// the chain whose two sides share no column name, a sentence that names its
// tables ("tables 'A' and 'B' share no column: ..."), joined by "; ", and
// the count of the others; empty when there is none.
std::string CrossProducts(const std::vector<Table*>& tables);
