// The values of an input table's data lines as its writer wrote them, read
// again from the input's bytes, for messages that suggest a declaration.
#pragma once

#include <cstddef>

#include "reader.h"

// The length of the longest value that column `column` of input table
// `table` holds in its data lines as written: the text between a field's
// first and last apostrophe when it holds two, otherwise the field less
// the spaces at either end. 0 when the table has no row.
// REQUIRES: table < input.tables.size(), column < its column count.
std::size_t LongestWritten(const Input& input, std::size_t table, std::size_t column);
