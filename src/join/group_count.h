// The count of the join chain's result by groups of rows and kept tallies:
// its rows and the bytes of their data lines, found without forming the
// rows, for chains whose walk would cost too much.
#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>
#include <utility>
#include <vector>

#include "cell_hash.h"
#include "join_plan.h"
#include "level_index.h"
#include "row_chains.h"
#include "tally.h"

// The count of a chain's rows, level by level from the last table back:
// the rows and bytes that the tables from level k on add to a partial row
// depend only on the partial row's values that those tables read (its
// state at k). A level's matching rows are taken in groups that agree on
// what later levels read of them, so a cross product costs one step per
// group; where one state can recur, its tally is kept (memoised) by the
// state. Work and kept tallies have a budget proportional to the input;
// beyond it the count gives up.
class Counter {
 public:
  // The count of the rows of tables 0 to last; bytes only when `bytes`.
  // REQUIRES: 1 <= last <= levels, and when `bytes`, the result planned.
  // plan and levels must outlive the counter and stay unchanged.
  Counter(const JoinPlan& plan, const LevelIndexes& levels, std::size_t last, bool bytes);
  // The tally of the rows of the first table's rows, or nullopt when the
  // budget ran out; stops at the first row when first_only.
  std::optional<Tally> Run(bool first_only);
  // Whether the partial row `rows` (of the tables before level) is known to
  // give no row, given the slot of level's index that it matches.
  bool Dead(std::size_t level, std::uint32_t slot, const std::uint32_t* rows) const;

 private:
  // Rows of one chain that agree on what later levels read of them.
  struct Group {
    std::uint64_t rows, bytes;
    std::uint32_t first;
  };
  // Tallies by state: the slot matched, and the extra values of the state.
  struct Memo {
    std::vector<std::uint32_t> table;  // entry + 1; 0 is free
    std::vector<std::uint32_t> slots;
    std::vector<Cell> values;  // extra.size() per entry
    std::vector<Tally> tallies;
  };
  // The rows of a later table, one for each distinct projection on the
  // key columns whose sources a partial row already holds: a partial row
  // whose values no row of that table holds leads to nothing.
  struct Check {
    int table;
    std::vector<Key> keys;
    std::vector<Slot> slots;  // each a projection's tag and a row that holds it
    std::size_t mask = 0;
  };
  struct PerLevel {
    std::vector<Check> checks;  // made on entering the level
    std::vector<Source> extra;  // state sources outside the level's key (all, at a filter)
    std::vector<bool> extra_text;
    std::vector<int> carried;  // own columns that later levels read
    bool memo_on = false;
    Memo memo;
    // Groups of long chains: (slot, first group) in slot order; a slot's
    // groups end where the next slot's begin.
    std::vector<std::pair<std::uint32_t, std::uint32_t>> long_groups;
    std::vector<Group> groups;
    std::vector<Group> scratch;  // the groups of a short chain
    Group single;                // the one group of a short chain
    // The level's frame while its state is being counted.
    std::uint32_t slot = 0;
    const Group* begin = nullptr;
    std::size_t count = 0, next = 0;
    std::uint64_t hash = 0;
    Tally tally;
  };

  std::uint64_t RowBytes(std::size_t table, std::uint32_t row) const;
  std::uint64_t StateHash(const PerLevel& at, std::uint32_t slot, const std::uint32_t* rows) const;
  std::int64_t FindMemo(const PerLevel& at, std::uint64_t hash, std::uint32_t slot,
                        const std::uint32_t* rows) const;
  void Remember(PerLevel& at, const std::uint32_t* rows);
  bool SameCarried(std::size_t level, std::uint32_t a, std::uint32_t b) const;
  void AddChecks(std::size_t level);
  bool Blocked(std::size_t level, const std::uint32_t* rows) const;
  void GroupChain(std::size_t level, std::uint32_t slot, std::vector<Group>& out);
  bool Enter(std::size_t level, Tally* out);
  bool CountFirst(Tally* out);
  static void Add(Tally& tally, const Group& group, const Tally& child) {
    tally.rows = AddSat(tally.rows, MulSat(group.rows, child.rows));
    tally.bytes = AddSat(tally.bytes,
                         AddSat(MulSat(group.bytes, child.rows), MulSat(group.rows, child.bytes)));
  }

  const JoinPlan& plan_;
  const LevelIndexes& levels_;
  std::size_t last_;
  std::vector<PerLevel> at_;  // at_[k] for level k, 1 to last
  bool bytes_;
  std::vector<std::uint32_t> rows_;      // the current row of each table
  std::vector<std::uint32_t> by_table_;  // word t of rows_ holds table t's row
  std::int64_t work_left_;
  std::size_t entries_left_;
  bool exhausted_ = false;
};

// Inline: the walk asks it for every partial row.
inline bool Counter::Dead(std::size_t level, std::uint32_t slot, const std::uint32_t* rows) const {
  const PerLevel& at = at_[level];
  if (Blocked(level, rows)) return true;
  if (!at.memo_on) return false;
  std::int64_t entry = FindMemo(at, StateHash(at, slot, rows), slot, rows);
  return entry >= 0 && at.memo.tallies[static_cast<std::size_t>(entry)].rows == 0;
}
