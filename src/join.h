// The natural join of a chain of tables, folded from the left:
// join(join(T0, T1), T2) and so on. Each join merges the column lists the
// way two lists in ascending name order are merged; a name met in both at the
// same step is a common column, and its kind and width come from the right
// table. Rows that agree on every common column pair up, in left-major order:
// each left row in turn with its matching right rows in right-table order.
//
// No join's result is ever held: every table after the first is indexed once
// by its common columns, and the chain is walked depth first, each row of the
// first table probing the second table's index, each match the third's, and
// so on. The rows come out in the order and with the cells of the fold.
#pragma once

#include <cstddef>
#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <utility>
#include <vector>

#include "table.h"
#include "arena.h"

class Report;

// For a name that both the left column list and the right table hold, the
// right table's column whose kind (int or char) differs from the left
// list's column of that name, taking in each the first column of the name;
// null when every such name agrees.
const Column* KindClash(const std::vector<const Column*>& left,
                             const Table& right);

// Rows and the bytes of their data lines. Each figure saturates: UINT64_MAX
// stands for that many or more.
struct Tally {
  std::uint64_t rows = 0;
  std::uint64_t bytes = 0;
};

// The join chain of some input tables, built one table at a time. Every
// table must outlive the chain and stay unchanged.
//
// Phases: Add each table after the first (MergedCount and AnyRow may be asked
// after any Add), then Finish once; only then Result, Count, ForEachRow and
// Write.
class Chain {
 public:
  // The chain of the one table `first`.
  explicit Chain(const Table& first);
  ~Chain();
  Chain(const Chain&) = delete;
  Chain& operator=(const Chain&) = delete;

  // The columns of the result so far: the first kMaxColumns merged columns,
  // each the column of the input table whose declaration it takes.
  const std::vector<const Column*>& Columns() const { return columns_; }

  // Joins `next` to the result so far and indexes its rows by the common
  // columns. REQUIRES: KindClash(Columns(), next) is null; every row of
  // every table of the chain holds a cell for each of its table's
  // columns. Throws std::length_error when next or the first table has
  // 2^30 - 1 rows or more.
  void Add(const Table& next);
  // The length of the last Add's merged column list, which may exceed
  // kMaxColumns; the first table's column count before any Add.
  std::size_t MergedCount() const { return merged_count_; }
  // Whether the chain so far gives at least one row.
  bool AnyRow() const;

  // Ends the chain: makes the result table, named "result", from copies of
  // Columns() held in arena, and counts the result when that costs little.
  void Finish(Arena& arena);

  // The result table: its columns, never rows. REQUIRES: Finish.
  const Table& Result() const { return *result_; }
  // The result's rows and the bytes of their data lines (not the header
  // line); nullopt when counting them would have cost too much.
  // REQUIRES: Finish.
  const std::optional<Tally>& Count() const { return count_; }
  // Calls sink with each result row, in order, while sink returns true. A
  // row is valid only during its call. REQUIRES: Finish.
  void ForEachRow(const std::function<bool(Row)>& sink) const;
  // Writes the result's table block, each row as it is found: the bytes
  // that Result().Write(out) would write if Result() held the rows. Calls
  // progress(rows written so far), when it is set, every few thousand rows
  // and once at the end. REQUIRES: Finish.
  void Write(Report& out, const std::function<void(std::uint64_t)>& progress = {}) const;

 private:
  struct Source;
  struct Key;
  struct Slot;
  struct Probe;
  struct Level;
  class Counter;
  class Tallier;
  class Writer;
  class CellSink;
  class FirstRow;

  Cell CellOf(int table, std::uint32_t row, int column) const {
    const Cells& of = cells_[static_cast<std::size_t>(table)];
    return of.cells[row * of.width + static_cast<std::size_t>(column)];
  }
  Cell KeyValue(const Key& key, const std::uint32_t* rows) const;
  void BuildIndex(Level& level);
  // The probe of a keyed level's index by the partial row `rows` (the rows
  // of the tables before the level), the slot where it starts, and the slot
  // that holds its key (or kNoSlot).
  Probe ProbeOf(const Level& level, const std::uint32_t* rows) const;
  const Slot* FirstSlot(const Level& level, const Probe& probe) const;
  std::uint32_t Resolve(const Level& level, const Probe& probe, const std::uint32_t* rows) const;
  // The slot where the search for key starts at a level of one int key:
  // at a direct level, its own slot, or kOutside when it has none.
  static std::size_t IntHome(const Level& level, std::uint32_t key);
  // The slot of an index of one int key that holds wanted, looked for from
  // slot at on; kNoSlot if none.
  static std::uint32_t IntSlot(const Slot* slots, std::size_t mask, std::size_t at,
                               std::uint32_t wanted);
  // The slot of level's index that holds the key that rows give, or kNoSlot.
  std::uint32_t Find(const Level& level, const std::uint32_t* rows) const;
  // Find for count (at most kBatch) partial rows at once, the i-th at
  // rows + i * width, into found[i]: every probe's slot is fetched from
  // memory ahead of the comparisons, so that their cache misses overlap.
  void FindBatch(const Level& level, const std::uint32_t* rows, std::size_t width,
                 std::size_t count, std::uint32_t* found) const;
  std::uint32_t Head(const Level& level, std::uint32_t slot) const;
  std::uint32_t Next(const Level& level, std::uint32_t row) const;
  // Whether slot's chain at level is one row.
  bool Single(const Level& level, std::uint32_t slot) const;
  bool LongChain(const Level& level, std::uint32_t slot) const;
  // Asks for all the cells of table's row, or of rows[t] of each table
  // t < tables, to be fetched from memory ahead of their use. Always
  // inlined: the compiler sees no effect in a call that only prefetches,
  // and would drop it.
  [[gnu::always_inline]] void PrefetchRow(std::size_t table, std::uint32_t row) const;
  [[gnu::always_inline]] void PrefetchRows(const std::uint32_t* rows, std::size_t tables) const;
  // The bytes of the values that table's row gives the result's line.
  // REQUIRES: Finish has begun.
  std::uint64_t RowBytes(std::size_t table, std::uint32_t row) const;
  // Calls f(row) with each row of slot's chain at level, in order, while f
  // returns true; returns whether it always did.
  template <class F>
  bool EachRow(const Level& level, std::uint32_t slot, F f) const;
  // The chain's rows of tables 0 to last, depth first and in order, handed
  // to visitor: Last(level, slot, rows) for each partial row of the tables
  // before the last (rows, with room for one more row) that matches the
  // rows of slot's chain at the last level; it returns false to stop.
  // Each level's partial rows are taken kBatch at a time (FindBatch).
  // Subtrees that counter knows to give nothing are not walked. With a
  // budget, each partial row spends one of it, and the walk stops when it
  // runs out. REQUIRES: last >= 1.
  template <class Visitor>
  void Walk(std::size_t last, const Counter* counter, Visitor& visitor,
            std::int64_t* budget = nullptr) const;
  // Hands the kept leaves to visitor, as Walk would, and tells it of each a
  // few leaves ahead: Soon(rows, the first row of the last level's chain),
  // so that it can ask for what it will read. REQUIRES: leaves_kept_.
  template <class Visitor>
  void Replay(Visitor& visitor) const;
  // The result's count, found by walking it within a budget of work in
  // proportion to the input (nullopt past it); keeps the walk's leaves
  // when they take little memory. REQUIRES: a level, none known empty.
  std::optional<Tally> CountByWalk();

  // The cells of one table, row after row, width cells to a row.
  struct Cells {
    const Cell* cells;
    std::size_t width;
  };

  std::vector<const Table*> tables_;
  std::vector<Cells> cells_;   // cells_[t] belongs to tables_[t]
  std::vector<Level> levels_;  // levels_[k - 1] joins tables_[k]
  std::vector<Key> keys_;      // each level's keys, one level after the other
  std::vector<const Column*> columns_;
  std::vector<Source> sources_;  // sources_[c]: where column c's cell comes from
  // written_[t]: (column, size) of each result column that table t fills.
  std::vector<std::vector<std::pair<int, int>>> written_;
  std::size_t merged_count_ = 0;
  // Whether the chain so far is known to give no row: then the tables added
  // later are not indexed.
  mutable bool known_empty_ = false;

  Table* result_ = nullptr;
  // Deletes a Counter where its type is complete, so that only the rooms
  // that count and walk need it.
  struct CounterDeleter {
    void operator()(Counter* counter) const;
  };
  std::unique_ptr<Counter, CounterDeleter> counter_;  // the final count, kept for the walk
  std::optional<Tally> count_;
  // The leaves of the counting walk, when kept: for each partial row of
  // the tables before the last that matches at the last level, its rows,
  // then the slot it matches, in the walk's order (levels_.size() + 1 words
  // each). The writer and the sink then take them in place of a walk.
  std::vector<std::uint32_t> leaves_;
  bool leaves_kept_ = false;
};
