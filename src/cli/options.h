// The command line: options, then the input's and the report's paths, as
// GNU tools take them (options and operands in any order, "--" ending the
// options, "-" alone an operand).
#pragma once

#include <optional>
#include <string>
#include <vector>

#include "driver.h"

// What a run does: join INPUT into REPORT (or count it), fix INPUT into
// FIXED (--fix), or make INPUT from CSV files (--from-csv).
enum class Tool { kJoin, kFix, kFromCsv };

// What --explain prints in place of a report: nothing (no --explain), a
// table for people, or tab-separated lines for scripts (--explain=tsv).
enum class ExplainForm { kNone, kTable, kTsv };

struct Options {
  Tool tool = Tool::kJoin;
  std::string input;  // --fix: the input to fix
  // Empty under --count and --explain, which write no report; --fix:
  // FIXED; --from-csv: the input file written.
  std::string report;
  std::vector<std::string> csv_files;  // --from-csv: the CSV files, in order
  bool count = false;                  // --count: print the result's rows and the report's bytes
  ExplainForm explain = ExplainForm::kNone;  // --explain: print the join chain step by step
  bool progress = true;                      // false under --no-progress
  JobOptions job;                            // --strict, --result-only, --csv, --max-rows
};

// Reads argv. Under --csv or --result-only a missing REPORT is "-",
// standard output. Returns the options of a run; otherwise prints what the
// command line asks for (--help, --version: standard output, *status 0, or
// 1 when standard output cannot be written) or what is wrong with it
// (standard error, *status 1), and returns nothing.
std::optional<Options> ParseOptions(int argc, char** argv, int* status);
