// Where a walk of the join chain keeps each table's row in its partial
// rows: every table's at its own word, or only the rows that are still to
// be read, packed into as few words as they need.
#pragma once

#include <cstddef>
#include <cstdint>
#include <vector>

#include "join_plan.h"

// Where a walk keeps each table's row in its partial rows.
//
// Speed path (kLiveRows; twin: every table's row kept at its own word).
// What must hold: a table's row is kept from its own level for as long as
// a later level's key or the visitor reads it, and two tables share a word
// only where the one's reads end before the other's row is set; a walk
// that a count by groups prunes keeps every row, since the count reads
// them by table. Why it is faster: a partial row of a long chain of
// filters holds one word, where it held one per table, so that the walk
// copies one word per level, its batches stay full however long the
// chain, and its leaves are small. Measured (callgrind): a chain of 400
// key-only tables after one of 10,000 rows, 2.3 times fewer instructions
// for the whole run (737 M against 1,710 M).
struct RowLayout {
  static constexpr std::uint32_t kNotKept = UINT32_MAX;
  // at[t]: the word of a partial row that holds table t's row, or kNotKept.
  std::vector<std::uint32_t> at;
  std::size_t width = 0;  // the words of a partial row
  // used[k]: the words that a partial row of tables 0 to k has set.
  std::vector<std::uint32_t> used;
  bool by_table = true;  // at[t] == t for every table

  // Every table's row at its own word, for a walk of tables 0 to last.
  static RowLayout ByTable(std::size_t last);
  // The rows of a walk of plan's tables 0 to last that a key of a level up
  // to last, or a visitor that reads the rows of the tables `reads`, reads;
  // ByTable(last) when every table's row is kept at its own word.
  static RowLayout Live(const JoinPlan& plan, std::size_t last,
                        const std::vector<std::uint32_t>& reads);
};
