// The reference run, step by step: string helpers with 1-based positions,
// the table model, the line reader, the column-list and data-line parsers,
// the table writer, the nested-loop join and the driver's order of checks.
#include "reference.h"

#include <cstdint>
#include <deque>
#include <string>
#include <utility>
#include <vector>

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

// A refusal found on the way, and the line it names (0 for none).
struct Refused {
  Refusal kind;
  long line;
};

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

// The first line of each kind of doubted value in one column; 0 for none.
struct Doubts {
  long notWhole = 0;
  long unquoted = 0;
  long tooLong = 0;
};

// What the reader knows about one input table beyond the table itself.
struct Source {
  long header = 0;
  std::size_t items = 0;  // of its column list, kept or not
  bool nameless = false;  // a kept item without a space
  long firstDropped = 0;  // the first non-empty data line after kMaxRows rows
  std::vector<long> rowLines;
  bool hasOpening = false;            // a '(' in the header line
  bool hasClosing = false;            // a ')' after it (anywhere, without a '(')
  std::vector<std::string> types;     // of the kept items, from their first space on
  std::vector<Doubts> doubts;         // by kept column
  std::vector<Warning> itemWarnings;  // what the header line is warned for, at it
  long firstBlank = 0;                // the first data line of white space only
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

bool HoldsOtherWhiteSpace(const std::string& s) {
  for (char c : s)
    if (c == '\t' || c == '\v' || c == '\f' || c == '\r') return true;
  return false;
}

// Whether item opens a '(' that it does not close, while the list after the
// item's comma, rest, closes one before it opens another.
bool CommaInParentheses(const std::string& item, const std::string& rest) {
  long o = FindFirst('(', item);
  if (o == 0) return false;
  for (long i = o + 1; i <= static_cast<long>(item.size()); ++i)
    if (item[static_cast<std::size_t>(i - 1)] == ')') return false;
  for (char c : rest) {
    if (c == '(') return false;
    if (c == ')') return true;
  }
  return false;
}

// What a kept item of a header line is warned for.
void CheckItem(const std::string& item, long p, const std::string& rest, Source& source) {
  if (HoldsOtherWhiteSpace(p == 0 ? item : Slice(item, 1, p - 1)))
    source.itemWarnings.push_back(Warning::kOtherWhiteSpace);
  if (p - 1 > kMaxNameBytes) source.itemWarnings.push_back(Warning::kLongName);
  if (CommaInParentheses(item, rest)) source.itemWarnings.push_back(Warning::kCommaInType);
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
      source.types.push_back(type);
      source.doubts.emplace_back();
      CheckItem(item, p, rest, source);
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

// One row from a data line. The values past the kept columns belong to the
// dropped ones and are not read; more values than items is a refusal.
void ReadDataLine(const std::string& line, Table& table, Source& source, long number,
                  Store& store) {
  if (line.empty()) return;
  bool blank = true;
  for (char c : line)
    if (!IsSpace(c)) blank = false;
  if (blank && source.firstBlank == 0) source.firstBlank = number;
  CellAt row;
  std::string rest = line;
  std::size_t index = 0;
  while (!rest.empty()) {
    std::string field;
    long k = FindFirst(',', rest);
    if (k != 0) {
      field = Slice(rest, 1, k - 1);
      rest = Slice(rest, k + 1, static_cast<long>(rest.size()));
    } else {
      field = rest;
      rest = "";
    }
    if (index == source.items) throw Refused{Refusal::kTooManyValues, number};
    if (index < table.Attributes.size()) {
      store.cells.emplace_back();
      Cell* cell = &store.cells.back();
      Doubts& doubts = source.doubts[index];
      const int size = table.ColumnAt(static_cast<int>(index))->Size;
      if (size != 0) {
        store.texts.push_back(Slice(field, FindFirst('\'', field) + 1, FindLast('\'', field) - 1));
        cell->StrValue = &store.texts.back();
        int apostrophes = 0;
        for (char c : field)
          if (c == '\'') ++apostrophes;
        if (apostrophes < 2 && doubts.unquoted == 0) doubts.unquoted = number;
        if (UpToNul(store.texts.back()).size() > static_cast<std::size_t>(size) &&
            doubts.tooLong == 0)
          doubts.tooLong = number;
      } else {
        bool fits;
        cell->IntValue = Atoi(WithoutSpaces(field), &fits);
        if (!fits) throw Refused{Refusal::kIntOutOfRange, number};
        if (!WholeNumber(field) && doubts.notWhole == 0) doubts.notWhole = number;
      }
      row.push_back(cell);
    }
    ++index;
  }
  table.AddRow(row);
  source.rowLines.push_back(number);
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
    if (lines.eof) return;
    while (current.empty() && !lines.eof) current = lines.Read();
    if (lines.eof) {
      if (!current.empty()) input.headerAtEnd = lines.number;
      return;
    }

    Source source;
    source.header = lines.number;
    source.hasOpening = FindFirst('(', current) != 0;
    source.hasClosing = FindLast(')', current) > FindFirst('(', current);
    std::string name = WithoutSpaces(Slice(current, 1, FindFirst('(', current) - 1));
    if (name.size() > kMaxNameBytes) source.itemWarnings.push_back(Warning::kLongName);
    current = Slice(current, FindFirst('(', current) + 1, FindLast(')', current) - 1);
    store.tables.emplace_back(name, ParseColumns(current, store, source));
    Table& table = store.tables.back();

    while (!lines.eof && !current.empty()) {
      current = lines.Read();
      if (table.RowCount() < kMaxRows)
        ReadDataLine(current, table, source, lines.number, store);
      else if (!current.empty() && source.firstDropped == 0)
        source.firstDropped = lines.number;
    }
    input.tables.push_back(&table);
    input.sources.push_back(source);
  }
}

// ---- The checks on the input tables.

bool IsText(const Column* attribute) { return attribute->Size != 0; }

void Warn(Outcome& outcome, Warning kind, long line) { outcome.warnings.push_back({kind, line}); }

void CheckTable(const Table& table, const Source& source, bool joined, Outcome& outcome) {
  if (source.items > kMaxColumns) Warn(outcome, Warning::kColumnsDropped, source.header);
  if (source.firstDropped != 0) Warn(outcome, Warning::kRowsDropped, source.firstDropped);
  if (source.nameless) Warn(outcome, Warning::kNamelessColumn, source.header);
  for (Warning kind : source.itemWarnings) Warn(outcome, kind, source.header);
  if (source.firstBlank != 0) Warn(outcome, Warning::kBlankLines, source.firstBlank);
  if (!joined) return;

  for (int i = 0; i < table.ColumnCount(); ++i)
    for (int j = i + 1; j < table.ColumnCount(); ++j)
      if (SameName(table.ColumnAt(i)->Name, table.ColumnAt(j)->Name) &&
          IsText(table.ColumnAt(i)) != IsText(table.ColumnAt(j)))
        throw Refused{Refusal::kDeclaresTwice, source.header};
  for (int r = 0; r < table.RowCount(); ++r)
    if (table.Rows[static_cast<std::size_t>(r)].size() <
        static_cast<std::size_t>(table.ColumnCount()))
      throw Refused{Refusal::kTooFewValues, source.rowLines.at(static_cast<std::size_t>(r))};
  for (int i = 1; i < table.ColumnCount(); ++i)
    if (!Before(table.ColumnAt(i - 1)->Name, table.ColumnAt(i)->Name)) {
      Warn(outcome, Warning::kColumnOrder, source.header);
      break;
    }
}

// What the reader read otherwise than it is written, table by table.
void CheckReading(const Input& input, Outcome& outcome) {
  for (std::size_t i = 0; i < input.tables.size(); ++i) {
    const Table& table = *input.tables[i];
    const Source& source = input.sources[i];
    if (i == 0 && source.header == 2) Warn(outcome, Warning::kSecondLine, 2);
    // A header line right after that of a table without columns stands
    // where that table's rows were meant to: its warning covers them.
    const bool covered = i > 0 && input.tables[i - 1]->ColumnCount() == 0 &&
                         input.sources[i - 1].header == source.header - 1;
    if (!covered && (!source.hasOpening || !source.hasClosing))
      Warn(outcome, Warning::kHeaderShape, source.header);
    if (!covered && table.ColumnCount() == 0) {
      bool next = input.headerAtEnd == source.header + 1 ||
                  (i + 1 < input.tables.size() && input.sources[i + 1].header == source.header + 1);
      if (next) Warn(outcome, Warning::kNoColumns, source.header);
    }
    for (int k = 0; k < table.ColumnCount(); ++k) {
      const std::string& type = source.types.at(static_cast<std::size_t>(k));
      if (table.ColumnAt(k)->Size == 0 && !type.empty() && !IntegerType(type))
        Warn(outcome, Warning::kIntType, source.header);
      const Doubts& doubts = source.doubts.at(static_cast<std::size_t>(k));
      if (doubts.notWhole != 0) Warn(outcome, Warning::kNotWhole, doubts.notWhole);
      if (doubts.unquoted != 0) Warn(outcome, Warning::kUnquoted, doubts.unquoted);
      if (doubts.tooLong != 0) Warn(outcome, Warning::kTooLong, doubts.tooLong);
    }
  }
}

// ---- The natural join.

// A name that both tables hold, int in one and char in the other, taking
// the first column of that name in each.
bool KindsClash(const Table& left, const Table& right) {
  for (int j = 0; j < right.ColumnCount(); ++j) {
    int l = left.ColumnIndex(right.ColumnAt(j));
    if (l < 0) continue;
    const Column* first_right = right.ColumnAt(right.ColumnIndex(right.ColumnAt(j)));
    if (IsText(left.ColumnAt(l)) != IsText(first_right)) return true;
  }
  return false;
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
  int l = 0, r = 0;
  while (l < n1 || r < n2) {
    const Column* taken;
    // The steps of the merge one by one, as they are defined, though some
    // of them take alike.
    if (r == n2) {  // NOLINT(bugprone-branch-clone)
      taken = left.ColumnAt(l++);
    } else if (l == n1) {  // NOLINT(bugprone-branch-clone)
      taken = right.ColumnAt(r++);
    } else if (Before(left.ColumnAt(l)->Name, right.ColumnAt(r)->Name)) {
      taken = left.ColumnAt(l++);
    } else if (Before(right.ColumnAt(r)->Name, left.ColumnAt(l)->Name)) {
      taken = right.ColumnAt(r++);
    } else {
      taken = right.ColumnAt(r);
      store.attributes.push_back(*taken);
      common.push_back(&store.attributes.back());
      merged.push_back(&store.attributes.back());
      ++l;
      ++r;
      continue;
    }
    store.attributes.push_back(*taken);
    merged.push_back(&store.attributes.back());
  }
  *shared = common;
  store.tables.emplace_back("result", merged);
  Table* result = &store.tables.back();

  for (int i = 0; i < left.RowCount(); ++i) {
    for (int j = 0; j < right.RowCount(); ++j) {
      if (!Matches(left, i, right, j, common)) continue;
      if (merged.size() > kMaxColumns) throw Refused{Refusal::kTooManyColumns, line};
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

// Whether a column of left and one of right have different names that
// fold alike.
bool NamesAlike(const Table& left, const Table& right) {
  for (const Column* a : left.Attributes)
    for (const Column* b : right.Attributes)
      if (!SameName(a->Name, b->Name) && Folded(a->Name) == Folded(b->Name)) return true;
  return false;
}

// Whether, in a text column of shared (the columns left and right share),
// some text of left that no row of right holds folds alike with one that
// right holds, and not to the empty text.
bool KeyTextsAlike(const Table& left, const Table& right, const std::vector<Column*>& shared) {
  for (const Column* column : shared) {
    const int l = left.ColumnIndex(column), r = right.ColumnIndex(column);
    if (!IsText(column)) continue;
    for (int i = 0; i < left.RowCount(); ++i) {
      const std::string text = CellText(left.CellOf(i, l));
      bool held = false, alike = false;
      for (int j = 0; j < right.RowCount(); ++j) {
        const std::string other = CellText(right.CellOf(j, r));
        held = held || SameName(text, other);
        alike = alike || Folded(text) == Folded(other);
      }
      if (alike && !held && !Folded(text).empty()) return true;
    }
  }
  return false;
}

// ---- The driver: read, check, join, write.

Outcome RunChecked(std::string_view bytes, Form form) {
  Store store;
  Input input;
  Outcome outcome;
  ReadInput(bytes, input, store);
  if (input.tables.empty()) throw Refused{Refusal::kNoTable, 0};
  if (input.headerAtEnd != 0) Warn(outcome, Warning::kHeaderAtEnd, input.headerAtEnd);
  const bool joined = input.tables.size() > 1;
  for (std::size_t i = 0; i < input.tables.size(); ++i)
    CheckTable(*input.tables[i], input.sources[i], joined, outcome);
  CheckReading(input, outcome);

  Table* result;
  if (!joined) {
    outcome.step_rows.push_back(input.tables[0]->RowCount());
    const Table& only = *input.tables[0];
    std::vector<Column*> attributes;
    for (const Column* attribute : only.Attributes) {
      store.attributes.push_back(*attribute);
      attributes.push_back(&store.attributes.back());
    }
    store.tables.emplace_back("result", attributes);
    result = &store.tables.back();
    for (const CellAt& row : only.Rows) result->AddRow(row);
  } else {
    result = input.tables[0];
    outcome.step_rows.push_back(result->RowCount());
    for (std::size_t i = 1; i < input.tables.size(); ++i) {
      const long line = input.sources[i].header;
      if (KindsClash(*result, *input.tables[i])) throw Refused{Refusal::kKindClash, line};
      std::vector<Column*> shared;
      Table* joined = Join(*result, *input.tables[i], line, store, &shared);
      if (shared.empty() && NamesAlike(*result, *input.tables[i]))
        Warn(outcome, Warning::kNameNearMiss, line);
      if (result->RowCount() > 0 && joined->RowCount() == 0 &&
          KeyTextsAlike(*result, *input.tables[i], shared))
        Warn(outcome, Warning::kValueNearMiss, line);
      result = joined;
      outcome.step_rows.push_back(result->RowCount());
    }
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
    if (refused.line != 0) outcome.lines.insert(refused.line);
    return outcome;
  }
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
