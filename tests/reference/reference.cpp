// The reference run, step by step: string helpers with 1-based positions,
// the table model, the line reader, the column-list and data-line parsers,
// the table writer, the checks and their messages, the nested-loop join and
// the driver's order of checks.
#include "reference.h"

#include <algorithm>
#include <cstdint>
#include <deque>
#include <string>
#include <utility>
#include <vector>

#include "quoting.h"

namespace reference {
namespace {

constexpr int kMaxNameBytes = 30;
constexpr int kMaxColumns = 50;
constexpr int kMaxRows = 10000;

// ---- String helpers: positions from 1, 0 for none; none changes its
// arguments, and each result is a new string.

long FindFirst(char c, const std::string& s) {
  for (std::size_t i = 0; i < s.size(); ++i)
    if (s[i] == c) return static_cast<long>(i) + 1;
  return 0;
}

long FindLast(char c, const std::string& s) {
  for (std::size_t i = s.size(); i > 0; --i)
    if (s[i - 1] == c) return static_cast<long>(i);
  return 0;
}

// The bytes at 0-based indices first - 1 upward, while the index is below
// last and within s: empty at once when first is below 1, last clipped to
// the end of s.
std::string Slice(const std::string& s, long first, long last) {
  long size = static_cast<long>(s.size());
  if (first < 1 || first > size) return "";
  long end = last < size ? last : size;
  if (end < first) return "";
  return s.substr(static_cast<std::size_t>(first - 1), static_cast<std::size_t>(end - first + 1));
}

std::string WithoutSpaces(const std::string& s) {
  std::string kept;
  for (char c : s)
    if (c != ' ') kept += c;
  return kept;
}

bool SameName(const std::string& a, const std::string& b) {
  if (a.size() != b.size()) return false;
  for (std::size_t i = 0; i < a.size(); ++i)
    if (a[i] != b[i]) return false;
  return true;
}

// Texts end at their first NUL byte wherever they are compared or written;
// names only where they are written: they are compared whole.
std::string UpToNul(const std::string& s) {
  for (std::size_t i = 0; i < s.size(); ++i)
    if (s[i] == '\0') return s.substr(0, i);
  return s;
}

// Byte order on unsigned values; a name before every longer one it begins.
bool Before(const std::string& a, const std::string& b) {
  for (std::size_t i = 0; i < a.size() && i < b.size(); ++i) {
    unsigned char x = static_cast<unsigned char>(a[i]);
    unsigned char y = static_cast<unsigned char>(b[i]);
    if (x != y) return x < y;
  }
  return a.size() < b.size();
}

// C's atoi: white space skipped, an optional sign, digits up to the first
// other byte, 0 without a digit. *fits is false when the digits lie outside
// the 32-bit signed range, and the value is then 0.
std::int32_t Atoi(const std::string& s, bool* fits) {
  std::size_t i = 0;
  while (i < s.size() && (s[i] == ' ' || s[i] == '\t' || s[i] == '\n' || s[i] == '\v' ||
                          s[i] == '\f' || s[i] == '\r'))
    ++i;
  bool negative = false;
  if (i < s.size() && (s[i] == '+' || s[i] == '-')) negative = s[i++] == '-';
  long long magnitude = 0;
  *fits = true;
  for (; i < s.size() && s[i] >= '0' && s[i] <= '9'; ++i) {
    magnitude = magnitude * 10 + (s[i] - '0');
    if (magnitude > 2147483648LL) {
      *fits = false;
      return 0;
    }
  }
  if (!negative && magnitude == 2147483648LL) {
    *fits = false;
    return 0;
  }
  return static_cast<std::int32_t>(negative ? -magnitude : magnitude);
}

// ---- Table model.

struct Column {
  // The width's absolute value capped at 100; the most negative width, whose
  // absolute value does not fit, is 100 as well.
  Column(std::string name, long long size) : Name(std::move(name)) {
    if (size < 0) size = -size;
    Size = size > 100 ? 100 : static_cast<int>(size);
  }
  std::string Name;
  int Size;
  int Origin = -1;  // the index of the input table that declares it
};

// A cell: the int of an int column, or the text of a char column; a zero
// cell reads 0 and has no text.
struct Cell {
  std::int32_t IntValue = 0;
  const std::string* StrValue = nullptr;
};

using CellAt = std::vector<const Cell*>;

struct Table {
  Table(std::string name, std::vector<Column*> attributes) {
    if (name.size() > kMaxNameBytes) name = name.substr(0, kMaxNameBytes);
    Name = name;
    for (std::size_t i = 0; i < attributes.size() && Attributes.size() < kMaxColumns; ++i) {
      if (attributes[i]->Name.size() > kMaxNameBytes)
        attributes[i]->Name = attributes[i]->Name.substr(0, kMaxNameBytes);
      Attributes.push_back(attributes[i]);
    }
  }

  Column* ColumnAt(int i) const { return Attributes.at(static_cast<std::size_t>(i)); }
  int ColumnCount() const { return static_cast<int>(Attributes.size()); }
  const Cell* CellOf(int r, int c) const {
    return Rows.at(static_cast<std::size_t>(r)).at(static_cast<std::size_t>(c));
  }
  int RowCount() const { return static_cast<int>(Rows.size()); }
  void AddRow(const CellAt& row) { Rows.push_back(row); }

  // The first column of a's name; -1 when there is none.
  int ColumnIndex(const Column* a) const {
    for (int i = 0; i < ColumnCount(); ++i)
      if (SameName(ColumnAt(i)->Name, a->Name)) return i;
    return -1;
  }

  std::string Name;
  std::vector<Column*> Attributes;
  std::vector<CellAt> Rows;
};

// Everything one run makes; nothing is freed before the run ends.
struct Store {
  std::deque<Column> attributes;
  std::deque<Cell> cells;
  std::deque<std::string> texts;
  std::deque<Table> tables;
};

// ---- Writing a table block.

std::string CellText(const Cell* cell) {
  return cell->StrValue == nullptr ? std::string() : UpToNul(*cell->StrValue);
}

// One line per row that has cells, its values separated by commas: an int
// in decimal, a text cut to its column's width and passed through
// field(text, whether it is the row's only value).
template <class Field>
void WriteRows(const Table& table, std::string& out, Field field) {
  for (const CellAt& row : table.Rows) {
    for (std::size_t k = 0; k < row.size(); ++k) {
      if (k > 0) out += ",";
      int size = table.ColumnAt(static_cast<int>(k))->Size;
      if (size == 0)
        out += std::to_string(row[k]->IntValue);
      else
        out += field(Slice(CellText(row[k]), 1, size), row.size() == 1);
    }
    if (!row.empty()) out += "\n";
  }
}

void Write(const Table& table, std::string& out) {
  out += UpToNul(table.Name);
  out += " (";
  for (int i = 0; i < table.ColumnCount(); ++i) {
    if (i > 0) out += ", ";
    const Column* attribute = table.ColumnAt(i);
    out += UpToNul(attribute->Name);
    out += " ";
    if (attribute->Size == 0)
      out += "int";
    else
      out += "char(" + std::to_string(attribute->Size) + ")";
  }
  out += ")\n";
  WriteRows(table, out, [](const std::string& text, bool) { return '\'' + text + '\''; });
}

// ---- Writing the result as CSV: quoted only where a field holds a comma,
// a double quote, CR or LF, or is empty and alone on its row.

std::string CsvField(const std::string& text, bool alone) {
  bool quoted = alone && text.empty();
  for (char c : text)
    if (c == ',' || c == '"' || c == '\r' || c == '\n') quoted = true;
  if (!quoted) return text;
  std::string field = "\"";
  for (char c : text) {
    field += c;
    if (c == '"') field += '"';
  }
  return field + "\"";
}

void WriteCsv(const Table& table, std::string& out) {
  for (int i = 0; i < table.ColumnCount(); ++i) {
    if (i > 0) out += ",";
    out += CsvField(UpToNul(table.ColumnAt(i)->Name), table.ColumnCount() == 1);
  }
  out += "\n";
  WriteRows(table, out, CsvField);
}

// ---- Reading the input.

// A refusal found on the way, the line it names (0 for none) and its text.
struct Refused {
  Refusal kind;
  long line;
  std::string text;
  std::vector<Warned> before = {};  // the warnings shown before it
};

// ---- The pieces of message texts.

// A count and its noun, the noun plural but for one: "1 value", "3 values".
std::string Counted(std::size_t count, const std::string& noun) {
  return std::to_string(count) + " " + noun + (count == 1 ? "" : "s");
}

// The first four of total items, by ", ", then " and N more" for the rest.
std::string FirstFew(const std::vector<std::string>& items, std::size_t total) {
  std::string list;
  for (std::size_t k = 0; k < items.size() && k < 4; ++k) {
    if (k > 0) list += ", ";
    list += items[k];
  }
  if (total > 4) list += " and " + std::to_string(total - 4) + " more";
  return list;
}

std::string TableNamed(const std::string& name) { return "table " + Quote(name); }

std::string ColumnOf(const std::string& column, const std::string& table) {
  return "column " + Quote(column) + " of table " + Quote(table);
}

// The line reader. A read delivers the bytes up to the next LF, less a CR
// directly before it, and consumes the LF; the read that reaches the end of
// the bytes sets eof and delivers what was left.
struct Lines {
  explicit Lines(std::string_view bytes) : bytes(bytes) {}

  std::string Read() {
    ++number;
    std::string line;
    while (at < bytes.size() && bytes[at] != '\n') line += bytes[at++];
    if (at == bytes.size()) {
      eof = true;
      return line;
    }
    ++at;
    if (!line.empty() && line.back() == '\r') line.pop_back();
    return line;
  }

  std::string_view bytes;
  std::size_t at = 0;
  bool eof = false;
  long number = 0;  // of the line last read
};

// The lines of each kind of doubted value in one column, and the first
// field that is not a whole number.
struct Doubts {
  std::vector<long> notWhole;
  std::string notWholeField;
  std::vector<long> unquoted;
  std::vector<long> tooLong;
};

// A kept item of a column list: its text less the leading spaces, the
// position of its first space (0 for none), and the list after its comma.
struct Item {
  std::string text;
  long space;
  std::string rest;
};

// What the reader knows about one input table beyond the table itself.
struct Source {
  long header = 0;
  std::size_t items = 0;  // of its column list, kept or not
  bool nameless = false;  // a kept item without a space
  long firstDropped = 0;  // the first non-empty data line after kMaxRows rows
  std::vector<long> rowLines;
  std::vector<std::string> rowTexts;  // the data lines of the rows, as read
  bool hasOpening = false;            // a '(' in the header line
  bool hasClosing = false;            // a ')' after it (anywhere, without a '(')
  std::string name;                   // the table's name before it is cut
  std::vector<Item> kept;             // the kept items
  std::vector<Doubts> doubts;         // by kept column
  std::vector<long> blankLines;       // the data lines of white space only
};

// The white space that C's atoi skips.
bool IsSpace(char c) {
  return c == ' ' || c == '\t' || c == '\n' || c == '\v' || c == '\f' || c == '\r';
}

// Whether an int field, its spaces removed, is all that atoi reads: white
// space, a sign, at least one digit, and nothing after.
bool WholeNumber(const std::string& field) {
  std::string s = WithoutSpaces(field);
  std::size_t i = 0;
  while (i < s.size() && IsSpace(s[i])) ++i;
  if (i < s.size() && (s[i] == '+' || s[i] == '-')) ++i;
  std::size_t digits = 0;
  while (i < s.size() && s[i] >= '0' && s[i] <= '9') {
    ++i;
    ++digits;
  }
  return digits > 0 && i == s.size();
}

bool EndsWith(const std::string& s, const std::string& end) {
  return s.size() >= end.size() && s.substr(s.size() - end.size()) == end;
}

// Whether a type text, lower-cased and without spaces, ends in int or
// integer, a width (N) after it or not.
bool IntegerType(const std::string& type) {
  std::string s;
  for (char c : type) {
    if (c == ' ') continue;
    if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
    s += c;
  }
  if (EndsWith(s, ")")) {
    long open = FindLast('(', s);
    std::string inside = Slice(s, open + 1, static_cast<long>(s.size()) - 1);
    bool digits = open != 0 && !inside.empty();
    for (char c : inside)
      if (c < '0' || c > '9') digits = false;
    if (digits) s = Slice(s, 1, open - 1);
  }
  return EndsWith(s, "int") || EndsWith(s, "integer");
}

// The column list's items, cut at every comma, an empty last piece dropped.
std::vector<std::string> Items(std::string rest) {
  std::vector<std::string> items;
  while (!rest.empty()) {
    long k = FindFirst(',', rest);
    if (k != 0) {
      items.push_back(Slice(rest, 1, k - 1));
      rest = Slice(rest, k + 1, static_cast<long>(rest.size()));
    } else {
      items.push_back(rest);
      rest = "";
    }
  }
  return items;
}

std::vector<Column*> ParseColumns(const std::string& list, Store& store, Source& source) {
  std::vector<Column*> attributes;
  std::vector<std::string> items = Items(list);
  source.items = items.size();
  std::string rest = list;
  for (std::string item : items) {
    rest = Slice(rest, static_cast<long>(item.size()) + 2, static_cast<long>(rest.size()));
    while (FindFirst(' ', item) == 1) item = Slice(item, 2, static_cast<long>(item.size()));
    long p = FindFirst(' ', item);
    if (p == 0 && attributes.size() < kMaxColumns) source.nameless = true;
    std::string name = WithoutSpaces(Slice(item, 1, p - 1));
    std::string type = Slice(item, p, static_cast<long>(item.size()));
    if (attributes.size() < kMaxColumns) {
      source.kept.push_back({item, p, rest});
      source.doubts.emplace_back();
    }
    long long width = 0;
    if (FindFirst('t', type) == 0) {
      long o = FindFirst('(', type);
      long q = FindFirst(')', type);
      bool fits;
      width = Atoi(WithoutSpaces(Slice(type, o + 1, q - 1)), &fits);
      if (!fits) width = 100;
    }
    store.attributes.emplace_back(name, width);
    attributes.push_back(&store.attributes.back());
  }
  return attributes;
}

// Whether some comma of line stands after an odd number of apostrophes:
// inside a text that the comma cuts in two.
bool CommaBetweenApostrophes(const std::string& line) {
  std::size_t apostrophes = 0;
  for (char c : line) {
    if (c == '\'') ++apostrophes;
    if (c == ',' && apostrophes % 2 == 1) return true;
  }
  return false;
}

// One row from a data line. The values past the kept columns belong to the
// dropped ones and are not read; more values than items is a refusal.
void ReadDataLine(const std::string& line, Table& table, Source& source, long number,
                  Store& store) {
  if (line.empty()) return;
  bool blank = true;
  for (char c : line)
    if (!IsSpace(c)) blank = false;
  if (blank) source.blankLines.push_back(number);
  CellAt row;
  const std::vector<std::string> fields = Items(line);
  for (std::size_t index = 0; index < fields.size(); ++index) {
    const std::string& field = fields[index];
    if (index == source.items)
      throw Refused{Refusal::kTooManyValues, number,
                    Counted(fields.size(), "value") + " for " + TableNamed(table.Name) + " with " +
                        Counted(source.items, "column") + ", declared at line " +
                        std::to_string(source.header) +
                        (CommaBetweenApostrophes(line)
                             ? "; a comma always parts values, even between apostrophes"
                             : "")};
    if (index >= table.Attributes.size()) continue;
    store.cells.emplace_back();
    Cell* cell = &store.cells.back();
    Doubts& doubts = source.doubts[index];
    const Column* column = table.ColumnAt(static_cast<int>(index));
    if (column->Size != 0) {
      store.texts.push_back(Slice(field, FindFirst('\'', field) + 1, FindLast('\'', field) - 1));
      cell->StrValue = &store.texts.back();
      int apostrophes = 0;
      for (char c : field)
        if (c == '\'') ++apostrophes;
      if (apostrophes < 2) doubts.unquoted.push_back(number);
      if (UpToNul(store.texts.back()).size() > static_cast<std::size_t>(column->Size))
        doubts.tooLong.push_back(number);
    } else {
      bool fits;
      cell->IntValue = Atoi(WithoutSpaces(field), &fits);
      if (!fits)
        throw Refused{Refusal::kIntOutOfRange, number,
                      "integer out of range in " + ColumnOf(column->Name, table.Name) + ": " +
                          Quote(field) + " is not within -2147483648 to 2147483647"};
      if (!WholeNumber(field)) {
        if (doubts.notWhole.empty()) doubts.notWholeField = field;
        doubts.notWhole.push_back(number);
      }
    }
    row.push_back(cell);
  }
  table.AddRow(row);
  source.rowLines.push_back(number);
  source.rowTexts.push_back(line);
}

struct Input {
  std::string title;
  std::vector<Table*> tables;
  std::vector<Source> sources;
  long headerAtEnd = 0;  // the line of a header left unread at the end
};

void ReadInput(std::string_view bytes, Input& input, Store& store) {
  Lines lines(bytes);
  input.title = lines.Read();
  std::string current = lines.Read();
  for (;;) {
    // Line 2 may be the last line too: where a header line is due.
    while (current.empty() && !lines.eof) current = lines.Read();
    if (lines.eof) {
      if (!current.empty()) input.headerAtEnd = lines.number;
      return;
    }

    Source source;
    source.header = lines.number;
    source.hasOpening = FindFirst('(', current) != 0;
    source.hasClosing = FindLast(')', current) > FindFirst('(', current);
    source.name = WithoutSpaces(Slice(current, 1, FindFirst('(', current) - 1));
    current = Slice(current, FindFirst('(', current) + 1, FindLast(')', current) - 1);
    store.tables.emplace_back(source.name, ParseColumns(current, store, source));
    Table& table = store.tables.back();
    for (Column* attribute : table.Attributes)
      attribute->Origin = static_cast<int>(input.tables.size());

    // A refused line ends the reading with the table as read up to it.
    input.tables.push_back(&table);
    input.sources.push_back(std::move(source));
    Source& kept = input.sources.back();
    while (!lines.eof && !current.empty()) {
      current = lines.Read();
      if (table.RowCount() < kMaxRows)
        ReadDataLine(current, table, kept, lines.number, store);
      else if (!current.empty() && kept.firstDropped == 0)
        kept.firstDropped = lines.number;
    }
    // The block's last line was the file's last: no header line follows.
    if (lines.eof) return;
  }
}

// ---- The merge of two column lists, as the join makes it.

// A column that the merge takes, and whether it was taken for a name that
// both lists hold at the same step.
struct Taken {
  const Column* column;
  bool common;
};

std::vector<Taken> Merge(const std::vector<Column*>& left, const std::vector<Column*>& right) {
  std::vector<Taken> merged;
  const std::size_t n1 = left.size(), n2 = right.size();
  std::size_t l = 0, r = 0;
  while (l < n1 || r < n2) {
    // The steps of the merge one by one, as they are defined, though some
    // of them take alike.
    if (r == n2) {  // NOLINT(bugprone-branch-clone)
      merged.push_back({left[l++], false});
    } else if (l == n1) {  // NOLINT(bugprone-branch-clone)
      merged.push_back({right[r++], false});
    } else if (Before(left[l]->Name, right[r]->Name)) {
      merged.push_back({left[l++], false});
    } else if (Before(right[r]->Name, left[l]->Name)) {
      merged.push_back({right[r++], false});
    } else {
      merged.push_back({right[r], true});
      ++l;
      ++r;
    }
  }
  return merged;
}

// ---- The checks on the input tables that refuse it.

bool IsText(const Column* attribute) { return attribute->Size != 0; }

// What a table that is joined must hold: one kind for each name, and a
// value in every column.
void CheckForJoin(const Table& table, const Source& source) {
  for (int j = 0; j < table.ColumnCount(); ++j)
    for (int i = 0; i < j; ++i)
      if (SameName(table.ColumnAt(i)->Name, table.ColumnAt(j)->Name) &&
          IsText(table.ColumnAt(i)) != IsText(table.ColumnAt(j)))
        throw Refused{Refusal::kDeclaresTwice, source.header,
                      TableNamed(table.Name) + " declares column " +
                          Quote(table.ColumnAt(j)->Name) + " both as int and as char"};
  for (int r = 0; r < table.RowCount(); ++r)
    if (table.Rows[static_cast<std::size_t>(r)].size() <
        static_cast<std::size_t>(table.ColumnCount()))
      throw Refused{Refusal::kTooFewValues, source.rowLines.at(static_cast<std::size_t>(r)),
                    "too few values for " + TableNamed(table.Name) + " with " +
                        Counted(static_cast<std::size_t>(table.ColumnCount()), "column") +
                        ", declared at line " + std::to_string(source.header) +
                        "; a table that is joined needs a value in every column"};
}

// ---- The warnings: what the reader read otherwise than it is written.

// "4 values are not whole numbers (lines 5, 9, 12, 40)": the count, what is
// seen, and the first lines where.
std::string SeenAt(const std::vector<long>& lines, const std::string& verb,
                   const std::string& what) {
  std::vector<std::string> shown;
  for (long line : lines) shown.push_back(std::to_string(line));
  return std::to_string(lines.size()) + " " + verb + " " + what + " (lines " +
         FirstFew(shown, lines.size()) + ")";
}

std::string WhiteSpaceName(char c) {
  if (c == '\t') return "a tab";
  if (c == '\v') return "a vertical tab";
  if (c == '\f') return "a form feed";
  return "a carriage return";
}

// The columns of the join of the first `count` input tables, each step's
// result keeping its first kMaxColumns.
std::vector<Column*> JoinedColumns(const Input& input, std::size_t count) {
  std::vector<Column*> joined = input.tables[0]->Attributes;
  for (std::size_t t = 1; t < count; ++t) {
    std::vector<Column*> next;
    for (const Taken& taken : Merge(joined, input.tables[t]->Attributes))
      if (next.size() < kMaxColumns) next.push_back(const_cast<Column*>(taken.column));
    joined = next;
  }
  return joined;
}

bool Holds(const std::vector<Column*>& columns, const std::string& name) {
  for (const Column* column : columns)
    if (SameName(column->Name, name)) return true;
  return false;
}

// What the join that first takes table i does with names out of order: the
// names both sides hold that it does not match, and the joined columns that
// no cell reaches, since each name's cells go to the first column of that
// name. Empty when there are none.
std::string JoinEffect(const Input& input, std::size_t i) {
  const std::size_t step = i == 0 ? 1 : i;
  const std::vector<Column*> left = JoinedColumns(input, step);
  const std::vector<Column*>& right = input.tables[step]->Attributes;
  std::vector<Column*> merged, common;
  for (const Taken& taken : Merge(left, right)) {
    if (taken.common) common.push_back(const_cast<Column*>(taken.column));
    if (merged.size() < kMaxColumns) merged.push_back(const_cast<Column*>(taken.column));
  }
  std::vector<std::string> unmatched, empty;
  for (std::size_t k = 0; k < right.size(); ++k) {
    const std::vector<Column*> before(right.begin(), right.begin() + static_cast<long>(k));
    if (!Holds(before, right[k]->Name) && Holds(left, right[k]->Name) &&
        !Holds(common, right[k]->Name))
      unmatched.push_back(Quote(right[k]->Name));
  }
  std::size_t empties = 0;
  for (std::size_t m = 0; m < merged.size(); ++m) {
    const std::vector<Column*> before(merged.begin(), merged.begin() + static_cast<long>(m));
    if (!Holds(before, merged[m]->Name)) continue;
    ++empties;
    empty.push_back(std::to_string(m + 1) + " " + Quote(merged[m]->Name));
  }
  if (unmatched.empty() && empties == 0) return "";
  std::string effect = "; in the join with ";
  if (i == 0)
    effect += TableNamed(input.tables[1]->Name);
  else if (i == 1)
    effect += TableNamed(input.tables[0]->Name);
  else
    effect += "the tables before it";
  if (unmatched.size() == 1)
    effect += ", " + unmatched[0] + " is not matched although both sides hold it";
  else if (!unmatched.empty())
    effect += ", " + FirstFew(unmatched, unmatched.size()) +
              " are not matched although both sides hold them";
  if (empties != 0)
    effect += std::string(unmatched.empty() ? ", " : " and ") +
              (empties == 1 ? "joined column " : "joined columns ") + FirstFew(empty, empties) +
              (empties == 1 ? " holds" : " hold") + " only 0 or empty texts";
  return effect;
}

// The advice for the names that table's column list repeats: each name
// seen a second time, at its two places (1-based); empty when none repeats.
std::string Renames(const Table& table) {
  std::vector<std::string> pairs;
  for (int k = 1; k < table.ColumnCount(); ++k) {
    int earlier = 0, first = -1;
    for (int j = 0; j < k; ++j) {
      if (!SameName(table.ColumnAt(j)->Name, table.ColumnAt(k)->Name)) continue;
      ++earlier;
      if (first < 0) first = j;
    }
    if (earlier == 1)
      pairs.push_back(Quote(table.ColumnAt(k)->Name) + " (columns " + std::to_string(first + 1) +
                      " and " + std::to_string(k + 1) + ")");
  }
  if (pairs.empty()) return "";
  if (pairs.size() == 1) return "rename one of the two columns " + pairs[0];
  return "rename one column of each pair: " + FirstFew(pairs, pairs.size());
}

// The warning of a table whose columns are out of ascending name order or
// repeat a name; empty when they are in order.
std::string OrderWarning(const Input& input, std::size_t i) {
  const Table& table = *input.tables[i];
  std::vector<std::string> wrong;
  for (int k = 1; k < table.ColumnCount(); ++k) {
    const std::string& before = table.ColumnAt(k - 1)->Name;
    const std::string& name = table.ColumnAt(k)->Name;
    if (Before(before, name)) continue;
    wrong.push_back(SameName(before, name) ? Quote(name) + " twice"
                                           : Quote(name) + " after " + Quote(before));
  }
  if (wrong.empty()) return "";
  // Insertion sort: names that are equal keep their order.
  std::vector<const Column*> sorted;
  for (const Column* column : table.Attributes) {
    std::size_t at = sorted.size();
    while (at > 0 && Before(column->Name, sorted[at - 1]->Name)) --at;
    sorted.insert(sorted.begin() + static_cast<long>(at), column);
  }
  std::string declared = "(";
  for (std::size_t k = 0; k < sorted.size(); ++k) {
    if (k > 0) declared += ", ";
    // Each name as a header line of the report writes it: up to its NUL.
    declared += Escaped(UpToNul(sorted[k]->Name));
    declared += sorted[k]->Size == 0 ? " int" : " char(" + std::to_string(sorted[k]->Size) + ")";
  }
  const std::string text = "columns of " + TableNamed(table.Name) +
                           " are not in ascending name order or repeat a name (" +
                           FirstFew(wrong, wrong.size()) + ")" + JoinEffect(input, i);
  const std::string renames = Renames(table);
  if (renames.empty())
    return text + "; declare it as " + declared +
           "), with the values of its data lines in that order";
  bool unordered = false;
  for (int k = 1; k < table.ColumnCount(); ++k)
    if (Before(table.ColumnAt(k)->Name, table.ColumnAt(k - 1)->Name)) unordered = true;
  return text + "; " + renames +
         (unordered ? ", and declare its columns in ascending name order, with the values of its "
                      "data lines in that order"
                    : "");
}

// The kept column of another table than table i whose name as written
// differs from `name` but is cut to the same, first in the input; its
// table's index, or -1 for none.
struct Partner {
  int table = -1;
  std::string name;
};

Partner CutToSame(const Input& input, std::size_t i, const std::string& name) {
  for (std::size_t t = 0; t < input.tables.size(); ++t) {
    if (t == i) continue;
    for (const Item& item : input.sources[t].kept) {
      const std::string other = Slice(item.text, 1, item.space - 1);
      if (!SameName(other, name) &&
          SameName(Slice(other, 1, kMaxNameBytes), Slice(name, 1, kMaxNameBytes)))
        return {static_cast<int>(t), other};
    }
  }
  return {};
}

// The comma warning's two texts: the type as written up to the ')' that
// the list closes after the item's comma, and what follows that comma up to
// that ')'. Empty when the item's '(' is closed in the item, or the rest
// of the list opens a '(' before it closes one.
struct CommaCut {
  std::string written;
  std::string after;
};

CommaCut CommaInParentheses(const Item& item) {
  const long open = FindFirst('(', item.text);
  if (open == 0) return {};
  for (long k = open + 1; k <= static_cast<long>(item.text.size()); ++k)
    if (item.text[static_cast<std::size_t>(k - 1)] == ')') return {};
  for (std::size_t k = 0; k < item.rest.size(); ++k) {
    if (item.rest[k] == '(') return {};
    if (item.rest[k] != ')') continue;
    const std::string after = item.rest.substr(0, k + 1);
    long start = 1;
    if (item.space != 0)
      for (long p = static_cast<long>(item.text.size()); p >= item.space; --p)
        if (item.text[static_cast<std::size_t>(p - 1)] != ' ') start = p;
    return {Slice(item.text, start, static_cast<long>(item.text.size())) + "," + after, after};
  }
  return {};
}

// Collects warnings in the order they are found; Sorted() orders them by
// line, keeping the order of those of one line.
class Warnings {
 public:
  void Add(Warning kind, long line, std::string text) {
    found_.push_back({kind, line, std::move(text)});
  }
  std::vector<Warned> Sorted() {
    std::stable_sort(found_.begin(), found_.end(),
                     [](const Warned& a, const Warned& b) { return a.line < b.line; });
    return found_;
  }

 private:
  std::vector<Warned> found_;
};

// The warnings of the column list of table i, at its header line.
void ColumnListWarnings(const Input& input, std::size_t i, Warnings& out) {
  const Table& table = *input.tables[i];
  const Source& source = input.sources[i];
  const long line = source.header;
  if (source.name.size() > kMaxNameBytes)
    out.Add(Warning::kLongName, line,
            "table name " + Quote(source.name) + " is longer than 30 bytes; it is cut to " +
                Quote(table.Name));
  for (std::size_t k = 0; k < source.kept.size(); ++k) {
    const Item& item = source.kept[k];
    const Column* column = table.ColumnAt(static_cast<int>(k));
    const std::string part = item.space == 0 ? item.text : Slice(item.text, 1, item.space - 1);
    for (char c : part) {
      if (c != '\t' && c != '\v' && c != '\f' && c != '\r') continue;
      out.Add(Warning::kOtherWhiteSpace, line,
              "the column " + Quote(item.text) + " of " + TableNamed(table.Name) + " holds " +
                  WhiteSpaceName(c) +
                  "; name and type are parted at spaces only, so the column's name is " +
                  Quote(column->Name));
      break;
    }
    const std::string name = Slice(item.text, 1, item.space - 1);
    if (name.size() > kMaxNameBytes) {
      std::string text = "column name " + Quote(name) + " of " + TableNamed(table.Name) +
                         " is longer than 30 bytes; it is cut to " + Quote(column->Name);
      const Partner partner = CutToSame(input, i, name);
      if (partner.table >= 0)
        text += ", as is " + Quote(partner.name) + " of " +
                TableNamed(input.tables[static_cast<std::size_t>(partner.table)]->Name) +
                " (line " +
                std::to_string(input.sources[static_cast<std::size_t>(partner.table)].header) +
                "): the two are now joined as one name";
      out.Add(Warning::kLongName, line, text);
    }
    const CommaCut comma = CommaInParentheses(item);
    if (!comma.after.empty())
      out.Add(Warning::kCommaInType, line,
              ColumnOf(column->Name, table.Name) +
                  " has a comma inside the parentheses of its type " + Quote(comma.written) +
                  "; a column list is cut at every comma, so what follows the comma, " +
                  Quote(comma.after) + ", is read as a column of its own");
  }
  if (input.tables.size() < 2) return;
  const std::string order = OrderWarning(input, i);
  if (!order.empty()) out.Add(Warning::kColumnOrder, line, order);
}

std::string HeaderShape(const Source& source) {
  if (!source.hasOpening && !source.hasClosing)
    return "the header line has neither '(' nor ')': its table has no name and no columns";
  if (!source.hasOpening)
    return "the header line has no '(': its table's name is empty and its columns are read "
           "from the start of the line";
  return "the header line has no ')' after its '(': its table has no columns";
}

// type less the spaces at either end.
std::string Trimmed(const std::string& type) {
  long first = 1, last = static_cast<long>(type.size());
  while (first <= last && type[static_cast<std::size_t>(first - 1)] == ' ') ++first;
  while (last >= first && type[static_cast<std::size_t>(last - 1)] == ' ') --last;
  return Slice(type, first, last);
}

// Whether a type text, lower-cased and without spaces, names a text type
// that has no width.
bool TextType(const std::string& type) {
  std::string s;
  for (char c : type) {
    if (c == ' ') continue;
    if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
    s += c;
  }
  for (const char* name :
       {"text", "tinytext", "mediumtext", "longtext", "varchar", "varchar2", "nvarchar", "string",
        "char", "nchar", "charactervarying", "character", "clob", "char()", "varchar()"})
    if (s == name) return true;
  return false;
}

// The width a char column needs for the values of column k as its data
// lines write them (between the first and the last apostrophe of a field
// that holds two, otherwise the field less its spaces at either end), 1 to
// 100.
int LongestValue(const Source& source, int k) {
  std::size_t longest = 1;
  for (const std::string& line : source.rowTexts) {
    const std::vector<std::string> fields = Items(line);
    if (static_cast<std::size_t>(k) >= fields.size()) continue;
    const std::string& field = fields[static_cast<std::size_t>(k)];
    const long open = FindFirst('\'', field), close = FindLast('\'', field);
    const std::string value = open != close ? Slice(field, open + 1, close - 1) : Trimmed(field);
    longest = std::max(longest, value.size());
  }
  return static_cast<int>(std::min<std::size_t>(longest, 100));
}

// The warnings of the header line of table i.
void HeaderWarnings(const Input& input, std::size_t i, Warnings& out) {
  const Table& table = *input.tables[i];
  const Source& source = input.sources[i];
  const long line = source.header;
  if (i == 0 && line == 2)
    out.Add(Warning::kSecondLine, 2,
            "line 2 is not empty: it is read as a header line, which usually means that the "
            "first line, the title, is missing");
  // A header line right after that of a table without columns stands
  // where that table's rows were meant to: its warning covers them.
  const bool covered =
      i > 0 && input.tables[i - 1]->ColumnCount() == 0 && input.sources[i - 1].header == line - 1;
  if (!covered && (!source.hasOpening || !source.hasClosing))
    out.Add(Warning::kHeaderShape, line, HeaderShape(source));
  if (source.items > kMaxColumns)
    out.Add(Warning::kColumnsDropped, line,
            TableNamed(table.Name) +
                " has more than 50 columns; the columns after the 50th are dropped");
  if (source.nameless)
    out.Add(Warning::kNamelessColumn, line,
            TableNamed(table.Name) +
                " has a column without a space between name and type; its name is empty");
  for (int k = 0; k < table.ColumnCount(); ++k) {
    const Item& item = source.kept.at(static_cast<std::size_t>(k));
    const std::string type = Slice(item.text, item.space, static_cast<long>(item.text.size()));
    if (table.ColumnAt(k)->Size != 0 || type.empty() || IntegerType(type)) continue;
    out.Add(Warning::kIntType, line,
            ColumnOf(table.ColumnAt(k)->Name, table.Name) + " is read as int: its type " +
                Quote(Trimmed(type)) +
                (FindFirst('t', type) != 0 ? " holds a 't'" : " has no width") +
                (TextType(type)
                     ? "; declare it as char(" + std::to_string(LongestValue(source, k)) + ")"
                     : ""));
  }
  ColumnListWarnings(input, i, out);
  if (covered || table.ColumnCount() != 0) return;
  const bool next = input.headerAtEnd == line + 1 ||
                    (i + 1 < input.tables.size() && input.sources[i + 1].header == line + 1);
  if (next)
    out.Add(Warning::kNoColumns, line,
            TableNamed(table.Name) +
                " has no columns, so the lines that follow its header line are not read as its "
                "rows");
}

// The warnings of the data lines of table i, column by column, at the
// first line of each kind.
void ValueWarnings(const Input& input, std::size_t i, Warnings& out) {
  const Table& table = *input.tables[i];
  const Source& source = input.sources[i];
  for (int k = 0; k < table.ColumnCount(); ++k) {
    const Doubts& doubts = source.doubts.at(static_cast<std::size_t>(k));
    const std::string of = ColumnOf(table.ColumnAt(k)->Name, table.Name);
    const std::string width = std::to_string(table.ColumnAt(k)->Size);
    bool fits;
    if (doubts.notWhole.size() == 1)
      out.Add(Warning::kNotWhole, doubts.notWhole[0],
              of + " holds " + Quote(doubts.notWholeField) +
                  ", which is not a whole number; it is read as " +
                  std::to_string(Atoi(WithoutSpaces(doubts.notWholeField), &fits)));
    else if (!doubts.notWhole.empty())
      out.Add(Warning::kNotWhole, doubts.notWhole[0],
              of + ": " + SeenAt(doubts.notWhole, "values are", "not whole numbers") +
                  "; each is read as its leading digits");
    if (doubts.unquoted.size() == 1)
      out.Add(Warning::kUnquoted, doubts.unquoted[0],
              of + " holds a value without a pair of apostrophes; it is read as the empty text");
    else if (!doubts.unquoted.empty())
      out.Add(Warning::kUnquoted, doubts.unquoted[0],
              of + ": " + SeenAt(doubts.unquoted, "values have", "no pair of apostrophes") +
                  "; each is read as the empty text");
    if (doubts.tooLong.size() == 1)
      out.Add(Warning::kTooLong, doubts.tooLong[0],
              of + " holds a value longer than its width, " + width + "; it is written cut to " +
                  width + " bytes");
    else if (!doubts.tooLong.empty())
      out.Add(Warning::kTooLong, doubts.tooLong[0],
              of + ": " + SeenAt(doubts.tooLong, "values are", "longer than its width, " + width) +
                  "; each is written cut to " + width + " bytes");
  }
  const std::string rest = "read as a data line, not as the empty line that ends the table";
  if (source.blankLines.size() == 1)
    out.Add(
        Warning::kBlankLines, source.blankLines[0],
        TableNamed(table.Name) + " has a line of white space only among its rows; it is " + rest);
  else if (!source.blankLines.empty())
    out.Add(Warning::kBlankLines, source.blankLines[0],
            TableNamed(table.Name) + ": " +
                SeenAt(source.blankLines, "lines hold", "white space only among its rows") +
                "; each is " + rest);
}

std::vector<Warned> FindWarnings(const Input& input) {
  Warnings out;
  for (std::size_t i = 0; i < input.tables.size(); ++i) {
    HeaderWarnings(input, i, out);
    ValueWarnings(input, i, out);
    if (input.sources[i].firstDropped != 0)
      out.Add(Warning::kRowsDropped, input.sources[i].firstDropped,
              TableNamed(input.tables[i]->Name) +
                  " has more than 10000 rows; the rows after the 10000th are dropped "
                  "(--max-rows sets the limit)");
  }
  if (input.headerAtEnd != 0)
    out.Add(Warning::kHeaderAtEnd, input.headerAtEnd,
            "the file ends in a header line without a line end; it is not read as a table");
  return out.Sorted();
}

// ---- The natural join.

const char* Kind(const Column* column) { return IsText(column) ? "char" : "int"; }

// The first column of the right table whose name the left table holds
// with the other kind, taking the first column of that name in each, and
// that left column; nulls when there is none.
struct Clash {
  const Column* right = nullptr;
  const Column* left = nullptr;
};

Clash KindsClash(const Table& left, const Table& right) {
  for (int j = 0; j < right.ColumnCount(); ++j) {
    int l = left.ColumnIndex(right.ColumnAt(j));
    if (l < 0) continue;
    const Column* first_right = right.ColumnAt(right.ColumnIndex(right.ColumnAt(j)));
    if (IsText(left.ColumnAt(l)) != IsText(first_right)) return {first_right, left.ColumnAt(l)};
  }
  return {};
}

bool Matches(const Table& left, int l, const Table& right, int r,
             const std::vector<Column*>& common) {
  bool match = true;
  for (const Column* entry : common) {
    const Cell* a = left.CellOf(l, left.ColumnIndex(entry));
    const Cell* b = right.CellOf(r, right.ColumnIndex(entry));
    if (IsText(entry)) {
      if (!SameName(CellText(a), CellText(b))) match = false;
    } else if (a->IntValue != b->IntValue) {
      match = false;
    }
  }
  return match;
}

// join(left, right) into a new table "result"; throws kTooManyColumns at
// line when the merged list is longer than kMaxColumns and a pair matches.
// *shared: the columns that the two share.
Table* Join(const Table& left, const Table& right, long line, Store& store,
            std::vector<Column*>* shared) {
  std::vector<Column*> merged, common;
  const int n1 = left.ColumnCount(), n2 = right.ColumnCount();
  for (const Taken& taken : Merge(left.Attributes, right.Attributes)) {
    store.attributes.push_back(*taken.column);
    merged.push_back(&store.attributes.back());
    if (taken.common) common.push_back(&store.attributes.back());
  }
  *shared = common;
  store.tables.emplace_back("result", merged);
  Table* result = &store.tables.back();

  for (int i = 0; i < left.RowCount(); ++i) {
    for (int j = 0; j < right.RowCount(); ++j) {
      if (!Matches(left, i, right, j, common)) continue;
      if (merged.size() > kMaxColumns)
        throw Refused{Refusal::kTooManyColumns, line,
                      "joining " + TableNamed(right.Name) + " gives " +
                          std::to_string(merged.size()) +
                          " columns, more than the 50 a table can hold"};
      CellAt row;
      for (int c = 0; c < result->ColumnCount(); ++c) {
        store.cells.emplace_back();
        row.push_back(&store.cells.back());
      }
      for (int a = 0; a < n1; ++a)
        row.at(static_cast<std::size_t>(result->ColumnIndex(left.ColumnAt(a)))) = left.CellOf(i, a);
      for (int b = 0; b < n2; ++b) {
        bool in_common = false;
        for (const Column* entry : common)
          if (SameName(entry->Name, right.ColumnAt(b)->Name)) in_common = true;
        if (!in_common)
          row.at(static_cast<std::size_t>(result->ColumnIndex(right.ColumnAt(b)))) =
              right.CellOf(j, b);
      }
      result->AddRow(row);
    }
  }
  return result;
}

// A name with the spaces and tabs at either end gone and ASCII capitals
// made small.
std::string Folded(const std::string& name) {
  std::size_t first = 0, last = name.size();
  while (first < last && (name[first] == ' ' || name[first] == '\t')) ++first;
  while (last > first && (name[last - 1] == ' ' || name[last - 1] == '\t')) --last;
  std::string folded;
  for (std::size_t i = first; i < last; ++i) {
    const char c = name[i];
    folded += c >= 'A' && c <= 'Z' ? static_cast<char>(c + ('a' - 'A')) : c;
  }
  return folded;
}

// How two different names that fold alike differ.
std::string HowTheyDiffer(const std::string& a, const std::string& b) {
  auto trimmed = [](const std::string& name) {
    std::size_t first = 0, last = name.size();
    while (first < last && (name[first] == ' ' || name[first] == '\t')) ++first;
    while (last > first && (name[last - 1] == ' ' || name[last - 1] == '\t')) --last;
    return name.substr(first, last - first);
  };
  if (SameName(trimmed(a), trimmed(b))) return "only in surrounding spaces";
  if (a.size() == b.size()) return "only in letter case";
  return "only in letter case and surrounding spaces";
}

// The warning for joining table i, which shares no column with left (the
// join of the tables before it), when a column of left and one of table i
// have different names that fold alike; empty when none do.
std::string NameNearMiss(const Input& input, const Table& left, std::size_t i) {
  const Table& right = *input.tables[i];
  for (const Column* a : left.Attributes)
    for (const Column* b : right.Attributes) {
      if (SameName(a->Name, b->Name) || Folded(a->Name) != Folded(b->Name)) continue;
      const std::string pair =
          Quote(a->Name) + " in " +
          TableNamed(input.tables.at(static_cast<std::size_t>(a->Origin))->Name) + " and " +
          Quote(b->Name) + " in " + TableNamed(right.Name) + " differ " +
          HowTheyDiffer(a->Name, b->Name);
      if (i == 1)
        return "tables " + Quote(input.tables[0]->Name) + " and " + Quote(right.Name) +
               " share no column, so every row of one is paired with every row of the other, "
               "while " +
               pair;
      return TableNamed(right.Name) +
             " shares no column with the tables before it, so each of its rows is paired with "
             "every row of their join, while " +
             pair;
    }
  return "";
}

// Where a cell was read: its input table and the line of its row.
struct ReadAt {
  std::size_t table;
  long line;
};

ReadAt WhereRead(const Input& input, const Cell* cell) {
  for (std::size_t t = 0; t < input.tables.size(); ++t)
    for (int r = 0; r < input.tables[t]->RowCount(); ++r)
      for (const Cell* each : input.tables[t]->Rows[static_cast<std::size_t>(r)])
        if (each == cell) return {t, input.sources[t].rowLines.at(static_cast<std::size_t>(r))};
  return {0, 0};
}

// The warning for joining table i, which empties left (the join of the
// tables before it), when in a text column of shared some text of left that
// no row of table i holds folds alike with one that it holds, and not to
// the empty text: the first three such pairs, each left text once, with
// the first row of table i that folds alike; empty when there is none.
std::string ValueNearMiss(const Input& input, const Table& left, std::size_t i,
                          const std::vector<Column*>& shared) {
  const Table& right = *input.tables[i];
  std::vector<std::string> pairs;
  for (const Column* column : shared) {
    if (!IsText(column)) continue;
    const int l = left.ColumnIndex(column), r = right.ColumnIndex(column);
    std::vector<std::string> seen;
    for (int row = 0; row < left.RowCount(); ++row) {
      const Cell* cell = left.CellOf(row, l);
      const std::string text = CellText(cell);
      if (std::find(seen.begin(), seen.end(), text) != seen.end()) continue;
      seen.push_back(text);
      int alike = -1;
      bool held = false;
      for (int j = 0; j < right.RowCount(); ++j) {
        const std::string other = CellText(right.CellOf(j, r));
        held = held || SameName(text, other);
        if (alike < 0 && Folded(text) == Folded(other)) alike = j;
      }
      if (held || alike < 0 || Folded(text).empty() || pairs.size() == 3) continue;
      const ReadAt at = WhereRead(input, cell);
      pairs.push_back(
          Quote(text) + " (" + TableNamed(input.tables[at.table]->Name) + ", line " +
          std::to_string(at.line) + ") and " + Quote(CellText(right.CellOf(alike, r))) + " (" +
          TableNamed(right.Name) + ", line " +
          std::to_string(input.sources[i].rowLines.at(static_cast<std::size_t>(alike))) + ")");
    }
  }
  if (pairs.empty()) return "";
  return "the result has no row: joining " + TableNamed(right.Name) +
         " gives none, while some key values agree once letter case and surrounding spaces are "
         "ignored: " +
         FirstFew(pairs, pairs.size());
}

// The warnings of input at lines up to last, or all of them for last 0:
// those that a refusal at a line after them shows before it.
std::vector<Warned> WarningsUpTo(const Input& input, long last) {
  std::vector<Warned> kept;
  for (const Warned& warned : FindWarnings(input))
    if (last == 0 || warned.line <= last) kept.push_back(warned);
  return kept;
}

// ---- The driver: read, check, join, write.

// Checks the tables, finds the warnings and joins the tables from the left,
// with the warnings of near misses and the rows of each step in outcome.
// Returns the result.
const Table* JoinAll(const Input& input, Store& store, Outcome& outcome) {
  if (input.tables.empty()) throw Refused{Refusal::kNoTable, 0, "no table found"};
  const bool joined = input.tables.size() > 1;
  if (joined)
    for (std::size_t i = 0; i < input.tables.size(); ++i)
      CheckForJoin(*input.tables[i], input.sources[i]);
  outcome.warnings = FindWarnings(input);
  outcome.step_rows.push_back(input.tables[0]->RowCount());
  if (!joined) {
    const Table& only = *input.tables[0];
    std::vector<Column*> attributes;
    for (const Column* attribute : only.Attributes) {
      store.attributes.push_back(*attribute);
      attributes.push_back(&store.attributes.back());
    }
    store.tables.emplace_back("result", attributes);
    Table* result = &store.tables.back();
    for (const CellAt& row : only.Rows) result->AddRow(row);
    return result;
  }
  const Table* result = input.tables[0];
  std::vector<Warned> near_misses;
  for (std::size_t i = 1; i < input.tables.size(); ++i) {
    const long line = input.sources[i].header;
    const Table& right = *input.tables[i];
    if (const Clash clash = KindsClash(*result, right); clash.right != nullptr) {
      const std::size_t other = static_cast<std::size_t>(clash.left->Origin);
      throw Refused{Refusal::kKindClash, line,
                    "column " + Quote(clash.right->Name) + " is " + Kind(clash.right) + " in " +
                        TableNamed(right.Name) + " but " + Kind(clash.left) + " in " +
                        TableNamed(input.tables.at(other)->Name) + " (line " +
                        std::to_string(input.sources.at(other).header) + ")"};
    }
    std::vector<Column*> shared;
    const Table* next = Join(*result, right, line, store, &shared);
    const std::string names = shared.empty() ? NameNearMiss(input, *result, i) : "";
    if (!names.empty()) near_misses.push_back({Warning::kNameNearMiss, line, names});
    if (result->RowCount() > 0 && next->RowCount() == 0)
      if (std::string values = ValueNearMiss(input, *result, i, shared); !values.empty())
        near_misses.push_back({Warning::kValueNearMiss, line, values});
    result = next;
    outcome.step_rows.push_back(result->RowCount());
  }
  // Each after the other warnings of its table's header line.
  outcome.warnings.insert(outcome.warnings.end(), near_misses.begin(), near_misses.end());
  std::stable_sort(outcome.warnings.begin(), outcome.warnings.end(),
                   [](const Warned& a, const Warned& b) { return a.line < b.line; });
  return result;
}

Outcome RunChecked(std::string_view bytes, Form form) {
  Store store;
  Input input;
  Outcome outcome;
  try {
    ReadInput(bytes, input, store);
  } catch (Refused& refused) {
    // The refused line itself is not read.
    refused.before = WarningsUpTo(input, refused.line - 1);
    throw;
  }
  const Table* result;
  try {
    result = JoinAll(input, store, outcome);
  } catch (Refused& refused) {
    refused.before = WarningsUpTo(input, refused.line);
    throw;
  }
  outcome.rows = result->RowCount();
  if (form == Form::kCsv) {
    WriteCsv(*result, outcome.report);
    return outcome;
  }
  if (form == Form::kFull) {
    outcome.report = input.title + "\n\n";
    for (const Table* table : input.tables) {
      Write(*table, outcome.report);
      outcome.report += "\n";
    }
  }
  Write(*result, outcome.report);
  return outcome;
}

}  // namespace

Outcome Run(std::string_view input, Form form) {
  try {
    return RunChecked(input, form);
  } catch (const Refused& refused) {
    Outcome outcome;
    outcome.refused = true;
    outcome.refusal = refused.kind;
    outcome.line = refused.line;
    outcome.error = refused.text;
    outcome.warnings = refused.before;
    return outcome;
  }
}

std::vector<std::string> Messages(const Outcome& outcome, std::string_view path, bool strict) {
  const std::string shown = Escaped(path);
  std::vector<std::string> lines;
  // A refusal under --strict shows its error alone.
  if (!outcome.refused || !strict)
    for (const Warned& warned : outcome.warnings)
      lines.push_back(std::string("natjoin: ") + (strict ? "" : "warning: ") + shown + ":" +
                      std::to_string(warned.line) + ": " + warned.text);
  if (outcome.refused)
    lines.push_back("natjoin: " + shown +
                    (outcome.line == 0 ? "" : ":" + std::to_string(outcome.line)) + ": " +
                    outcome.error);
  return lines;
}

std::string CountLine(const Outcome& outcome) {
  return std::to_string(outcome.rows) + " rows, " + std::to_string(outcome.report.size()) +
         " bytes\n";
}

const char* Describe(Refusal kind) {
  switch (kind) {
    case Refusal::kTooManyValues:
      return "too many values";
    case Refusal::kIntOutOfRange:
      return "integer out of range";
    case Refusal::kNoTable:
      return "no table";
    case Refusal::kDeclaresTwice:
      return "declares a column twice";
    case Refusal::kTooFewValues:
      return "too few values";
    case Refusal::kKindClash:
      return "kinds differ";
    case Refusal::kTooManyColumns:
      return "too many columns";
  }
  return "?";
}

const char* Describe(Warning kind) {
  switch (kind) {
    case Warning::kColumnsDropped:
      return "columns dropped";
    case Warning::kRowsDropped:
      return "rows dropped";
    case Warning::kColumnOrder:
      return "column order";
    case Warning::kHeaderAtEnd:
      return "header at the end";
    case Warning::kNamelessColumn:
      return "nameless column";
    case Warning::kIntType:
      return "int type";
    case Warning::kNotWhole:
      return "not a whole number";
    case Warning::kUnquoted:
      return "no apostrophes";
    case Warning::kTooLong:
      return "text too long";
    case Warning::kSecondLine:
      return "line 2 not empty";
    case Warning::kHeaderShape:
      return "header without parentheses";
    case Warning::kNoColumns:
      return "no columns";
    case Warning::kOtherWhiteSpace:
      return "white space other than a space in an item";
    case Warning::kLongName:
      return "name cut";
    case Warning::kCommaInType:
      return "comma inside a type's parentheses";
    case Warning::kBlankLines:
      return "line of white space only";
    case Warning::kNameNearMiss:
      return "names alike in a cross product";
    case Warning::kValueNearMiss:
      return "key values alike in an empty join";
  }
  return "?";
}

}  // namespace reference
