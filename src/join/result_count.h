// The count of the join chain's result before it is written, so that the
// report's size is known before the report is opened: by one walk that
// keeps its leaves for the writer, or, when that would cost too much, by
// groups of rows (Counter).
#pragma once

#include <cstdint>
#include <memory>
#include <optional>
#include <vector>

#include "group_count.h"
#include "join_plan.h"
#include "level_index.h"
#include "speed_paths.h"
#include "tally.h"

// What the count found, and what it keeps for the walk that writes.
struct ResultCount {
  // The result's rows and the bytes of their data lines (not the header
  // line); nullopt when counting them would have cost too much.
  std::optional<Tally> tally;
  // Whether the result is known to have no rows.
  bool empty = false;
  // The leaves of the counting walk, when kept (leaves_kept): for each
  // partial row of the tables before the last that matches at the last
  // level, the rows of leaf_tables, then the slot it matches, in the walk's
  // order (leaf_tables.size() + 1 words each).
  std::vector<std::uint32_t> leaves;
  std::vector<std::uint32_t> leaf_tables;
  bool leaves_kept = false;
  // The count by groups, kept so that the walk skips what gives nothing;
  // null when the count needed none.
  std::unique_ptr<Counter> counter;
};

// Whether the chain of plan's tables through levels gives at least one row.
// REQUIRES: levels holds an index for each of plan's levels.
bool AnyRow(const JoinPlan& plan, const LevelIndexes& levels, SpeedPaths paths);

// Counts the result of a finished plan through levels; known_empty: the
// chain is known to give no row. When the leaves are kept, every level's
// index but the last is released: the leaves take their place.
// REQUIRES: plan.Finish; levels holds an index for each of plan's levels.
ResultCount CountResult(const JoinPlan& plan, LevelIndexes& levels, bool known_empty,
                        SpeedPaths paths);
