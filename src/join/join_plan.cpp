// The plan of a join chain: the merge of each level's column lists, the
// placement of the result's cells and each level's keys.
#include "join_plan.h"

#include <algorithm>
#include <stdexcept>

#include "column_merge.h"
#include "csv_writer.h"
#include "string_helpers.h"

namespace {

// The first position in list of a column named name; -1 if none.
int FirstIndex(const std::vector<const Column*>& list, const std::string& name) {
  for (std::size_t i = 0; i < list.size(); ++i)
    if (list[i]->name == name) return static_cast<int>(i);
  return -1;
}

}  // namespace

// For each right column whose name also appears in left, compares whether it is text with the
// first left column of that name; it returns the right column at ColumnIndex(column) on the first
// clash, or nullptr.
const Column* KindClash(const std::vector<const Column*>& left, const Table& right) {
  for (const Column* column : right.Columns()) {
    int in_left = FirstIndex(left, column->name);
    if (in_left < 0) continue;
    const Column* first_right = right.ColumnAt(right.ColumnIndex(column));
    if (left[static_cast<std::size_t>(in_left)]->IsText() != first_right->IsText())
      return first_right;
  }
  return nullptr;
}

// The first table's columns are the plan's starting columns, each sourced from table 0 at its own
// position.
JoinPlan::JoinPlan(const Table& first) : tables_{&first} {
  cells_.push_back({first.AllCells().data(), first.Columns().size()});
  for (const Column* column : first.Columns()) {
    sources_.push_back({0, static_cast<int>(columns_.size())});
    columns_.push_back(column);
  }
  merged_count_ = columns_.size();
}

void JoinPlan::Add(const Table& next) {
  const int table = static_cast<int>(tables_.size());
  // Both the first table and the new one are tested against kMaxJoinedRows before any member
  // changes, so a throw leaves the plan as it was.
  for (const Table* joined : {tables_[0], &next})
    if (joined->RowCount() > kMaxJoinedRows)
      throw std::length_error("a table of too many rows to join");
  tables_.push_back(&next);
  cells_.push_back({next.AllCells().data(), next.Columns().size()});

  std::vector<const Column*> common;
  std::vector<const Column*> merged = MergeColumns(columns_, next.Columns(), &common);
  // merged_count_ keeps the count before the list is cut to kMaxColumns.
  merged_count_ = merged.size();
  if (merged.size() > kMaxColumns) merged.resize(kMaxColumns);

  std::vector<Key>& keys = keys_.emplace_back();
  for (const Column* entry : common) {
    // A key's left side is the source of the first current column of the common name, so it reads
    // whichever table supplied that column.
    Source left = sources_[static_cast<std::size_t>(FirstIndex(columns_, entry->name))];
    keys.push_back({left, next.ColumnIndex(entry), entry->IsText()});
  }

  // Each left column's cell goes into the first merged column of its name,
  // then each right column's outside the common list; a later placement
  // replaces an earlier one, and a column that gets none holds the zero cell.
  std::vector<Source> placed(merged.size());
  for (std::size_t i = 0; i < columns_.size(); ++i) {
    int target = FirstIndex(merged, columns_[i]->name);
    if (target >= 0) placed[static_cast<std::size_t>(target)] = sources_[i];
  }
  const std::vector<Column*>& rights = next.Columns();
  for (std::size_t j = 0; j < rights.size(); ++j) {
    bool is_common = std::any_of(common.begin(), common.end(), [&](const Column* entry) {
      return SameName(entry->name, rights[j]->name);
    });
    // Common right columns are skipped, so the left side's placement stands for them.
    int target = is_common ? -1 : FirstIndex(merged, rights[j]->name);
    if (target >= 0) placed[static_cast<std::size_t>(target)] = {table, static_cast<int>(j)};
  }
  columns_ = std::move(merged);
  sources_ = std::move(placed);
}

void JoinPlan::Finish(Arena& arena, LineForm form) {
  std::vector<Column*> copies;
  for (const Column* column : columns_) copies.push_back(&arena.columns.emplace_back(*column));
  result_ = &arena.tables.emplace_back("result", copies);
  // written_[t] lists, for each result column taken from table t, the column in t and its size.
  written_.assign(tables_.size(), {});
  for (std::size_t c = 0; c < sources_.size(); ++c)
    if (sources_[c].table >= 0)
      written_[static_cast<std::size_t>(sources_[c].table)].push_back(
          {sources_[c].column, columns_[c]->size});
  form_ = form;
  if (form == LineForm::kCsv) MeasureCsvRows();
}

// A table alone may hold rows short of cells, which LineBytes measures:
// the rows of a join's tables are measured here.
void JoinPlan::MeasureCsvRows() {
  const bool alone = columns_.size() == 1;
  csv_bytes_.assign(tables_.size(), {});
  // The loop runs only when more than one table is joined; a lone table leaves each csv_bytes_
  // entry empty.
  for (std::size_t t = 0; t < tables_.size() && tables_.size() > 1; ++t) {
    const auto rows = static_cast<std::uint32_t>(tables_[t]->RowCount());
    csv_bytes_[t].resize(rows);
    for (std::uint32_t r = 0; r < rows; ++r) {
      std::size_t bytes = 0;
      for (const auto& [column, size] : written_[t])
        bytes += CsvWriter::CellLength(CellOf(static_cast<int>(t), r, column), size, alone);
      csv_bytes_[t][r] = static_cast<std::uint32_t>(bytes);
    }
  }
}

std::uint64_t JoinPlan::FixedLineBytes() const {
  const bool csv = form_ == LineForm::kCsv, alone = columns_.size() == 1;
  // One byte per result column, plus, for each column without a source, the length of the zero
  // cell in the chosen form; the per-row bytes are counted separately.
  std::uint64_t fixed = columns_.size();
  for (std::size_t c = 0; c < columns_.size(); ++c)
    if (sources_[c].table < 0)
      fixed += csv ? CsvWriter::CellLength(Cell(), columns_[c]->size, alone)
                   : ValueLength(Cell(), columns_[c]->size);
  return fixed;
}

std::uint64_t JoinPlan::LineBytes(Row row) const {
  return form_ == LineForm::kCsv ? CsvWriter(*result_).RowLength(row) : result_->RowLength(row);
}

std::pair<std::int32_t, std::int32_t> JoinPlan::OwnKeyRange(std::size_t level) const {
  const std::size_t rows = TableAt(level).RowCount();
  const TableCells& own = CellsOf(level);
  const int column = KeysOf(level)[0].right;
  // With no rows the pair stays INT32_MAX and INT32_MIN, which is why DenseBase requires rows.
  std::int32_t least = INT32_MAX, most = INT32_MIN;
  for (std::size_t r = 0; r < rows; ++r) {
    least = std::min(least, own.At(r, column).IntValue());
    most = std::max(most, own.At(r, column).IntValue());
  }
  return {least, most};
}

bool JoinPlan::RowsReadLater(std::size_t table) const {
  const int t = static_cast<int>(table);
  for (const Source& source : sources_)
    if (source.table == t) return true;
  // A table is read later when a result column comes from it or when a later level's key takes its
  // left side from it.
  for (std::size_t level = table + 1; level <= Levels(); ++level)
    for (const Key& key : KeysOf(level))
      if (key.left.table == t) return true;
  return false;
}

std::vector<std::uint32_t> JoinPlan::WritingTables(std::size_t last) const {
  std::vector<std::uint32_t> tables;
  // Only tables before last that supply at least one result column are listed, in table order.
  for (std::size_t t = 0; t < last; ++t)
    if (std::any_of(sources_.begin(), sources_.end(),
                    [t](const Source& source) { return source.table == static_cast<int>(t); }))
      tables.push_back(static_cast<std::uint32_t>(t));
  return tables;
}
