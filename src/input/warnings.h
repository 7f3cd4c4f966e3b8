// What an input that natjoin reads holds that its writer most likely did
// not mean: what the reader drops, and what it reads otherwise than it is
// written. Each warning is given once for what it is about (a column and a
// kind of value, a table, the file), at the line where it is first seen.
#pragma once

#include <string>
#include <string_view>
#include <vector>

#include "input_warning.h"
#include "reader.h"

// The warnings that a read input draws, in input order (by line; those of
// one line in a fixed order). The order of a table's columns is checked
// only when the input holds more than one table, since only a join relies
// on it.
std::vector<InputWarning> FindWarnings(const Input& input);

// Whether a column type, lower-cased and without its spaces, ends in "int"
// or "integer", with or without a width "(N)" after it: a type that names
// an integer type.
bool NamesIntType(std::string_view type);

// Whether a column type, lower-cased and without its spaces, names a text
// type without a width: "text", "varchar", "string", "char", and the like.
bool NamesTextType(std::string_view type);
