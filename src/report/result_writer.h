// The writer of the join's result block into the report, the sink that a
// run's walk of the result feeds.
#pragma once

#include <cstdint>
#include <functional>

#include "join_plan.h"
#include "level_index.h"
#include "report.h"
#include "result_count.h"

// Called with the rows of the result written so far.
using Progress = std::function<void(std::uint64_t)>;

// Writes the result's table block, each row as the walk finds it: the bytes
// that plan.Result().Write(out) would write if the result held the rows,
// taking the speed paths of out.paths(). Calls progress(rows written so
// far), when it is set, every few thousand rows and once at the end.
// REQUIRES: count is CountResult(plan, levels, ...).
void WriteResult(Report& out, const JoinPlan& plan, const LevelIndexes& levels,
                 const ResultCount& count, const Progress& progress = {});
// Writes the result as CSV, as WriteResult writes its block: the header row
// and each row as the walk finds it, the bytes that CsvWriter writes for
// them. REQUIRES: the same as WriteResult's.
void WriteCsvResult(Report& out, const JoinPlan& plan, const LevelIndexes& levels,
                    const ResultCount& count, const Progress& progress = {});
