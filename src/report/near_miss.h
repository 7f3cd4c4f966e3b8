// Near misses: names and key values that differ only in letter case or in
// the spaces around them, the likely cause of a join that pairs every row
// (no shared column) or that gives no row (no shared key value).
#pragma once

#include <cstddef>
#include <string>
#include <vector>

#include "join_plan.h"
#include "reader.h"
#include "speed_paths.h"

// The first pair of a column of left (the columns of the join of the input
// tables before table right) and a column of table right whose names
// differ only in letter case or surrounding spaces, as "'SID' in table
// 'Students' and 'sid' in table 'Enrolments' differ only in letter case";
// empty when there is none. REQUIRES: right < input.tables.size().
std::string NameNearMiss(const Input& input, const std::vector<const Column*>& left,
                         std::size_t right);

// The warning for a step of the chain, at table right, that shares no
// column with the tables before it while near_miss (NameNearMiss) names a
// pair of names that differ only in case or spaces.
std::string NameNearMissWarning(const Input& input, std::size_t right,
                                const std::string& near_miss);

// The step of the chain that empties its result: the first level whose
// join (tables 0 to level) has no row, the join before it having some, and
// the pairs of text key values of that level that differ but agree once
// letter case and surrounding spaces are ignored, each value of the join
// before it held by no row of the level's table: "'CS340 ' (table
// 'Courses', line 9) and 'CS340' (table 'Enrolments', line 4)", one item
// each, the first few. level 0 when no step empties the result or its
// values are too many to look through.
struct EmptyingStep {
  std::size_t level = 0;
  std::vector<std::string> pairs;
};

// The emptying step of a chain whose result has no row. Makes its own
// indexes, so that it does not matter whether the count released plan's.
// REQUIRES: plan finished, of input's tables in input order.
EmptyingStep FindEmptyingStep(const Input& input, const JoinPlan& plan, SpeedPaths paths);
