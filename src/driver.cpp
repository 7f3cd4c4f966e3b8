// The run: read, check, join, write, in that order.
#include "driver.h"

#include <algorithm>

#include "error.h"

namespace {

// Gives the declared type of a column as the input spells it, "char" for a text column and "int"
// otherwise, for the kind-clash message.
const char* Kind(const Column* column) {
  return column->IsText() ? "char" : "int";
}

}  // namespace

// Reads the input and collects warnings about it. Each table is then checked for the join, but
// only when there are two or more. Last, the whole chain is run, so every input error is thrown
// here, before any report file exists.
Job::Job(std::string path, Bytes bytes)
    : input_(std::move(path), std::move(bytes)) {
  ReadInput(input_);
  if (input_.tables.empty()) throw Error{input_.path + ": no table found"};
  for (std::size_t i = 0; i < input_.tables.size(); ++i) {
    const TableSource& source = input_.sources[i];
    const std::string name = Quoted(input_.tables[i]->name());
    // Each of these warnings points at the table's header line. A firstDroppedRow of zero means
    // that no row was dropped.
    if (source.declaredColumns > kMaxColumns)
      Warn(source.headerLine, "table " + name + " has more than " +
                                  std::to_string(kMaxColumns) +
                                  " columns; the columns after the " +
                                  std::to_string(kMaxColumns) + "th are dropped");
    if (source.emptyName)
      Warn(source.headerLine, "table " + name +
                                  " has a column without a space between name"
                                  " and type; its name is empty");
    if (source.firstDroppedRow != 0)
      Warn(source.firstDroppedRow, "table " + name + " has more than " +
                                       std::to_string(kMaxRows) +
                                       " rows; the rows after the " +
                                       std::to_string(kMaxRows) + "th are dropped");
    // A lone table is never joined, so its repeated names of mixed kind and its short rows are let
    // through.
    if (input_.tables.size() > 1) CheckForJoin(i);
  }
  if (input_.unreadHeaderLine != 0)
    Warn(input_.unreadHeaderLine,
         "the file ends in a header line without a line end;"
         " it is not read as a table");
  RunChain();
}

// The text is formatted by InputError with the path and line, then "warning: " is put in front, so
// every entry of warnings_ begins alike.
void Job::Warn(long line, const std::string& text) {
  warnings_.push_back("warning: " + InputError(input_.path, line, text).message);
}

// What every table of a join must hold: one kind per name and a value for
// every column. Column lists out of order only draw a warning.
void Job::CheckForJoin(std::size_t index) {
  const Table& table = *input_.tables[index];
  const TableSource& source = input_.sources[index];
  const std::vector<Column*>& columns = table.Columns();
  for (std::size_t i = 0; i < columns.size(); ++i) {
    // ColumnIndex resolves this column to the one the table uses for its name. A name declared int
    // once and char once is refused.
    const Column* first = columns[table.ColumnIndex(columns[i])];
    if (first->IsText() != columns[i]->IsText())
      throw InputError(input_.path, source.headerLine,
                       "table " + Quoted(table.name()) + " declares column " +
                           Quoted(first->Name) + " both as int and as char");
  }
  if (source.firstShortRow != 0) {
    throw InputError(
        input_.path, source.firstShortRow,
        "too few values for table " + Quoted(table.name()) + " with " +
            Counted(columns.size(), "column") +
            "; a table that is joined needs a value in every column");
  }
  // The test is strict, so "b" after "a" passes, while "a" after "a" and "a" after "b" both fail.
  // Only the first such pair draws a warning.
  for (std::size_t i = 1; i < columns.size(); ++i) {
    if (!(columns[i - 1]->Name < columns[i]->Name)) {
      Warn(source.headerLine,
           "columns of table " + Quoted(table.name()) +
               " are not in ascending name order or repeat a name;"
               " shared columns may not be matched");
      return;
    }
  }
}

// What keeps the result so far and the input table `right` from being
// joined.
void Job::CheckPair(std::size_t right) {
  const Table& table = *input_.tables[right];
  const long line = input_.sources[right].headerLine;
  const std::vector<const Column*>& left = chain_->Columns();
  // The right table is checked against the columns of the result so far. The message names the
  // earlier table through the clashing column's Origin, together with its header line.
  if (const Column* clash = KindClash(left, table)) {
    const Column* other = *std::find_if(left.begin(), left.end(), [&](const Column* a) {
      return a->Name == clash->Name;
    });
    throw InputError(
        input_.path, line,
        "column " + Quoted(clash->Name) + " is " + Kind(clash) + " in table " +
            Quoted(table.name()) + " but " + Kind(other) + " in table " +
            Quoted(input_.tables.at(other->Origin)->name()) + " (line " +
            std::to_string(input_.sources.at(other->Origin).headerLine) + ")");
  }
}

// Starts the chain from the first table and adds the others in input order, each checked against
// everything before it. Too many merged columns are an error only when the chain still holds a
// row.
void Job::RunChain() {
  const std::vector<Table*>& tables = input_.tables;
  chain_ = std::make_unique<Chain>(*tables[0]);
  for (std::size_t i = 1; i < tables.size(); ++i) {
    CheckPair(i);
    chain_->Add(*tables[i]);
    if (chain_->MergedCount() > kMaxColumns && chain_->AnyRow())
      throw InputError(input_.path, input_.sources[i].headerLine,
                       "joining table " + Quoted(tables[i]->name()) + " gives " +
                           std::to_string(chain_->MergedCount()) +
                           " columns, more than the " + std::to_string(kMaxColumns) +
                           " a table can hold");
  }
  chain_->Finish(input_.arena);
}

// Sums the report as Write produces it. The title counts with 2 for "\n\n" and each table with 1
// for its '\n'; then the result header and the counted row bytes follow. The total sticks at
// UINT64_MAX rather than wrapping. With no count, the size is unknown.
std::optional<ResultSize> Job::Size() const {
  const std::optional<Tally>& count = chain_->Count();
  if (!count) return std::nullopt;
  std::uint64_t bytes = input_.title.size() + 2;
  for (const Table* table : input_.tables) bytes += table->WrittenLength() + 1;
  bytes += chain_->Result().HeaderLine().size();
  bytes = count->bytes > UINT64_MAX - bytes ? UINT64_MAX : bytes + count->bytes;
  return ResultSize{count->rows, bytes};
}

// Writes in the same order that Size adds up, so the written bytes match the estimate the report
// file was checked against.
void Job::Write(Report& out, const std::function<void(std::uint64_t)>& progress) const {
  out.put(input_.title);
  out.put("\n\n");
  for (const Table* table : input_.tables) {
    table->Write(out);
    out.put('\n');
  }
  chain_->Write(out, progress);
}
