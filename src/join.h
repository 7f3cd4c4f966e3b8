// The natural join of two tables. The attribute lists are merged the way two
// lists in ascending name order are merged; a name met in both at the same
// step is a common column, and its kind and width come from the right table.
// Rows that agree on every common column pair up, in left-major order: each
// left row in turn with its matching right rows in right-table order.
#pragma once

#include <cstddef>
#include <cstdint>
#include <vector>

#include "Tabla.h"
#include "arena.h"

class Report;

// For a name that both tables hold, the right table's attribute whose kind
// (int or char) differs from the left table's column of that name, taking in
// each table the first column of the name; null when every such name agrees.
const TAttributum* KindClash(const Tabla& left, const Tabla& right);

// One join of a left and a right table, prepared: merged columns, the empty
// result table and an index of the right table's rows by their common
// values. Its work grows with the rows read plus the rows produced.
class Join {
 public:
  // REQUIRES: KindClash(left, right) is null, and every row of both tables
  // holds a cell for each of its table's attributes. Both tables must
  // outlive the Join; neither is changed.
  Join(const Tabla& left, const Tabla& right, Arena& arena);

  // The result table, named "result": the first AttrMax merged attributes.
  Tabla& Result() const { return *result_; }
  // The length of the merged attribute list, which may exceed AttrMax.
  std::size_t MergedCount() const { return merged_count_; }
  // Whether any pair of rows matches.
  bool AnyMatch() const;

  // Calls sink(l, r) with the row numbers of each pair of a left and a right
  // row that agree on every common column, in left-major order, while sink
  // returns true.
  template <class Sink>
  void ForEachPair(Sink sink) const;
  // Calls sink(Row) with each result row, in order, while sink returns true.
  // A row is valid only during its call. REQUIRES: MergedCount() <= AttrMax
  // or no pair of rows matches.
  template <class Sink>
  void ForEachRow(Sink sink) const;
  // Appends every result row to Result() and returns it.
  Tabla* IntoTable() const;
  // Writes the result's table block, each row as soon as it is found: the
  // bytes that Result().Kiir(out) writes after IntoTable(), in memory that
  // follows the input tables rather than the result. REQUIRES: as
  // ForEachRow.
  void Kiir(Report& out) const;

 private:
  // The source of one result column's cell: a column of the left or right
  // row, or the zero cell (column 0) when nothing is placed there.
  struct Source {
    enum Side : std::uint8_t { kZero, kLeft, kRight } side;
    int column;
  };
  // The written values of one row's runs: consecutive result columns whose
  // cells come from the same side.
  class Pieces;
  struct Run {
    Source::Side side;
    std::size_t first, last;  // result columns [first, last)
    std::size_t index;        // among the runs of its side
  };
  struct KeyColumn {
    int left;
    int right;
    bool text;
  };
  // One key of the right table: the chain of right rows that hold it.
  struct Slot {
    std::uint32_t tag;  // the high half of the key's hash
    int head;           // first right row of the chain, -1 for a free slot
  };

  // The first right row that agrees with left_row on the common columns,
  // -1 when none; next_ links it to the others. REQUIRES: common columns.
  int FirstMatch(Row left_row) const;
  void PlanPlacement(const std::vector<const TAttributum*>& common);
  std::uint64_t KeyHash(Row row, bool left_side) const;
  // Whether row (of the left table when left_side, else of the right) and
  // right_row hold the same values in the common columns.
  bool KeysEqual(Row row, bool left_side, Row right_row) const;
  // The slot of the key that row holds (hashed to hash), or the free slot
  // where that key would go.
  std::size_t FindSlot(std::uint64_t hash, Row row, bool left_side) const;
  void BuildIndex();
  void Place(Row left_row, Row right_row, std::vector<DataType>& cells) const {
    const DataType* sides[] = {&kZero, left_row.data(), right_row.data()};
    for (std::size_t c = 0; c < placement_.size(); ++c)
      cells[c] = sides[placement_[c].side][placement_[c].column];
  }

  const Tabla& left_;
  const Tabla& right_;
  Tabla* result_;
  std::size_t merged_count_ = 0;
  std::vector<KeyColumn> keys_;
  std::vector<Source> placement_;
  std::vector<Run> runs_;  // the result's columns, cut where the side changes
  // The index, when there are common columns: a slot per key, each the
  // head of its chain of right rows in ascending order, linked by next_.
  std::vector<Slot> slots_;
  std::vector<int> next_;
  static constexpr DataType kZero{};
};

template <class Sink>
void Join::ForEachPair(Sink sink) const {
  const int lefts = static_cast<int>(left_.SorSzam());
  const int rights = static_cast<int>(right_.SorSzam());
  for (int l = 0; l < lefts; ++l) {
    if (keys_.empty()) {
      for (int r = 0; r < rights; ++r)
        if (!sink(l, r)) return;
      continue;
    }
    for (int r = FirstMatch(left_.SorCellak(l)); r >= 0; r = next_[r])
      if (!sink(l, r)) return;
  }
}

template <class Sink>
void Join::ForEachRow(Sink sink) const {
  std::vector<DataType> cells(placement_.size());
  ForEachPair([&](int l, int r) {
    Place(left_.SorCellak(l), right_.SorCellak(r), cells);
    return sink(Row(cells));
  });
}
