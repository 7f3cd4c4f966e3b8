// Near misses: names and key values that differ only in letter case or in
// the spaces around them, the likely cause of a join that pairs every row
// (no shared column) or that gives no row (no shared key value).
#pragma once

#include <cstddef>
#include <string>
#include <vector>

#include "join_plan.h"
#include "reader.h"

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

// Up to `most` pairs of text key values of plan's level `level` that differ
// but agree once letter case and surrounding spaces are ignored, the left
// value held by no row of the joined table: "'CS340 ' (table 'Courses',
// line 9) and 'CS340' (table 'Enrolments', line 4)", each pair one item.
// REQUIRES: 1 <= level <= plan.Levels(); plan's tables are input's.
std::vector<std::string> ValueNearMisses(const Input& input, const JoinPlan& plan,
                                         std::size_t level, std::size_t most);
