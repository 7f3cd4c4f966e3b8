// The plan of a join chain, folded from the left: join(join(T0, T1), T2)
// and so on. Each join merges the column lists the way two lists in
// ascending name order are merged; a name met in both at the same step is
// a common column, and its kind and width come from the right table. Rows
// that agree on every common column pair up, in left-major order: each left
// row in turn with its matching right rows in right-table order.
//
// The plan says where each result cell comes from, which cells each joined
// table (a level) is matched on, and which columns each table writes; the
// index, count and walk that follow it read their cells through it.
#pragma once

#include <cstddef>
#include <cstdint>
#include <utility>
#include <vector>

#include "arena.h"
#include "table.h"

// For a name that both the left column list and the right table hold, the
// right table's column whose kind (int or char) differs from the left
// list's column of that name, taking in each the first column of the name;
// null when every such name agrees.
const Column* KindClash(const std::vector<const Column*>& left, const Table& right);

// Where a result column's cell comes from: a column of the current row of
// an input table, or the zero cell when table is negative.
struct Source {
  int table = -1;
  int column = 0;
  friend bool operator==(const Source&, const Source&) = default;
  friend auto operator<=>(const Source&, const Source&) = default;
};

// One common column of a level: the cell of the partial row (from an earlier
// table, or the zero cell) that must equal the joined table's column right.
struct Key {
  Source left;
  int right;
  bool text;
};

// The cells of one table, row after row, width cells to a row.
struct TableCells {
  const Cell* cells = nullptr;
  std::size_t width = 0;
  Cell At(std::uint32_t row, int column) const {
    return cells[row * width + static_cast<std::size_t>(column)];
  }
};

// The int cell of the partial row that a key from an earlier table's int
// column takes, with what it reads held at hand: a probe's first read.
struct IntKeyColumn {
  const Cell* column;  // the key's column in its table's first row
  std::size_t width;   // its table's cells to a row
  std::size_t table;
  // REQUIRES: key.left.table >= 0. A table without rows has no cells to
  // point into, and is never read.
  IntKeyColumn(const TableCells& cells, const Key& key)
      : column(cells.cells == nullptr ? nullptr : cells.cells + key.left.column),
        width(cells.width),
        table(static_cast<std::size_t>(key.left.table)) {}
  // The key of the partial row rows, which holds table t's row at word
  // at[t].
  std::uint32_t Of(const std::uint32_t* rows, const std::uint32_t* at) const {
    return static_cast<std::uint32_t>(column[rows[at[table]] * width].IntValue());
  }
};

// The most rows a table of a join may have.
inline constexpr std::int64_t kMaxJoinedRows = (std::int64_t{1} << 30) - 2;

// How the bytes of a result line are counted: as the report's data line,
// or as the CSV's row (csv_writer.h).
enum class LineForm : std::uint8_t { kReport, kCsv };

// The plan of the chain of some input tables, built one table at a time.
// Every table must outlive the plan and stay unchanged. A partial row is
// the row number of each table from the first on (`rows`); where a walk
// keeps only some of them, `at[t]` is the word of rows that holds table
// t's.
class JoinPlan {
 public:
  // The plan of the one table `first`.
  explicit JoinPlan(const Table& first);

  // Joins `next` to the result so far. REQUIRES: KindClash(Columns(), next)
  // is null; every row of every table of the chain holds a cell for each of
  // its table's columns. Throws std::length_error when next or the first
  // table has more than kMaxJoinedRows rows.
  void Add(const Table& next);
  // Ends the plan: makes the result table, named "result", from copies of
  // Columns() held in arena, and notes the columns each table writes and
  // the bytes its rows give a result line in form.
  void Finish(Arena& arena, LineForm form = LineForm::kReport);

  // The columns of the result so far: the first kMaxColumns merged columns,
  // each the column of the input table whose declaration it takes.
  const std::vector<const Column*>& Columns() const { return columns_; }
  // The length of the last Add's merged column list, which may exceed
  // kMaxColumns; the first table's column count before any Add.
  std::size_t MergedCount() const { return merged_count_; }
  // The joined tables: level k (1 to Levels()) joins table k.
  std::size_t Levels() const { return tables_.size() - 1; }
  const Table& TableAt(std::size_t t) const { return *tables_[t]; }
  const TableCells& CellsOf(std::size_t t) const { return cells_[t]; }
  // Level k's keys, in the order of its common columns.
  const std::vector<Key>& KeysOf(std::size_t level) const { return keys_[level - 1]; }
  // sources[c]: where result column c's cell comes from.
  const std::vector<Source>& Sources() const { return sources_; }
  // The result table: its columns, never rows. REQUIRES: Finish.
  const Table& Result() const { return *result_; }

  Cell CellOf(int table, std::uint32_t row, int column) const {
    return cells_[static_cast<std::size_t>(table)].At(row, column);
  }
  // The cell that key compares, taken from the partial row `rows`.
  Cell KeyValue(const Key& key, const std::uint32_t* rows) const {
    return key.left.table < 0 ? Cell()
                              : CellOf(key.left.table, rows[key.left.table], key.left.column);
  }
  Cell KeyValue(const Key& key, const std::uint32_t* rows, const std::uint32_t* at) const {
    return key.left.table < 0 ? Cell()
                              : CellOf(key.left.table, rows[at[key.left.table]], key.left.column);
  }
  // Whether Finish has been called: the plan holds every table of the chain.
  bool Finished() const { return result_ != nullptr; }
  // Whether anything after table's own level reads its rows: a key of a
  // later level, or a result column that takes its cells from them.
  bool RowsReadLater(std::size_t table) const;
  // The least and the most value of the int column of level's table that
  // its first key matches. REQUIRES: the level has rows and an int key.
  std::pair<std::int32_t, std::int32_t> OwnKeyRange(std::size_t level) const;
  // The tables before last whose rows some result column reads, in order.
  std::vector<std::uint32_t> WritingTables(std::size_t last) const;
  // The bytes of the values that table's row gives the result's line, in
  // Finish's form. REQUIRES: Finish.
  std::uint64_t RowBytes(std::size_t table, std::uint32_t row) const {
    if (form_ == LineForm::kCsv) return csv_bytes_[table][row];
    const Cell* cells = cells_[table].cells + row * cells_[table].width;
    std::uint64_t bytes = 0;
    for (const auto& [column, size] : written_[table]) bytes += ValueLength(cells[column], size);
    return bytes;
  }
  // The bytes of each result line that no table's row gives, in Finish's
  // form: its commas, its line end and its zero cells. REQUIRES: Finish.
  std::uint64_t FixedLineBytes() const;
  // The bytes of the result line of row, in Finish's form; row holds at
  // most the result's column count of cells (a row of the first table, when
  // the chain is that table alone). REQUIRES: Finish.
  std::uint64_t LineBytes(Row row) const;

  // Asks for all the cells of table's row, or of rows[t] of each table
  // t < tables, to be fetched from memory ahead of their use. Always
  // inlined: the compiler sees no effect in a call that only prefetches,
  // and would drop it.
  [[gnu::always_inline]] void PrefetchRow(std::size_t table, std::uint32_t row) const {
    const TableCells& of = cells_[table];
    const auto begin = reinterpret_cast<std::uintptr_t>(of.cells + row * of.width);
    const std::uintptr_t end = begin + of.width * sizeof(Cell);
    for (std::uintptr_t at = begin; at < end; at += 64)
      __builtin_prefetch(reinterpret_cast<const void*>(at));
  }
  [[gnu::always_inline]] void PrefetchRows(const std::uint32_t* rows, std::size_t tables) const {
    for (std::size_t t = 0; t < tables; ++t) PrefetchRow(t, rows[t]);
  }

 private:
  void MeasureCsvRows();

  std::vector<const Table*> tables_;
  std::vector<TableCells> cells_;       // cells_[t] belongs to tables_[t]
  std::vector<std::vector<Key>> keys_;  // keys_[k - 1]: level k's
  std::vector<const Column*> columns_;
  std::vector<Source> sources_;
  // written_[t]: (column, size) of each result column that table t fills.
  std::vector<std::vector<std::pair<int, int>>> written_;
  LineForm form_ = LineForm::kReport;
  // csv_bytes_[t][row]: RowBytes of the CSV, for a chain of two tables or
  // more. The report's lines are counted from the cells, but a text's CSV
  // field may take quotes, which only a look at its bytes tells: each row
  // is looked at once, here.
  std::vector<std::vector<std::uint32_t>> csv_bytes_;
  std::size_t merged_count_ = 0;
  Table* result_ = nullptr;
};
