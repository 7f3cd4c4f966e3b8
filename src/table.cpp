// Tables: construction within the limits, lookup by name, and the writing of
// a table block into the report.
#include "table.h"

#include <bit>
#include <cstring>

#include "report.h"

// Columns past the first kMaxColumns are dropped; longest_ adds each kept column's widest field
// plus its comma or line end: 12 for an int, Size + 3 for a text with its apostrophes, so an int
// and a char(5) column add 20.
Table::Table(std::string name, std::vector<Column*> columns)
    : name_(std::move(name)) {
  if (name_.size() > kMaxNameBytes) name_.resize(kMaxNameBytes);
  for (Column* column : columns) {
    if (columns_.size() == kMaxColumns) break;
    // The cut changes the Column itself, so every other holder of the pointer sees the shorter
    // name.
    if (column->Name.size() > kMaxNameBytes) column->Name.resize(kMaxNameBytes);
    columns_.push_back(column);
    longest_ += column->Size == 0 ? 12 : column->Size + 3;
  }
}

Table::~Table() = default;

void Table::AddRow(Row row) {
  // The first row of another length switches to explicit starts: after 3 rows of 2 cells the loop
  // pushes 0, 2, 4, 6, and a 1-cell row then pushes 7.
  if (row_start_.empty() && row.size() != columns_.size()) {
    // The first row of another length: from now on each row's start is kept.
    row_start_.reserve(static_cast<std::size_t>(rows_) + 2);
    for (std::int64_t r = 0; r <= rows_; ++r)
      row_start_.push_back(static_cast<std::size_t>(r) * columns_.size());
  }
  // memcpy is skipped for an empty row, whose data may be null; Keep(0) then keeps nothing.
  if (!row.empty()) std::memcpy(cells_.Room(row.size()), row.data(), row.size_bytes());
  cells_.Keep(row.size());
  if (!row_start_.empty()) row_start_.push_back(cells_.size());
  ++rows_;
  lines_ = {};
}

// Grows to exactly cells, copying the size_ live cells and freeing the old block by its own byte
// count.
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
    if (columns_[i]->Name == a->Name) return static_cast<int>(i);
  return -1;
}

// Writes value in decimal at out and returns the end: at most 11 bytes.
static char* WriteInt(char* out, std::int32_t value) {
  static constexpr char kPairs[] =
      "00010203040506070809101112131415161718192021222324252627282930313233343536"
      "37383940414243444546474849505152535455565758596061626364656667686970717273"
      "7475767778798081828384858687888990919293949596979899";
  std::uint32_t magnitude = static_cast<std::uint32_t>(value);
  if (value < 0) {
    *out++ = '-';
    // Negating in unsigned arithmetic covers the lowest int: -2147483648 gives 2147483648, ten
    // digits, eleven bytes with the sign.
    magnitude = 0u - magnitude;
  }
  // The end is known from the length first, so digits are filled backward from it, two per
  // division by 100.
  char* end = out + DecimalLength(magnitude);
  char* next = end;
  while (magnitude >= 100) {
    next -= 2;
    std::memcpy(next, kPairs + 2 * (magnitude % 100), 2);
    magnitude /= 100;
  }
  // For 12345 the loop writes 45 then 23, leaving 1, which fills the first byte.
  if (magnitude >= 10) {
    std::memcpy(next - 2, kPairs + 2 * magnitude, 2);
  } else {
    next[-1] = static_cast<char>('0' + magnitude);
  }
  return end;
}

static std::string_view UpToNul(std::string_view text) {
  return text.substr(0, text.find('\0'));
}

std::string Table::HeaderLine() const {
  std::string line(UpToNul(name_));
  line += " (";
  for (std::size_t i = 0; i < columns_.size(); ++i) {
    if (i > 0) line += ", ";
    line += UpToNul(columns_[i]->Name);
    int size = columns_[i]->Size;
    line += size == 0 ? " int" : " char(" + std::to_string(size) + ")";
  }
  line += ")\n";
  return line;
}

void Table::WriteHeader(Report& out) const { out.put(HeaderLine()); }

char* WriteValue(char* out, Cell cell, int size) {
  if (size == 0) return WriteInt(out, cell.IntValue());
  std::string_view text = cell.Text();
  std::size_t length = text.size() < static_cast<std::size_t>(size)
                           ? text.size()
                           : static_cast<std::size_t>(size);
  *out++ = '\'';
  if (length > 0) std::memcpy(out, text.data(), length);
  out += length;
  *out++ = '\'';
  return out;
}

std::size_t Table::RowLength(Row row) const {
  if (row.empty()) return 0;
  std::size_t bytes = row.size();  // the commas and the line end
  for (std::size_t k = 0; k < row.size(); ++k) bytes += ValueLength(row[k], columns_[k]->Size);
  return bytes;
}

std::uint64_t Table::WrittenLength() const {
  std::uint64_t bytes = HeaderLine().size();
  // Kept lines lack the last line end, hence the added byte.
  if (!lines_.empty()) return bytes + lines_.size() + 1;
  for (std::int64_t r = 0; r < rows_; ++r) bytes += RowLength(RowAt(r));
  return bytes;
}

void Table::WriteRow(Report& out, Row row) const {
  // An empty row writes nothing, not even a line end, matching RowLength's 0.
  if (row.empty()) return;
  // longest_ bytes are room for the widest line the columns can produce; commit then keeps only up
  // to next.
  char* next = out.reserve(longest_);
  for (std::size_t k = 0; k < row.size(); ++k) {
    if (k > 0) *next++ = ',';
    next = WriteValue(next, row[k], columns_[k]->Size);
  }
  *next++ = '\n';
  out.commit(next);
}

void Table::Write(Report& out) const {
  WriteHeader(out);
  if (!lines_.empty()) {
    out.put(lines_);
    out.put('\n');
    return;
  }
  for (std::int64_t r = 0; r < rows_; ++r) WriteRow(out, RowAt(r));
}
