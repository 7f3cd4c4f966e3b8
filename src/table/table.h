// The table model: a table (Table) with its typed columns (Column) and
// its rows of cells (Cell), the limits that apply to them, and what the
// writing of a table block writes (table_writer.h writes it).
//
// A table holds its cells by value. Columns, and the texts that text
// cells point at, are owned by the run that made them (see Arena in arena.h)
// and outlive every table that refers to them.
#pragma once

#include <bit>
#include <cstddef>
#include <cstdint>
#include <span>
#include <stdexcept>
#include <string>
#include <string_view>
#include <vector>

#include "memory.h"

constexpr int kMaxNameBytes = 30;  // most bytes in a table or column name
constexpr int kMaxColumns = 50;    // most columns in one table
constexpr int kMaxRows = 10000;    // most rows that the reader takes into a table by default

// One column. size 0 is an int column; 1 to 100 a char column that shows at
// most size bytes of a value.
class Column {
 public:
  // name unchanged (a table cuts it when the column enters it); size the
  // absolute value of size, lowered to 100 when above 100.
  Column(std::string name, int size);
  Column(const Column&) = default;

  // Whether the column holds texts (a char column) rather than ints.
  bool IsText() const { return size != 0; }

  std::string name;
  int size;
  // The input table that declared the column, by its 0-based position in the
  // input file; -1 when not known. Copies keep it, so that a message about a
  // joined column can name where it came from.
  int origin = -1;
};

// A column list as a header line declares it: "(a int, b char(5))", each
// name cut at its first NUL.
std::string DeclaredColumns(std::span<const Column* const> columns);

// One cell: a single 8-byte word with no type tag; the size of its column
// tells whether it holds an int or a text. The zero cell, Cell(), reads
// as the int 0 and as the empty text. A text is never copied: the cell
// refers to its bytes, which must outlive it and hold no NUL (what follows a
// NUL is never written or compared, so it is not kept).
class Cell {
 public:
  constexpr Cell() = default;
  static Cell FromInt(std::int32_t value) { return Cell(static_cast<std::uint32_t>(value)); }
  // Whether FromText(text) can hold text itself: short enough, and at an
  // address that fits beside its length.
  static bool Fits(std::string_view text) {
    return text.size() <= kLongest &&
           (reinterpret_cast<std::uintptr_t>(text.data()) & ~kAddress) == 0;
  }
  // A cell for text, the zero cell for the empty text. REQUIRES: Fits(text).
  static Cell FromText(std::string_view text) {
    if (text.empty()) return Cell();
    return Cell(reinterpret_cast<std::uintptr_t>(text.data()) |
                static_cast<std::uint64_t>(text.size()) << kLengthShift);
  }
  // A cell for *text, held through the pointer, or the zero cell for null.
  // REQUIRES: the top bit of text's address is clear, as in every address
  // of user memory on the systems natjoin runs on.
  static Cell FromText(const std::string_view* text) {
    if (text == nullptr) return Cell();
    return Cell(reinterpret_cast<std::uintptr_t>(text) | kViewBit);
  }

  // The int. REQUIRES: a cell of an int column or the zero cell.
  std::int32_t IntValue() const {
    return static_cast<std::int32_t>(static_cast<std::uint32_t>(word_));
  }
  // The text, empty for the zero cell. REQUIRES: a cell of a char column or
  // the zero cell.
  std::string_view Text() const {
    if (word_ == 0) return std::string_view();
    if ((word_ & kViewBit) != 0)
      return *reinterpret_cast<const std::string_view*>(word_ & ~kViewBit);
    return std::string_view(reinterpret_cast<const char*>(word_ & kAddress),
                            static_cast<std::size_t>(word_ >> kLengthShift));
  }
  // Whether both hold the same word: the same int, or the very same text.
  friend bool operator==(Cell a, Cell b) { return a.word_ == b.word_; }

 private:
  // A text's word: its address in the low 48 bits and its length above; or
  // the address of a view of it, marked by the top bit.
  static constexpr int kLengthShift = 48;
  static constexpr std::uint64_t kAddress = (std::uint64_t{1} << kLengthShift) - 1;
  static constexpr std::uint64_t kViewBit = std::uint64_t{1} << 63;
  static constexpr std::size_t kLongest = (std::size_t{1} << 15) - 1;

  explicit Cell(std::uint64_t word) : word_(word) {}
  std::uint64_t word_ = 0;
};
static_assert(sizeof(Cell) == 8 && sizeof(std::uintptr_t) == 8);

// A row: cell k belongs to column k. It may hold fewer cells than its table
// has columns, never more.
using Row = std::span<const Cell>;

// Cells one after the other in one block from AllocateBlock, which doubles
// when it is full. Cells past the last can be written in place, then kept.
class CellStore {
 public:
  CellStore() = default;
  CellStore(const CellStore&) = delete;
  CellStore& operator=(const CellStore&) = delete;
  ~CellStore() {
    if (cells_ != nullptr) FreeBlock(cells_, capacity_ * sizeof(Cell));
  }

  const Cell* data() const { return cells_; }
  std::size_t size() const { return size_; }
  // Makes room for `cells` cells in all.
  void Reserve(std::size_t cells);
  // Room for `cells` more cells after the last, to be written and then
  // kept by Keep; the room moves when the store grows.
  Cell* Room(std::size_t cells) {
    if (capacity_ - size_ < cells)
      Reserve(2 * capacity_ > size_ + cells ? 2 * capacity_ : size_ + cells);
    return cells_ + size_;
  }
  // Keeps the first `cells` cells of the room as the last ones.
  // REQUIRES: Room(n) with n >= cells, and the store unchanged since.
  void Keep(std::size_t cells) { size_ += cells; }

 private:
  Cell* cells_ = nullptr;
  std::size_t size_ = 0;
  std::size_t capacity_ = 0;
};

class Table {
 public:
  // Takes the name cut to kMaxNameBytes bytes and the first kMaxColumns columns given,
  // cutting each kept column's own name to kMaxNameBytes bytes. No rows.
  Table(std::string name, const std::vector<Column*>& columns);
  ~Table();
  Table(const Table&) = delete;
  Table& operator=(const Table&) = delete;

  // The column at 0-based column i. Throws std::out_of_range outside.
  Column* ColumnAt(int i) const { return columns_.at(i); }
  int ColumnCount() const { return static_cast<int>(columns_.size()); }
  const std::vector<Column*>& Columns() const { return columns_; }

  // CellOf c of row r. Throws std::out_of_range outside.
  Cell CellAt(std::int64_t r, int c) const { return RowAt(r)[CheckedColumn(r, c)]; }
  // The cells of row r. Throws std::out_of_range outside.
  Row RowAt(std::int64_t r) const {
    std::size_t row = CheckedRow(r);
    if (row_start_.empty()) return Row(cells_.data() + row * columns_.size(), columns_.size());
    return Row(cells_.data() + row_start_[row], row_start_[row + 1] - row_start_[row]);
  }
  std::int64_t RowCount() const { return rows_; }
  // Every row's cells, one row after the other; row r is the r-th stretch
  // of ColumnCount() cells while every row holds that many.
  Row AllCells() const { return Row(cells_.data(), cells_.size()); }
  const std::string& name() const { return name_; }

  // Appends a copy of the row's cells as the last row; checks neither its
  // length nor any limit of rows.
  void AddRow(Row row);
  // Room for `rows` rows of ColumnCount() cells after the last row, to be
  // written in place and then kept by KeepRows; AddRow and Reserve may
  // move it.
  Cell* RowRoom(std::size_t rows) { return cells_.Room(rows * columns_.size()); }
  // Keeps the first `rows` rows written into RowRoom() as the last rows, as
  // AddRow would. REQUIRES: RowRoom(n) with n >= rows, no change since.
  void KeepRows(std::size_t rows) {
    cells_.Keep(rows * columns_.size());
    if (!row_start_.empty())
      for (std::size_t r = rows; r > 0; --r)
        row_start_.push_back(cells_.size() - (r - 1) * columns_.size());
    rows_ += static_cast<std::int64_t>(rows);
    lines_ = {};
  }
  // Makes room for `rows` more rows of `cells` cells each, ahead of AddRow.
  void Reserve(std::size_t rows, std::size_t cells) {
    cells_.Reserve(cells_.size() + rows * cells);
  }
  // Records that lines holds, row after row, the bytes that WriteTableRow writes
  // for the rows, less the last line end; WriteTable then copies them when the
  // report takes the lines as written. AddRow forgets them; empty lines
  // record nothing.
  // REQUIRES: lines outlives every WriteTable of the table.
  void KeepLines(std::string_view lines);
  // What KeepLines recorded, while the rows are unchanged since; else empty.
  std::string_view KeptLines() const { return lines_; }

  // The first column whose name equals a's name byte for byte; -1 if none.
  int ColumnIndex(const Column* a) const;

  // The header line that WriteTableHeader writes, line end included.
  std::string HeaderLine() const;
  // The number of bytes that WriteTableRow writes for row.
  std::size_t RowLength(Row row) const;
  // The number of bytes that WriteTable writes.
  std::uint64_t WrittenLength() const;
  // The longest data line that WriteTableRow can write, line end included.
  std::size_t LongestLine() const { return longest_; }

 private:
  std::size_t CheckedRow(std::int64_t r) const {
    if (r < 0 || r >= rows_) throw std::out_of_range("row index");
    return static_cast<std::size_t>(r);
  }
  std::size_t CheckedColumn(std::int64_t r, int c) const {
    if (c < 0 || static_cast<std::size_t>(c) >= RowAt(r).size())
      throw std::out_of_range("column index");
    return static_cast<std::size_t>(c);
  }
  // The bytes that WriteTableRow writes for every row.
  std::uint64_t RowsLength() const;

  std::string name_;
  std::vector<Column*> columns_;
  // The rows' cells one row after the other. While every row holds one cell
  // per column, row r is the r-th stretch of ColumnCount() cells and
  // row_start_ is empty; after any other row, row r is
  // cells_[row_start_[r], row_start_[r + 1]).
  CellStore cells_;
  std::vector<std::size_t, BlockAllocator<std::size_t>> row_start_;
  std::int64_t rows_ = 0;
  std::size_t longest_ = 1;
  std::string_view lines_;  // what WriteTableRow writes for the rows, when known
};

// Writes the value of cell as a column of the given size writes it, at out,
// and returns its end: at most 11 bytes for size 0, else at most size + 2.
// Bytes past the end but within those bounds may change.
char* WriteValue(char* out, Cell cell, int size);
// The plain twin of WriteValue: the same bytes, an int written one digit
// at a time. Writes no byte past the value's end.
char* WritePlainValue(char* out, Cell cell, int size);

// The number of decimal digits of value.
inline unsigned DecimalLength(std::uint32_t value) {
  static constexpr std::uint32_t kPowers[] = {1,      10,      100,      1000,      10000,
                                              100000, 1000000, 10000000, 100000000, 1000000000};
  // Without a branch: value | 1 has the length of value, and 0 has one
  // digit. 1233 / 4096 is just above log10(2): this is the length or one
  // less.
  const std::uint32_t odd = value | 1;
  const unsigned shorter = (static_cast<unsigned>(std::bit_width(odd)) * 1233) >> 12;
  return shorter + (odd >= kPowers[shorter]);
}

// The magnitude of value, found without a branch on its sign: the data
// alone decides the sign, and a mispredicted branch per value costs more
// than the arithmetic.
inline std::uint32_t Magnitude(std::int32_t value) {
  const auto word = static_cast<std::uint32_t>(value);
  const std::uint32_t negative = word >> 31;
  return (word ^ (0u - negative)) + negative;
}

// The number of bytes that WriteValue writes for cell and size.
inline std::size_t ValueLength(Cell cell, int size) {
  if (size == 0) {
    const std::int32_t value = cell.IntValue();
    return DecimalLength(Magnitude(value)) + (value < 0);
  }
  const std::size_t length = cell.Text().size();
  return (length < static_cast<std::size_t>(size) ? length : static_cast<std::size_t>(size)) + 2;
}

inline Column::Column(std::string name, int size) : name(std::move(name)) {
  long long magnitude = size < 0 ? -static_cast<long long>(size) : size;
  this->size = magnitude > 100 ? 100 : static_cast<int>(magnitude);
}
