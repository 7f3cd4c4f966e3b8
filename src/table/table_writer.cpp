// The writer of a table block into the buffered output.
#include "table_writer.h"

#include <cassert>
#include <cstdint>

void WriteTableHeader(Report& out, const Table& table) { out.put(table.HeaderLine()); }

// The row's line is reserved whole: the table's longest line counts each
// value's bound (WriteValue's, the bytes it may change past the value's end
// included) and a comma or the line end after it.
template <char* (*kWriteValue)(char*, Cell, int)>
void WriteTableRowBy(Report& out, const Table& table, Row row) {
  const std::vector<Column*>& columns = table.Columns();
  assert(row.size() <= columns.size());
  if (row.empty()) return;
  char* next = out.reserve(table.LongestLine());
  for (std::size_t k = 0; k < row.size(); ++k) {
    if (k > 0) *next++ = ',';
    next = kWriteValue(next, row[k], columns[k]->size);
  }
  *next++ = '\n';
  out.commit(next);
}

template void WriteTableRowBy<WriteValue>(Report& out, const Table& table, Row row);
template void WriteTableRowBy<WritePlainValue>(Report& out, const Table& table, Row row);

// Every row of table, by WriteTableRowBy.
template <char* (*kWriteValue)(char*, Cell, int)>
static void WriteTableRowsBy(Report& out, const Table& table) {
  const std::int64_t rows = table.RowCount();
  for (std::int64_t r = 0; r < rows; ++r) WriteTableRowBy<kWriteValue>(out, table, table.RowAt(r));
}

void WriteTable(Report& out, const Table& table) {
  WriteTableHeader(out, table);
  // Speed path (kLinesAsWritten), the copy of the kept lines. Holds: they
  // are what WriteTableRow writes for the rows (checked as they are kept)
  // and the rows have not changed since (AddRow and KeepRows forget them).
  // Faster: one copy of the block in place of a value written per cell.
  // Gain, against writing the rows, by callgrind: 2.2 million instructions
  // to write 10,000 rows of two ints and a text, next to none to copy them.
  const std::string_view lines = table.KeptLines();
  const bool copy = !lines.empty() && out.paths().On(SpeedPath::kLinesAsWritten);
  if (!lines.empty()) CountPath(SpeedPath::kLinesAsWritten, copy);
  if (copy) {
    out.put(lines);
    out.put('\n');
    return;
  }
  const bool eight_digits = out.paths().On(SpeedPath::kEightDigits);
  CountPath(SpeedPath::kEightDigits, eight_digits);
  if (eight_digits)
    WriteTableRowsBy<WriteValue>(out, table);
  else
    WriteTableRowsBy<WritePlainValue>(out, table);
}
