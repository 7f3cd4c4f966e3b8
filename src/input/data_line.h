// The data-line parser: one data line of a table block read into a row,
// the plain twin of the runs of lines as written (written_lines.h).
#pragma once

#include <string_view>

#include "reader.h"
#include "table.h"

// Appends to table the row that a data line gives (nothing for an empty
// line), its texts pointing into line; values past the table's columns are
// dropped. Records in source a short row and, for a line that is not as
// written, the values it doubts (see ValueDoubts). Returns whether line holds exactly
// the bytes that WriteTableRow writes for the row, less the line end (false
// for an empty line). Throws Error, as ReadInput does, naming `line_number`,
// for more values than source.declared_columns.
bool ReadDataLine(std::string_view line, Table* table, Input& input, TableSource& source,
                  long line_number);
