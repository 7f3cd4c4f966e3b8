// The rewriting of a hand-written input as it was most likely meant: each
// table's columns in ascending name order with its values moved along,
// type words from SQL and spreadsheets declared as int or char(N), texts
// between apostrophes and char columns as wide as their longest value.
// What it cannot decide it leaves to the user, and writes nothing.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

// The fixed input and what was changed, each "PATH:LINE: table 'T': ...".
struct FixedInput {
  std::string text;
  std::vector<std::string> changes;
};

// Fixes the input bytes read from path (named so in messages). The fixed
// input holds as many lines as the input, each line where it was, and
// everything not changed as it was: the title, the empty lines, every
// value that needs no apostrophes. It is read by natjoin with no warning,
// under the given most rows per table. Throws WarningsRefused (see
// driver.h), one "PATH:LINE: ..." line for each case that the user must
// decide: a name declared twice in a table, a data line with more values
// than columns (or, in a table whose columns move, fewer), a value with a
// comma between apostrophes, a text longer than 100 bytes, and every
// warning or error that the fixed input still draws.
FixedInput FixInput(const std::string& path, std::string_view bytes, std::int64_t max_rows);
