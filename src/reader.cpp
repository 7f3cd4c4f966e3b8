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
// lines up to the next empty one, and no more than SorMax.
std::size_t BlockLength(LineReader reader) {
  std::size_t lines = 0;
  while (lines < SorMax && !reader.eof() && !reader.Read().empty()) ++lines;
  return lines;
}

}  // namespace

std::vector<TAttributum*> ParamList(std::string_view list, Arena& arena,
                                    std::size_t most) {
  std::vector<TAttributum*> attributes;
  for (ItemCursor items(list); items.More() && attributes.size() < most;) {
    std::string_view item = items.Take();
    std::size_t start = item.find_first_not_of(' ');
    item.remove_prefix(start == std::string_view::npos ? item.size() : start);
    long space = Pos(' ', item);
    std::string name = szokoznelkul(copy(item, 1, space - 1));
    std::string_view type = copy(item, space, static_cast<long>(item.size()));
    std::int32_t width = 0;
    if (Pos('t', type) == 0 &&
        !ParseInt(copy(type, Pos('(', type) + 1, Pos(')', type) - 1), &width))
      width = 100;
    attributes.push_back(&arena.attributes.emplace_back(std::move(name), width));
  }
  return attributes;
}

void FillData(std::string_view line, Tabla* table, Input& input,
              TableSource& source, long line_number) {
  if (line.empty()) return;
  const std::vector<TAttributum*>& attributes = table->Attributumok();
  std::vector<const DataType*>& row = input.row;
  row.clear();
  for (ItemCursor items(line); items.More();) {
    if (row.size() == attributes.size()) {
      // The rest belongs to columns that the table dropped, if it has them.
      std::size_t values = row.size() + CountItems(items.Rest());
      if (values > source.declaredColumns)
        throw InputError(input.path, line_number,
                         Counted(values, "value") + " for table " +
                             Quoted(table->nev()) + " with " +
                             Counted(source.declaredColumns, "column"));
      break;
    }
    const TAttributum* attribute = attributes[row.size()];
    DataType cell;
    if (attribute->IsText()) {
      std::string_view field = items.Take();
      std::string_view text =
          copy(field, Pos('\'', field) + 1, LastPos('\'', field) - 1);
      text = text.substr(0, text.find('\0'));
      if (!text.empty()) cell.StrValue = input.arena.texts.New(text);
    } else {
      // The conversion stops at the field's comma at the latest, so it can
      // read on in the line and leave only the rest of the field to cut.
      std::size_t stop;
      if (!ParseInt(items.Rest(), &cell.IntValue, &stop))
        throw InputError(input.path, line_number,
                         "integer out of range in column " +
                             Quoted(attribute->Name) + " of table " +
                             Quoted(table->nev()));
      items.Take(stop);
    }
    row.push_back(input.arena.cells.New(cell));
  }
  if (row.size() < attributes.size() && source.firstShortRow == 0)
    source.firstShortRow = line_number;
  table->betesz(row);
}

void Beolvas(Input& input) {
  LineReader reader(input.bytes);
  input.Parancs = reader.Read();
  std::string_view current = reader.Read();
  for (;;) {
    while (current.empty() && !reader.eof()) current = reader.Read();
    if (reader.eof()) {
      if (!current.empty()) input.unreadHeaderLine = reader.number();
      return;
    }

    TableSource source;
    source.headerLine = reader.number();
    long open = Pos('(', current);
    std::string name = szokoznelkul(copy(current, 1, open - 1));
    current = copy(current, open + 1, LastPos(')', current) - 1);
    std::vector<TAttributum*> attributes = ParamList(current, input.arena, AttrMax);
    source.declaredColumns = CountItems(current);
    Tabla* table = &input.arena.tables.emplace_back(std::move(name), attributes);
    for (TAttributum* attribute : table->Attributumok()) {
      attribute->Origin = static_cast<int>(input.Tablak.size());
      if (attribute->Name.empty()) source.emptyName = true;
    }

    if (!current.empty())
      table->Reserve(BlockLength(reader), table->AttributumSzam());
    while (!reader.eof() && !current.empty()) {
      current = reader.Read();
      if (table->SorSzam() < SorMax)
        FillData(current, table, input, source, reader.number());
      else if (!current.empty() && source.firstDroppedRow == 0)
        source.firstDroppedRow = reader.number();
    }
    input.Tablak.push_back(table);
    input.sources.push_back(source);
    // The line that ended the block was a data line, or the empty line after it.
    if (reader.eof()) return;
  }
}
