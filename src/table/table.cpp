// Tables: construction within the limits, lookup by name, the values as
// they are written and the lengths of what the table writer writes.
#include "table.h"

#include <bit>
#include <cassert>
#include <cstring>

Table::Table(std::string name, const std::vector<Column*>& columns) : name_(std::move(name)) {
  if (name_.size() > kMaxNameBytes) name_.resize(kMaxNameBytes);
  for (Column* column : columns) {
    if (columns_.size() == kMaxColumns) break;
    if (column->name.size() > kMaxNameBytes) column->name.resize(kMaxNameBytes);
    columns_.push_back(column);
    longest_ += column->size == 0 ? 12 : column->size + 3;
  }
}

Table::~Table() = default;

void Table::AddRow(Row row) {
  if (row_start_.empty() && row.size() != columns_.size()) {
    // The first row of another length: from now on each row's start is kept.
    row_start_.reserve(static_cast<std::size_t>(rows_) + 2);
    for (std::int64_t r = 0; r <= rows_; ++r)
      row_start_.push_back(static_cast<std::size_t>(r) * columns_.size());
  }
  if (!row.empty()) std::memcpy(cells_.Room(row.size()), row.data(), row.size_bytes());
  cells_.Keep(row.size());
  if (!row_start_.empty()) row_start_.push_back(cells_.size());
  ++rows_;
  lines_ = {};
}

void CellStore::Reserve(std::size_t cells) {
  if (cells <= capacity_) return;
  Cell* moved = static_cast<Cell*>(AllocateBlock(cells * sizeof(Cell)));
  if (size_ > 0) std::memcpy(moved, cells_, size_ * sizeof(Cell));
  if (cells_ != nullptr) FreeBlock(cells_, capacity_ * sizeof(Cell));
  cells_ = moved;
  capacity_ = cells;
}

int Table::ColumnIndex(const Column* a) const {
  for (std::size_t i = 0; i < columns_.size(); ++i)
    if (columns_[i]->name == a->name) return static_cast<int>(i);
  return -1;
}

// The eight decimal digits of value < 10^8, leading zeros included, as the
// bytes of a word: the first digit in the lowest byte. Each step splits
// every lane of the word in two by a multiply and a shift: 10^4 into two
// halves, then each half into hundreds, then each hundred into tens.
static std::uint64_t EightDigitBytes(std::uint32_t value) {
  const std::uint64_t halves = (value / 10000) | (std::uint64_t{value % 10000} << 32);
  const std::uint64_t hundreds = ((halves * 10486) >> 20) & 0x0000007F0000007FULL;
  const std::uint64_t pairs = ((halves - 100 * hundreds) << 16) | hundreds;
  const std::uint64_t tens = ((pairs * 103) >> 10) & 0x000F000F000F000FULL;
  return (((pairs - 10 * tens) << 8) | tens) + 0x3030303030303030ULL;
}

// Stores word's eight bytes at out, its lowest byte first.
static void StoreWord(char* out, std::uint64_t word) {
  if constexpr (std::endian::native == std::endian::big) word = __builtin_bswap64(word);
  std::memcpy(out, &word, sizeof word);
}

// Writes value in decimal at out and returns the end: at most 11 bytes,
// and no byte past out + 11 is changed.
//
// Speed path (kEightDigits). Holds: the 11 bytes from out may be written
// (a line's room counts 11 for each int, see WriteTableRowBy), as the sign and
// a whole word of eight digits are stored whatever the value's length.
// Faster: the digits come from a few multiplies and shifts and one store,
// with no division and no loop per digit. Gain, against WritePlainInt, by
// callgrind over a whole run of one table of 10,000 lines, whose result is
// written row by row: 25% fewer instructions for 50 int columns (102.7 to
// 77.0 million), 16% for two ints and a text (6.8 to 5.7 million).
static char* WriteInt(char* out, std::int32_t value) {
  // The sign, like the length, without a branch.
  *out = '-';
  out += value < 0;
  const std::uint32_t magnitude = Magnitude(value);
  if (magnitude >= 100000000) {
    const std::uint32_t top = magnitude / 100000000;
    if (top >= 10) *out++ = static_cast<char>('0' + top / 10);
    *out++ = static_cast<char>('0' + top % 10);
    StoreWord(out, EightDigitBytes(magnitude % 100000000));
    return out + 8;
  }
  // All eight bytes are stored; those past the digits are zeros.
  const unsigned length = DecimalLength(magnitude);
  StoreWord(out, EightDigitBytes(magnitude) >> (8 * (8 - length)));
  return out + length;
}

static std::string_view UpToNul(std::string_view text) { return text.substr(0, text.find('\0')); }

// Appends DeclaredColumns(columns) to line; inlined, so that a header
// line is built in one local string.
[[gnu::always_inline]] static inline void AppendDeclaredColumns(
    std::span<const Column* const> columns, std::string& line) {
  line += '(';
  for (std::size_t i = 0; i < columns.size(); ++i) {
    if (i > 0) line += ", ";
    line += UpToNul(columns[i]->name);
    int size = columns[i]->size;
    line += size == 0 ? " int" : " char(" + std::to_string(size) + ")";
  }
  line += ')';
}

std::string DeclaredColumns(std::span<const Column* const> columns) {
  std::string list;
  AppendDeclaredColumns(columns, list);
  return list;
}

std::string Table::HeaderLine() const {
  std::string line(UpToNul(name_));
  line += " ";
  AppendDeclaredColumns(columns_, line);
  line += '\n';
  return line;
}

// Writes value in decimal at out, one digit at a time, and returns the end.
static char* WritePlainInt(char* out, std::int32_t value) {
  char digits[10];
  char* first = digits + sizeof digits;
  std::uint32_t magnitude = Magnitude(value);
  do {
    *--first = static_cast<char>('0' + magnitude % 10);
    magnitude /= 10;
  } while (magnitude != 0);
  if (value < 0) *out++ = '-';
  const auto length = static_cast<std::size_t>(digits + sizeof digits - first);
  std::memcpy(out, first, length);
  return out + length;
}

// Writes text between apostrophes, cut to size bytes.
static char* WriteText(char* out, std::string_view text, int size) {
  std::size_t length =
      text.size() < static_cast<std::size_t>(size) ? text.size() : static_cast<std::size_t>(size);
  *out++ = '\'';
  if (length > 0) std::memcpy(out, text.data(), length);
  out += length;
  *out++ = '\'';
  return out;
}

char* WriteValue(char* out, Cell cell, int size) {
  if (size == 0) return WriteInt(out, cell.IntValue());
  return WriteText(out, cell.Text(), size);
}

char* WritePlainValue(char* out, Cell cell, int size) {
  if (size == 0) return WritePlainInt(out, cell.IntValue());
  return WriteText(out, cell.Text(), size);
}

std::size_t Table::RowLength(Row row) const {
  if (row.empty()) return 0;
  std::size_t bytes = row.size();  // the commas and the line end
  for (std::size_t k = 0; k < row.size(); ++k) bytes += ValueLength(row[k], columns_[k]->size);
  return bytes;
}

std::uint64_t Table::RowsLength() const {
  std::uint64_t bytes = 0;
  for (std::int64_t r = 0; r < rows_; ++r) bytes += RowLength(RowAt(r));
  return bytes;
}

std::uint64_t Table::WrittenLength() const {
  const std::uint64_t header = HeaderLine().size();
  return header + (lines_.empty() ? RowsLength() : lines_.size() + 1);
}

void Table::KeepLines(std::string_view lines) {
  // What WriteTableRow writes has the kept lines' length, the last line end added.
  assert(lines.empty() || lines.size() + 1 == RowsLength());
  lines_ = lines;
}
