// The result as CSV (RFC 4180 with LF line ends): a header row of the
// column names, then one row per result row. An int is written as the
// report writes it; a text as the report writes it, cut to its column's
// width, but without the apostrophes, and between double quotes (each
// double quote in it doubled) only when it holds a comma, a double quote,
// CR or LF, or when it is empty and alone on its row, which would
// otherwise read as no row at all.
#pragma once

#include <cstddef>
#include <string_view>

#include "table.h"

class Report;

class CsvWriter {
 public:
  // Rows of `columns`' columns; columns must outlive the writer.
  explicit CsvWriter(const Table& columns) : columns_(columns) {}

  // Writes the header row: the column names, each cut at its first NUL.
  void WriteHeader(Report& out) const;
  // Writes one row, one field per cell of row; nothing for a row without
  // cells. REQUIRES: row holds at most the table's column count of cells.
  void WriteRow(Report& out, Row row) const;
  // The number of bytes that WriteRow writes for row.
  std::size_t RowLength(Row row) const;
  // The number of bytes that WriteHeader writes.
  std::size_t HeaderLength() const;

  // The number of bytes that the field of cell takes in a column of the
  // given size (0 for an int, else the width a text is cut to), without
  // its comma or line end; alone: the only field of its row.
  static std::size_t CellLength(Cell cell, int size, bool alone);

  // Whether a field holding text is quoted, other than the empty field alone
  // on its row.
  static bool NeedsQuotes(std::string_view text);

  // The most bytes that WriteField may change at out for a column of that
  // size.
  static constexpr std::size_t FieldBound(int size) {
    return size == 0 ? 11 : 2 * static_cast<std::size_t>(size) + 2;
  }
  // Writes the field of cell in a column of the given size at out, its int
  // as WriteValue writes it (WritePlainValue unless eight_digits), and
  // returns its end; alone: the only field of its row. Bytes past the end
  // but within FieldBound(size) may change.
  static char* WriteField(char* out, Cell cell, int size, bool alone, bool eight_digits);

 private:
  const Table& columns_;
};
