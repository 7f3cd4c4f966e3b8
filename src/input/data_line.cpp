// The data-line parser: one data line cut into the cells of a row, with
// what it holds otherwise than the writer writes it noted as doubts.
#include "data_line.h"

#include <string>

#include "error.h"
#include "string_helpers.h"

namespace {

// The doubts of source's column `index`, made for every column of the
// table at the first doubt.
ValueDoubts& DoubtsOf(TableSource& source, const Table& table, std::size_t index) {
  if (source.doubts.empty()) source.doubts.resize(table.ColumnCount());
  return source.doubts[index];
}

// Whether an int field, less its spaces, is white space, a sign and digits
// and nothing more: an integer as written, which the conversion reads whole.
bool IsWholeNumber(std::string_view field) {
  // Spaces are skipped where they stand: no copy of the field without them.
  std::size_t at = field.find_first_not_of(" \t\n\v\f\r");
  if (at == std::string_view::npos) return false;
  if (field[at] == '+' || field[at] == '-') ++at;
  bool digits = false;
  for (; at < field.size(); ++at) {
    if (field[at] == ' ') continue;
    if (field[at] < '0' || field[at] > '9') return false;
    digits = true;
  }
  return digits;
}

// Notes an int field of column `index` that is not as the writer writes it,
// when it is not a whole number either.
void DoubtInt(std::string_view field, const Table& table, std::size_t index, TableSource& source,
              long line_number) {
  if (IsWholeNumber(field)) return;
  ValueDoubts& doubts = DoubtsOf(source, table, index);
  if (doubts.not_whole.count == 0) doubts.not_whole_field = field;
  doubts.not_whole.Add(line_number);
}

// Notes a char field of column `index` that is not as the writer writes it,
// read as text (cut at its first NUL), when it lacks its apostrophes or the
// text is too long for the column.
void DoubtText(std::string_view field, std::string_view text, const Table& table, std::size_t index,
               TableSource& source, long line_number) {
  const bool unquoted = FindFirst('\'', field) == FindLast('\'', field);
  const bool too_long = text.size() > static_cast<std::size_t>(table.Columns()[index]->size);
  if (!unquoted && !too_long) return;
  ValueDoubts& doubts = DoubtsOf(source, table, index);
  (unquoted ? doubts.unquoted : doubts.too_long).Add(line_number);
}

// Whether a comma of line stands between an apostrophe and the next one,
// as in 'Smith, J': a text that the comma cuts in two.
bool CommaInQuotes(std::string_view line) {
  bool quoted = false;
  for (const char c : line) {
    if (c == '\'') quoted = !quoted;
    if (c == ',' && quoted) return true;
  }
  return false;
}

// Whether a non-empty line holds white space alone.
bool IsBlank(std::string_view line) {
  return line.find_first_not_of(" \t\v\f\r") == std::string_view::npos;
}

}  // namespace

bool ReadDataLine(std::string_view line, Table* table, Input& input, TableSource& source,
                  long line_number) {
  if (line.empty()) return false;
  const std::vector<Column*>& columns = table->Columns();
  Cell* cells = input.row.data();
  std::size_t count = 0;
  // The writer puts no comma after the last value.
  bool written = line.back() != ',';
  for (ItemCursor items(line); items.More();) {
    if (count == columns.size()) {
      written = false;
      // The rest belongs to columns that the table dropped, if it has them.
      std::size_t values = count + CountItems(items.Rest());
      if (values > source.declared_columns)
        throw InputError(
            input.path, line_number,
            Counted(values, "value") + " for table " + Quoted(table->name()) + " with " +
                Counted(source.declared_columns, "column") + ", declared at line " +
                std::to_string(source.header_line) +
                (CommaInQuotes(line) ? "; a comma always parts values, even between apostrophes"
                                     : ""));
      break;
    }
    const Column* column = columns[count];
    Cell cell;
    if (column->IsText()) {
      std::string_view field = items.Take();
      // Most texts stand alone between their first and last apostrophe.
      const bool quoted = field.size() >= 2 && field.front() == '\'' && field.back() == '\'';
      std::string_view text =
          quoted ? field.substr(1, field.size() - 2)
                 : Slice(field, FindFirst('\'', field) + 1, FindLast('\'', field) - 1);
      std::size_t nul = text.find('\0');
      const bool as_written = quoted && nul == std::string_view::npos &&
                              text.size() <= static_cast<std::size_t>(column->size);
      text = text.substr(0, nul);
      if (!as_written) DoubtText(field, text, *table, count, source, line_number);
      written = written && as_written;
      cell = Cell::Fits(text) ? Cell::FromText(text) : Cell::FromText(input.arena.texts.New(text));
    } else {
      // The conversion stops at the field's comma at the latest, so it can
      // read on in the line and leave only the rest of the field to cut.
      std::size_t stop;
      std::int32_t value;
      bool shortest;
      if (!ParseInt(items.Rest(), &value, &stop, &shortest))
        throw InputError(input.path, line_number,
                         "integer out of range in column " + Quoted(column->name) + " of table " +
                             Quoted(table->name()) + ": " +
                             Quoted(items.Rest().substr(0, FindComma(items.Rest()))) +
                             " is not within -2147483648 to 2147483647");
      const std::string_view field = items.Take(stop);
      const bool as_written = field.size() == stop && shortest;
      if (!as_written) DoubtInt(field, *table, count, source, line_number);
      written = written && as_written;
      cell = Cell::FromInt(value);
    }
    cells[count++] = cell;
  }
  if (count < columns.size() && source.first_short_row == 0) source.first_short_row = line_number;
  if (!written && count > 0 && IsBlank(line))
    DoubtsOf(source, *table, 0).blank_lines.Add(line_number);
  table->AddRow(Row(cells, count));
  return written;
}
