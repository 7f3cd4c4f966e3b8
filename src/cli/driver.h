// One run of natjoin, in two halves split where the report file is opened:
// everything that the input alone can reveal is found in the first, so that
// a failed run leaves the report file untouched.
#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <type_traits>
#include <vector>

#include "chain_steps.h"
#include "error.h"
#include "explain.h"
#include "input_warning.h"
#include "join_plan.h"
#include "level_index.h"
#include "reader.h"
#include "report.h"
#include "report_size.h"
#include "result_count.h"
#include "speed_paths.h"

// How a run reads, checks and writes, beside its input and report.
struct JobOptions {
  // Refuse an input that would otherwise be accepted with warnings.
  bool strict = false;
  // The speed paths the run takes; the bytes are the same for any choice.
  SpeedPaths paths = SpeedPaths::Default();
  ReportForm form = ReportForm::kFull;
  // The most data lines read into one table, 1 to kMaxJoinedRows.
  std::int64_t max_rows = kMaxRows;
  // Count the rows of each step of the chain, for Explain.
  bool explain = false;
};

// The refusal of an input that more lines than its error explain. Under
// JobOptions::strict, for its warnings: the first warning as the error, and
// every warning as one, in input order. Otherwise, for an error of its own:
// the warnings of the lines up to the error's line (each "warning: ..."),
// then the error itself.
struct WarningsRefused : Error {
  std::vector<std::string> all;  // each line to print, in order: "PATH:LINE: text"
};

class Job {
 public:
  // Reads and checks the input bytes, and prepares the join: plans it,
  // indexes its tables and counts its result when that costs little. path names the
  // input in messages. Throws Error for any input error, WarningsRefused
  // when warnings come before it (not under options.strict) and, when
  // options.strict, WarningsRefused for an input that would otherwise be
  // accepted with warnings.
  Job(std::string path, Bytes bytes, JobOptions options = {});
  // The same, on a copy of text (a std::string, a literal, a view).
  template <class Text>
  requires(std::is_convertible_v<const Text&, std::string_view> && !std::is_same_v<Text, Bytes>)
      Job(std::string path, const Text& text, JobOptions options = {})
      : Job(std::move(path), Bytes(std::string_view(text)), options) {}
  Job(const Job&) = delete;
  Job& operator=(const Job&) = delete;

  // What the input made natjoin drop or doubt, each as "warning: ...", in
  // input order.
  const std::vector<std::string>& Warnings() const { return warnings_; }

  // The size of the report that Write will write, known before it is
  // written; nullopt when counting it would cost too much.
  std::optional<ResultSize> Size() const;
  // The size of the report that Write will write: Size() when that is
  // known, otherwise found by producing every row of the result.
  ResultSize Measure() const;
  // Why the result may be large: the joins of the chain whose two sides
  // share no column name (see CrossProducts in report_size.h).
  std::string CrossProducts() const;

  // The chain step by step, with the size of the report that Write would
  // write. REQUIRES: the job was made with JobOptions::explain.
  Explanation Explain() const;

  // Writes the report in the form the options chose. The full report holds
  // the command line, an empty line, every input table followed by an
  // empty line, and the table "result". The result is produced row by row
  // as it is written. Calls progress(rows of the result written so far)
  // every few thousand rows and once at the end, when progress is set.
  // Throws Error when out fails.
  void Write(Report& out, const std::function<void(std::uint64_t)>& progress = {}) const;

 private:
  void CheckTables();
  [[noreturn]] void RefuseWithWarnings(const Error& error, long last) const;
  void CheckForJoin(std::size_t index);
  void CheckPair(std::size_t right);
  bool PlanJoin();
  void AddNearMisses(std::vector<InputWarning>& found) const;
  void WriteCsv(Report& out, const std::function<void(std::uint64_t)>& progress) const;
  // What the report's size depends on.
  ReportParts Parts() const { return {input_, *plan_, levels_, count_, form_}; }

  ReportForm form_;
  Input input_;
  std::vector<std::string> warnings_;
  // The phases of the join, in the order they run: the plan, each level's
  // index, the count; Write walks the result into the report.
  std::optional<JoinPlan> plan_;
  LevelIndexes levels_;
  ChainFacts facts_;  // the steps' rows only under explain
  ResultCount count_;
};
