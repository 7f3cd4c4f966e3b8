// The walk of the join chain's result, which feeds a sink: the report's
// result writer (result_writer.h), the row sink of ForEachRow, or any other
// visitor of the walk's leaves (see chain_walk.h).
#pragma once

#include <cstdint>
#include <functional>
#include <vector>

#include "chain_walk.h"
#include "join_plan.h"
#include "level_index.h"
#include "result_count.h"
#include "speed_paths.h"
#include "table.h"

// Hands visitor the leaves of the result of a chain of two or more tables:
// the count's kept leaves, replayed, or those of a new walk.
// REQUIRES: count is CountResult(plan, levels, ...) and !count.empty.
template <class Visitor>
void WalkResult(const JoinPlan& plan, const LevelIndexes& levels, const ResultCount& count,
                SpeedPaths paths, Visitor& visitor) {
  const ChainWalk walk(plan, levels, paths.On(SpeedPath::kBatchedProbes),
                       paths.On(SpeedPath::kLiveRows), paths.On(SpeedPath::kOneRowChains));
  if (count.leaves_kept) {
    walk.Replay(count.leaves, count.leaf_tables, visitor);
  } else {
    const std::vector<std::uint32_t> reads = plan.WritingTables(levels.size());
    walk.Walk(levels.size(), count.counter.get(), visitor, nullptr, &reads);
  }
}

// A sink of result rows: called with each row, in order; a row is valid
// only during its call. It returns false to stop.
using RowSink = std::function<bool(Row)>;

// Calls sink with each row of the result. REQUIRES: count is
// CountResult(plan, levels, ...).
void ForEachRow(const JoinPlan& plan, const LevelIndexes& levels, const ResultCount& count,
                SpeedPaths paths, const RowSink& sink);
