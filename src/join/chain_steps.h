// The rows of the join chain step by step: of tables 0 and 1, of 0 to 2,
// and so on, as the count of the whole chain finds them.
#pragma once

#include <cstdint>
#include <vector>

#include "join_plan.h"
#include "level_index.h"
#include "speed_paths.h"

// A count of rows: exact, or only the least there are (the count gave up
// part way, or the figure saturated at UINT64_MAX).
struct RowCount {
  std::uint64_t rows = 0;
  bool at_least = false;
};

// For each level k from 1 to plan.Levels(), the rows of the join of tables
// 0 to k, counted by groups (Counter) or, where that gives up, the rows
// that a walk within a budget reaches.
// REQUIRES: levels holds an index for each of plan's levels, none
// released; a level left unindexed (LevelIndex()) gives no row.
std::vector<RowCount> CountSteps(const JoinPlan& plan, const LevelIndexes& levels,
                                 SpeedPaths paths);
