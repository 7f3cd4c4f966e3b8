// The writer of a table block: the header line, then one data line per
// row, written into the buffered output by the speed paths that it takes.
#pragma once

#include "report.h"
#include "speed_paths.h"
#include "table.h"

// Writes table's block: the header line, then one data line per row; the
// kept lines (Table::KeepLines) copied whole where out's paths allow it.
void WriteTable(Report& out, const Table& table);
// Writes table's header line: NAME (a int, b char(5)).
void WriteTableHeader(Report& out, const Table& table);
// Writes one data line of table's columns, one value per cell of row, by
// the speed paths that out takes; nothing for a row without cells.
// REQUIRES: row holds at most table.ColumnCount() cells.
inline void WriteTableRow(Report& out, const Table& table, Row row);

// WriteTableRow, each value written by kWriteValue.
template <char* (*kWriteValue)(char*, Cell, int)>
void WriteTableRowBy(Report& out, const Table& table, Row row);

// Inline, so that a caller's loop over rows pays a test per row for the
// choice and no call beside the row's own.
inline void WriteTableRow(Report& out, const Table& table, Row row) {
  const bool eight_digits = out.paths().On(SpeedPath::kEightDigits);
  CountPath(SpeedPath::kEightDigits, eight_digits);
  if (eight_digits)
    WriteTableRowBy<WriteValue>(out, table, row);
  else
    WriteTableRowBy<WritePlainValue>(out, table, row);
}
