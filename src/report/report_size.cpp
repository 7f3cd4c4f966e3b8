// How large a run's report is, in each of its forms, and what makes a
// large result large: the joins whose two sides share no column.
#include "report_size.h"

#include <algorithm>

#include "column_merge.h"
#include "csv_writer.h"
#include "error.h"
#include "result_walk.h"

namespace {

std::uint64_t SaturatingSum(std::uint64_t a, std::uint64_t b) {
  return a > UINT64_MAX - b ? UINT64_MAX : a + b;
}

std::uint64_t SaturatingProduct(std::uint64_t a, std::uint64_t b) {
  return b != 0 && a > UINT64_MAX / b ? UINT64_MAX : a * b;
}

// The most joins that CrossProducts describes one by one.
constexpr std::size_t kNamedMost = 3;

// The result's rows and the bytes of their lines in the chosen form,
// found by producing every row.
ResultSize RowsByWalk(const ReportParts& p) {
  const Table& result = p.plan.Result();
  const CsvWriter csv(result);
  ResultSize size{0, 0};
  ForEachRow(p.plan, p.levels, p.count, p.input.paths, [&](Row row) {
    ++size.rows;
    size.bytes += p.form == ReportForm::kCsv ? csv.RowLength(row) : result.RowLength(row);
    return true;
  });
  return size;
}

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

// Whether some text of the input may be quoted in the CSV.
bool MayQuote(const ReportParts& p) {
  const std::vector<Column*>& columns = p.plan.Result().Columns();
  if (columns.size() == 1 && columns[0]->IsText()) return true;  // an empty text alone
  for (const Table* table : p.input.tables)
    for (int c = 0; c < table->ColumnCount(); ++c) {
      if (!table->ColumnAt(c)->IsText()) continue;
      for (std::int64_t r = 0; r < table->RowCount(); ++r) {
        const Row row = table->RowAt(r);
        if (static_cast<std::size_t>(c) < row.size() &&
            CsvWriter::NeedsQuotes(row[static_cast<std::size_t>(c)].Text()))
          return true;
      }
    }
  return false;
}

// A CSV row is the report's data line less the apostrophes of its texts,
// plus the quotes that some texts take: exact when no text can take them.
// A table alone may give rows short of cells, and is measured row by row,
// which costs no more than reading it did.
ResultSize CsvRows(const ReportParts& p, const Tally& tally) {
  if (p.input.tables.size() == 1) return RowsByWalk(p);
  const std::vector<Column*>& columns = p.plan.Result().Columns();
  const auto texts = static_cast<std::uint64_t>(
      std::count_if(columns.begin(), columns.end(), [](const Column* c) { return c->IsText(); }));
  const bool exact = !MayQuote(p);
  if (tally.bytes == UINT64_MAX)  // each field takes at least its comma or line end
    return ResultSize{tally.rows, SaturatingProduct(tally.rows, columns.size()), false};
  return ResultSize{tally.rows, tally.bytes - 2 * texts * tally.rows, exact};
}

}  // namespace

std::optional<ResultSize> SizeAhead(const ReportParts& p) {
  const std::optional<Tally>& count = p.count.tally;
  if (!count) return std::nullopt;
  ResultSize size =
      p.form == ReportForm::kCsv ? CsvRows(p, *count) : ResultSize{count->rows, count->bytes};
  size.bytes = SaturatingSum(size.bytes, LeadBytes(p));
  return size;
}

ResultSize MeasureSize(const ReportParts& p) {
  if (const std::optional<ResultSize> size = SizeAhead(p); size && size->exact) return *size;
  ResultSize size = RowsByWalk(p);
  size.bytes += LeadBytes(p);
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
