// The input reader: file layout, column lists and data lines, each cut in
// one pass over views of the input bytes.
#include "reader.h"

#include <cstring>

#include "error.h"
#include "string_helpers.h"

namespace {

// Delivers the input's lines one by one: the bytes up to the next LF, less a
// CR directly before it. The read that reaches the end of the bytes sets
// eof() and delivers what was left, possibly nothing.
class LineReader {
 public:
  explicit LineReader(std::string_view bytes) : rest_(bytes) {}

  std::string_view Read() {
    ++number_;
    const void* lf =
        rest_.empty() ? nullptr : std::memchr(rest_.data(), '\n', rest_.size());
    if (lf == nullptr) {
      eof_ = true;
      std::string_view line = rest_;
      rest_ = {};
      return line;
    }
    std::size_t length = static_cast<const char*>(lf) - rest_.data();
    std::string_view line = rest_.substr(0, length);
    rest_.remove_prefix(length + 1);
    if (!line.empty() && line.back() == '\r') line.remove_suffix(1);
    return line;
  }
  bool eof() const { return eof_; }
  long number() const { return number_; }  // of the line last read

 private:
  std::string_view rest_;
  bool eof_ = false;
  long number_ = 0;
};

// How many rows the data lines ahead of reader will give at most: the
// lines up to the next empty one, and no more than kMaxRows.
std::size_t BlockLength(LineReader reader) {
  std::size_t lines = 0;
  while (lines < kMaxRows && !reader.eof() && !reader.Read().empty()) ++lines;
  return lines;
}

// The stretch of input bytes that a block's rows were read from, as long as
// every row's line holds what the writer writes for it and each line before
// the last ends in a lone LF: the stretch is then the block as written.
class RowLines {
 public:
  // Takes the next line of the block and whether ReadDataLine found it written.
  void Add(std::string_view line, bool written) {
    if (line.empty()) return;
    if (!written || (end_ != nullptr && line.data() != end_ + 1)) copyable_ = false;
    if (start_ == nullptr) start_ = line.data();
    end_ = line.data() + line.size();
  }
  // The lines, less the last line end; empty when they are not as written.
  std::string_view Copyable() const {
    if (!copyable_ || start_ == nullptr) return {};
    return std::string_view(start_, static_cast<std::size_t>(end_ - start_));
  }

 private:
  const char* start_ = nullptr;
  const char* end_ = nullptr;
  bool copyable_ = true;
};

// The doubts of source's column `index`, made for every column of the
// table at the first doubt.
ValueDoubts& DoubtsOf(TableSource& source, const Table& table, std::size_t index) {
  if (source.doubts.empty()) source.doubts.resize(table.ColumnCount());
  return source.doubts[index];
}

// Whether an int field, less its spaces, is white space, a sign and digits
// and nothing more: an integer as written, which the conversion reads whole.
bool IsWholeNumber(std::string_view field) {
  const std::string text = WithoutSpaces(field);
  std::size_t at = text.find_first_not_of("\t\n\v\f\r");
  if (at == std::string::npos) return false;
  if (text[at] == '+' || text[at] == '-') ++at;
  return at < text.size() &&
         text.find_first_not_of("0123456789", at) == std::string::npos;
}

// Notes an int field of column `index` that is not as the writer writes it,
// when it is not a whole number either.
void DoubtInt(std::string_view field, const Table& table, std::size_t index,
              TableSource& source, long line_number) {
  if (IsWholeNumber(field)) return;
  ValueDoubts& doubts = DoubtsOf(source, table, index);
  if (doubts.notWhole != 0) return;
  doubts.notWhole = line_number;
  doubts.notWholeField = field;
}

// Notes a char field of column `index` that is not as the writer writes it,
// read as text (cut at its first NUL), when it lacks its apostrophes or the
// text is too long for the column.
void DoubtText(std::string_view field, std::string_view text, const Table& table,
               std::size_t index, TableSource& source, long line_number) {
  const bool unquoted = FindFirst('\'', field) == FindLast('\'', field);
  const bool too_long = text.size() > static_cast<std::size_t>(table.Columns()[index]->Size);
  if (!unquoted && !too_long) return;
  ValueDoubts& doubts = DoubtsOf(source, table, index);
  long& first = unquoted ? doubts.unquoted : doubts.tooLong;
  if (first == 0) first = line_number;
}

}  // namespace

std::vector<Column*> ParseColumns(std::string_view list, Arena& arena,
                                  std::size_t most,
                                  std::vector<std::string_view>* types) {
  std::vector<Column*> columns;
  for (ItemCursor items(list); items.More() && columns.size() < most;) {
    std::string_view item = items.Take();
    std::size_t start = item.find_first_not_of(' ');
    item.remove_prefix(start == std::string_view::npos ? item.size() : start);
    long space = FindFirst(' ', item);
    std::string name = WithoutSpaces(Slice(item, 1, space - 1));
    std::string_view type = Slice(item, space, static_cast<long>(item.size()));
    std::int32_t width = 0;
    if (FindFirst('t', type) == 0 &&
        !ParseInt(Slice(type, FindFirst('(', type) + 1, FindFirst(')', type) - 1), &width))
      width = 100;
    columns.push_back(&arena.columns.emplace_back(std::move(name), width));
    if (types != nullptr) types->push_back(type);
  }
  return columns;
}

bool ReadDataLine(std::string_view line, Table* table, Input& input,
              TableSource& source, long line_number) {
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
      if (values > source.declaredColumns)
        throw InputError(input.path, line_number,
                         Counted(values, "value") + " for table " +
                             Quoted(table->name()) + " with " +
                             Counted(source.declaredColumns, "column") +
                             ", declared at line " + std::to_string(source.headerLine));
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
                              text.size() <= static_cast<std::size_t>(column->Size);
      text = text.substr(0, nul);
      if (!as_written) DoubtText(field, text, *table, count, source, line_number);
      written = written && as_written;
      cell = Cell::Fits(text) ? Cell::FromText(text)
                                  : Cell::FromText(input.arena.texts.New(text));
    } else {
      // The conversion stops at the field's comma at the latest, so it can
      // read on in the line and leave only the rest of the field to cut.
      std::size_t stop;
      std::int32_t value;
      bool shortest;
      if (!ParseInt(items.Rest(), &value, &stop, &shortest))
        throw InputError(input.path, line_number,
                         "integer out of range in column " +
                             Quoted(column->Name) + " of table " +
                             Quoted(table->name()));
      const std::string_view field = items.Take(stop);
      const bool as_written = field.size() == stop && shortest;
      if (!as_written) DoubtInt(field, *table, count, source, line_number);
      written = written && as_written;
      cell = Cell::FromInt(value);
    }
    cells[count++] = cell;
  }
  if (count < columns.size() && source.firstShortRow == 0)
    source.firstShortRow = line_number;
  table->AddRow(Row(cells, count));
  return written;
}

void ReadInput(Input& input) {
  LineReader reader(input.bytes);
  input.title = reader.Read();
  std::string_view current = reader.Read();
  for (;;) {
    while (current.empty() && !reader.eof()) current = reader.Read();
    if (reader.eof()) {
      if (!current.empty()) input.unreadHeaderLine = reader.number();
      return;
    }

    TableSource source;
    source.headerLine = reader.number();
    long open = FindFirst('(', current);
    long close = FindLast(')', current);
    source.noOpening = open == 0;
    source.noClosing = close <= open;
    std::string name = WithoutSpaces(Slice(current, 1, open - 1));
    current = Slice(current, open + 1, close - 1);
    std::vector<Column*> columns =
        ParseColumns(current, input.arena, kMaxColumns, &source.types);
    source.declaredColumns = CountItems(current);
    Table* table = &input.arena.tables.emplace_back(std::move(name), columns);
    for (Column* column : table->Columns()) {
      column->Origin = static_cast<int>(input.tables.size());
      if (column->Name.empty()) source.emptyName = true;
    }

    if (!current.empty())
      table->Reserve(BlockLength(reader), table->ColumnCount());
    RowLines lines;
    while (!reader.eof() && !current.empty()) {
      current = reader.Read();
      if (table->RowCount() < kMaxRows)
        lines.Add(current, ReadDataLine(current, table, input, source, reader.number()));
      else if (!current.empty() && source.firstDroppedRow == 0)
        source.firstDroppedRow = reader.number();
    }
    table->KeepLines(lines.Copyable());
    input.tables.push_back(table);
    input.sources.push_back(std::move(source));
    // The line that ended the block was a data line, or the empty line after it.
    if (reader.eof()) return;
  }
}
