// The run: read, check, join, write, in that order.
#include "driver.h"

#include <algorithm>

#include "error.h"
#include "near_miss.h"
#include "result_walk.h"
#include "result_writer.h"
#include "table_writer.h"
#include "warnings.h"

namespace {

const char* Kind(const Column* column) { return column->IsText() ? "char" : "int"; }

}  // namespace

Job::Job(std::string path, Bytes bytes, JobOptions options)
    : form_(options.form), input_(std::move(path), std::move(bytes), options.paths) {
  input_.max_rows = options.max_rows;
  try {
    ReadInput(input_);
  } catch (const Error& error) {
    // The refused data line is not read: what it drew is left out.
    if (!options.strict) RefuseWithWarnings(error, error.line - 1);
    throw;
  }
  try {
    CheckTables();
  } catch (const Error& error) {
    if (!options.strict) RefuseWithWarnings(error, error.line);
    throw;
  }
  std::vector<InputWarning> found = FindWarnings(input_);
  bool known_empty = false;
  try {
    known_empty = PlanJoin();
  } catch (const Error& error) {
    if (!options.strict) RefuseWithWarnings(error, error.line);
    throw;
  }
  // Counted while every level's index is there: the count may release them.
  if (options.explain) facts_.steps = CountSteps(*plan_, levels_, input_.paths);
  count_ = CountResult(*plan_, levels_, known_empty, input_.paths);
  if (input_.tables.size() > 1 && count_.tally && count_.tally->rows == 0)
    facts_.emptying = FindEmptyingStep(input_, *plan_, input_.paths);
  AddNearMisses(found);
  WarningsRefused refused;
  for (const InputWarning& warning : found) {
    refused.all.push_back(InputError(input_.path, warning.line, warning.text).message);
    warnings_.push_back("warning: " + refused.all.back());
    if (refused.all.size() == 1) refused.line = warning.line;
  }
  // An input that is refused anyway is refused for its own reason.
  if (options.strict && !refused.all.empty()) {
    refused.kind = ErrorKind::kInput;
    refused.message = refused.all.front();
    throw refused;
  }
}

// Checks what the tables alone reveal.
void Job::CheckTables() {
  if (input_.tables.empty()) throw InputError(input_.path, "no table found");
  if (input_.tables.size() > 1)
    for (std::size_t i = 0; i < input_.tables.size(); ++i) CheckForJoin(i);
}

// Throws error, with the warnings of the lines up to last (all of them for
// an error of the whole file, at line 0) before it when there are any.
void Job::RefuseWithWarnings(const Error& error, long last) const {
  WarningsRefused refused;
  static_cast<Error&>(refused) = error;
  for (const InputWarning& warning : FindWarnings(input_))
    if (error.line == 0 || warning.line <= last)
      refused.all.push_back("warning: " +
                            InputError(input_.path, warning.line, warning.text).message);
  if (refused.all.empty()) throw error;
  refused.all.push_back(error.message);
  throw refused;
}

// What every table of a join must hold: one kind per name and a value for
// every column.
void Job::CheckForJoin(std::size_t index) {
  const Table& table = *input_.tables[index];
  const TableSource& source = input_.sources[index];
  const std::vector<Column*>& columns = table.Columns();
  for (std::size_t i = 0; i < columns.size(); ++i) {
    const Column* first = columns[table.ColumnIndex(columns[i])];
    if (first->IsText() != columns[i]->IsText())
      throw InputError(input_.path, source.header_line,
                       "table " + Quoted(table.name()) + " declares column " + Quoted(first->name) +
                           " both as int and as char");
  }
  if (source.first_short_row != 0) {
    throw InputError(input_.path, source.first_short_row,
                     "too few values for table " + Quoted(table.name()) + " with " +
                         Counted(columns.size(), "column") + ", declared at line " +
                         std::to_string(source.header_line) +
                         "; a table that is joined needs a value in every column");
  }
}

// What keeps the result so far and the input table `right` from being
// joined.
void Job::CheckPair(std::size_t right) {
  const Table& table = *input_.tables[right];
  const long line = input_.sources[right].header_line;
  const std::vector<const Column*>& left = plan_->Columns();
  if (const Column* clash = KindClash(left, table)) {
    const Column* other = *std::find_if(left.begin(), left.end(),
                                        [&](const Column* a) { return a->name == clash->name; });
    throw InputError(input_.path, line,
                     "column " + Quoted(clash->name) + " is " + Kind(clash) + " in table " +
                         Quoted(table.name()) + " but " + Kind(other) + " in table " +
                         Quoted(input_.tables.at(other->origin)->name()) + " (line " +
                         std::to_string(input_.sources.at(other->origin).header_line) + ")");
  }
}

// Plans the join of every table and indexes each level; returns whether
// the chain is known to give no row. A level after one known to give none
// is not indexed. The levels are indexed once the plan is finished, so that
// each index knows what reads its table's rows, but for a step of too many
// columns, whose chain so far must be walked at once.
bool Job::PlanJoin() {
  const std::vector<Table*>& tables = input_.tables;
  plan_.emplace(*tables[0]);
  bool known_empty = false;
  auto index_up_to = [&](std::size_t last) {
    while (levels_.size() < last) {
      const std::size_t level = levels_.size() + 1;
      levels_.push_back(known_empty ? LevelIndex() : LevelIndex(*plan_, level, input_.paths));
    }
  };
  for (std::size_t i = 1; i < tables.size(); ++i) {
    CheckPair(i);
    facts_.name_near_misses.push_back(NameNearMiss(input_, plan_->Columns(), i));
    plan_->Add(*tables[i]);
    if (!plan_->KeysOf(i).empty()) facts_.name_near_misses.back().clear();
    if (plan_->MergedCount() <= kMaxColumns || known_empty) continue;
    index_up_to(i);
    known_empty = !AnyRow(*plan_, levels_, input_.paths);
    if (!known_empty)
      throw InputError(input_.path, input_.sources[i].header_line,
                       "joining table " + Quoted(tables[i]->name()) + " gives " +
                           std::to_string(plan_->MergedCount()) + " columns, more than the " +
                           std::to_string(kMaxColumns) + " a table can hold");
  }
  plan_->Finish(input_.arena, form_ == ReportForm::kCsv ? LineForm::kCsv : LineForm::kReport);
  levels_.reserve(tables.size() - 1);  // grown once: no copy of every index beside itself
  index_up_to(tables.size() - 1);
  return known_empty;
}

// Adds to found, kept in line order, the warnings of near misses, each at
// its table's header line after the warnings found there: of the steps
// that share no column while a pair of names differs only in case or
// spaces, and of the step that empties the result while some key values
// differ only so.
void Job::AddNearMisses(std::vector<InputWarning>& found) const {
  for (std::size_t k = 0; k < facts_.name_near_misses.size(); ++k) {
    const std::string& near_miss = facts_.name_near_misses[k];
    if (!near_miss.empty())
      found.push_back(
          {input_.sources[k + 1].header_line, NameNearMissWarning(input_, k + 1, near_miss)});
  }
  const EmptyingStep& emptying = facts_.emptying;
  if (!emptying.pairs.empty())
    found.push_back({input_.sources[emptying.level].header_line,
                     "the result has no row: joining table " +
                         Quoted(input_.tables[emptying.level]->name()) +
                         " gives none, while some key values agree once letter case and"
                         " surrounding spaces are ignored: " +
                         FirstFew(emptying.pairs, emptying.pairs.size())});
  std::stable_sort(found.begin(), found.end(),
                   [](const InputWarning& a, const InputWarning& b) { return a.line < b.line; });
}

std::optional<ResultSize> Job::Size() const { return SizeAhead(Parts()); }

ResultSize Job::Measure() const { return MeasureSize(Parts()); }

Explanation Job::Explain() const { return ::Explain(input_, *plan_, facts_, Size()); }

std::string Job::CrossProducts() const { return ::CrossProducts(input_.tables); }

void Job::Write(Report& out, const std::function<void(std::uint64_t)>& progress) const {
  if (form_ == ReportForm::kCsv) return WriteCsv(out, progress);
  if (form_ == ReportForm::kFull) {
    out.put(input_.title);
    out.put("\n\n");
    for (const Table* table : input_.tables) {
      WriteTable(out, *table);
      out.put('\n');
    }
  }
  WriteResult(out, *plan_, levels_, count_, progress);
}

void Job::WriteCsv(Report& out, const std::function<void(std::uint64_t)>& progress) const {
  WriteCsvResult(out, *plan_, levels_, count_, progress);
}
