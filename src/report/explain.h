// --explain: the join chain as a table, one line per input table in join
// order, with the rows of each step and a note on why a step pairs every
// row or gives none.
#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "chain_steps.h"
#include "join_plan.h"
#include "near_miss.h"
#include "reader.h"
#include "report_size.h"

// One step of the chain: an input table and the join up to it.
struct ExplainedStep {
  std::string table;  // its name
  long line = 0;      // its header line
  std::uint64_t rows = 0;
  std::vector<std::string> joined_on;  // the names of its shared columns; none for the first
  RowCount so_far;                     // the rows of the join up to this table
  std::string note;                    // why the step gives what it gives; empty when plain
};

struct Explanation {
  std::vector<ExplainedStep> steps;
  RowCount rows;                     // the result's
  std::size_t columns = 0;           // the result's
  std::optional<ResultSize> report;  // the report's size, when counted ahead
};

// What Explain is told of the chain beside its plan.
struct ChainFacts {
  std::vector<RowCount> steps;  // the rows of each level's step (CountSteps)
  // By level from 1 on, the near miss in names of a level that shares no
  // column (NameNearMiss); empty where there is none.
  std::vector<std::string> name_near_misses;
  // The step that empties the result, when it has no row.
  EmptyingStep emptying;
};

// The explanation of the chain of input's tables through plan, with the
// facts of its steps and its report's size.
// REQUIRES: plan holds every table of input, in input order.
Explanation Explain(const Input& input, const JoinPlan& plan, const ChainFacts& facts,
                    const std::optional<ResultSize>& report);

// The explanation for people: aligned columns, long names cut with "...",
// and a last line with the result's rows and columns and the report's
// bytes; each line ends in LF.
std::string ExplanationTable(const Explanation& explanation);

// The explanation for scripts: a header line, then one line per step and a
// last line "result", fields parted by tabs (tabs and line ends inside a
// field written as spaces); each line ends in LF.
std::string ExplanationTsv(const Explanation& explanation);
