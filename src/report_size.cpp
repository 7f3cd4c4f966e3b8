// How large a run's report is, in each of its forms, and what makes a
// large result large: the joins whose two sides share no column.
#include <algorithm>

#include "column_merge.h"
#include "csv_writer.h"
#include "driver.h"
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

}  // namespace

std::optional<ResultSize> Job::Size() const {
  const std::optional<Tally>& count = count_.tally;
  if (!count) return std::nullopt;
  ResultSize size =
      form_ == ReportForm::kCsv ? CsvRows(*count) : ResultSize{count->rows, count->bytes};
  size.bytes = SaturatingSum(size.bytes, LeadBytes());
  return size;
}

ResultSize Job::Measure() const {
  if (const std::optional<ResultSize> size = Size(); size && size->exact) return *size;
  ResultSize size = RowsByWalk();
  size.bytes += LeadBytes();
  return size;
}

ResultSize Job::RowsByWalk() const {
  const Table& result = plan_->Result();
  const CsvWriter csv(result);
  ResultSize size{0, 0};
  ForEachRow(*plan_, levels_, count_, input_.paths, [&](Row row) {
    ++size.rows;
    size.bytes += form_ == ReportForm::kCsv ? csv.RowLength(row) : result.RowLength(row);
    return true;
  });
  return size;
}

std::uint64_t Job::LeadBytes() const {
  const Table& result = plan_->Result();
  if (form_ == ReportForm::kCsv) return CsvWriter(result).HeaderLength();
  std::uint64_t bytes = result.HeaderLine().size();
  if (form_ == ReportForm::kResultOnly) return bytes;
  bytes += input_.title.size() + 2;
  for (const Table* table : input_.tables) bytes += table->WrittenLength() + 1;
  return bytes;
}

// A CSV row is the report's data line less the apostrophes of its texts,
// plus the quotes that some texts take: exact when no text can take them.
// A table alone may give rows short of cells, and is measured row by row,
// which costs no more than reading it did.
ResultSize Job::CsvRows(const Tally& tally) const {
  if (input_.tables.size() == 1) return RowsByWalk();
  const std::vector<Column*>& columns = plan_->Result().Columns();
  const auto texts = static_cast<std::uint64_t>(
      std::count_if(columns.begin(), columns.end(), [](const Column* c) { return c->IsText(); }));
  const bool exact = !MayQuote();
  if (tally.bytes == UINT64_MAX)  // each field takes at least its comma or line end
    return ResultSize{tally.rows, SaturatingProduct(tally.rows, columns.size()), false};
  return ResultSize{tally.rows, tally.bytes - 2 * texts * tally.rows, exact};
}

bool Job::MayQuote() const {
  const std::vector<Column*>& columns = plan_->Result().Columns();
  if (columns.size() == 1 && columns[0]->IsText()) return true;  // an empty text alone
  for (const Table* table : input_.tables)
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

std::string Job::CrossProducts() const {
  const std::vector<Table*>& tables = input_.tables;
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
