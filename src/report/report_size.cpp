// How large a run's report is, in each of its forms, and what makes a
// large result large: the joins whose two sides share no column.
#include "report_size.h"

#include "column_merge.h"
#include "csv_writer.h"
#include "error.h"
#include "result_walk.h"

namespace {

// The most joins that CrossProducts describes one by one.
constexpr std::size_t kNamedMost = 3;

// The bytes that come before the result's data lines.
std::uint64_t LeadBytes(const ReportParts& p) {
  const Table& result = p.plan.Result();
  if (p.form == ReportForm::kCsv) return CsvWriter(result).HeaderLength();
  std::uint64_t bytes = result.HeaderLine().size();
  if (p.form == ReportForm::kResultOnly) return bytes;
  bytes += p.input.title.size() + 2;
  for (const Table* table : p.input.tables) bytes += table->WrittenLength() + 1;
  return bytes;
}

}  // namespace

std::optional<ResultSize> SizeAhead(const ReportParts& p) {
  const std::optional<Tally>& count = p.count.tally;
  if (!count) return std::nullopt;
  return ResultSize{count->rows, AddSat(count->bytes, LeadBytes(p))};
}

ResultSize MeasureSize(const ReportParts& p) {
  if (const std::optional<ResultSize> size = SizeAhead(p)) return *size;
  ResultSize size{0, LeadBytes(p)};
  ForEachRow(p.plan, p.levels, p.count, p.input.paths, [&](Row row) {
    ++size.rows;
    size.bytes += p.plan.LineBytes(row);
    return true;
  });
  return size;
}

std::string CrossProducts(const std::vector<Table*>& tables) {
  std::vector<const Column*> left(tables[0]->Columns().begin(), tables[0]->Columns().end());
  std::string found;
  std::size_t named = 0;
  for (std::size_t i = 1; i < tables.size(); ++i) {
    std::vector<const Column*> common;
    left = MergeColumns(left, tables[i]->Columns(), &common);
    if (left.size() > static_cast<std::size_t>(kMaxColumns)) left.resize(kMaxColumns);
    if (!common.empty()) continue;
    if (++named > kNamedMost) continue;
    if (!found.empty()) found += "; ";
    if (i == 1)
      found += "tables " + Quoted(tables[0]->name()) + " and " + Quoted(tables[1]->name()) +
               " share no column: every row of one is paired with every row of the other";
    else
      found += "table " + Quoted(tables[i]->name()) +
               " shares no column with the tables before it: each of its rows is paired "
               "with every row of their join";
  }
  if (named > kNamedMost)
    found += "; and " + Counted(named - kNamedMost, "more join") + " like these";
  return found;
}
