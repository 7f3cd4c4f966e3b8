// A second, independent natjoin: the whole run on input bytes in memory,
// written as plainly as the steps go, with copies where they copy and a
// nested-loop join with a name lookup for every cell. It is slow on purpose
// and shares nothing with the program, so that a fault in one shows up as a
// difference from the other. A refusal and each warning come with the whole
// text of their message, made here from what the input holds.
#pragma once

#include <string>
#include <string_view>
#include <vector>

namespace reference {

// Why an input is refused.
enum class Refusal {
  kTooManyValues,   // a data line with more values than its column list has items
  kIntOutOfRange,   // an int value outside the 32-bit signed range
  kNoTable,         // the input holds no table
  kDeclaresTwice,   // a table declares one name both as int and as char
  kTooFewValues,    // a row of a joined table lacks a value
  kKindClash,       // a name that both joined tables hold is int in one, char in the other
  kTooManyColumns,  // a join of more than 50 columns in which some pair of rows matches
};

// What a successful run warns about.
enum class Warning {
  kColumnsDropped,   // a column list of more than 50 items
  kRowsDropped,      // more than 10000 data lines in a table block
  kColumnOrder,      // columns out of ascending order or a name repeated
  kHeaderAtEnd,      // the last line, without a line end, where a header was due
  kNamelessColumn,   // a column-list item without a space
  kIntType,          // a column read as int whose type names no integer type
  kNotWhole,         // an int field that is not a whole number as written
  kUnquoted,         // a char field without a pair of apostrophes
  kTooLong,          // a text longer than its column's width
  kSecondLine,       // a line 2 that is not empty, read as a header line
  kHeaderShape,      // a header line without '(' or without ')' after it
  kNoColumns,        // a table without columns that lines follow
  kOtherWhiteSpace,  // a kept item whose name part holds white space other than a space
  kLongName,         // a table name, or a kept column's name, of more than 30 bytes
  kCommaInType,      // a kept item with a '(' whose ')' follows a comma later in the list
  kBlankLines,       // data lines of white space only in a table block
  kNameNearMiss,     // a join step that shares no column, with names alike but for case or spaces
  kValueNearMiss,  // the step that empties the result, with key texts alike but for case or spaces
};

// A warning: its kind, the 1-based input line it names, and its text after
// the location ("column 'a' of table 'R' holds ...").
struct Warned {
  Warning kind;
  long line;
  std::string text;
};

// What the report holds: everything, the result's table block alone, or
// the result alone as CSV.
enum class Form { kFull, kResultOnly, kCsv };

// The outcome of one run: either the report's bytes, the result's row
// count and the warnings in the order of the input (by line; those of one
// line in a fixed order), or a refusal with the line it names (0 for
// kNoTable), its text after the location, and the warnings of the lines
// up to it (all of them for kNoTable), which are shown before it.
struct Outcome {
  bool refused = false;
  std::string report;
  long long rows = 0;
  // The rows of the join up to each table, the first table's own first.
  std::vector<long long> step_rows;
  std::vector<Warned> warnings;
  Refusal refusal = Refusal::kNoTable;
  long line = 0;
  std::string error;
};

// Runs the whole job on the bytes of an input file, writing the report in
// the given form.
Outcome Run(std::string_view input, Form form = Form::kFull);

// What --count prints for an outcome that is not refused:
// "ROWS rows, BYTES bytes" and a line end.
std::string CountLine(const Outcome& outcome);

// The lines, without their line ends, that a run on the input named path
// prints on standard error: each warning ("natjoin: warning: PATH:LINE:
// text"), which under strict are errors ("natjoin: PATH:LINE: text"), then
// the refusal if any; under strict a refusal comes without the warnings.
std::vector<std::string> Messages(const Outcome& outcome, std::string_view path, bool strict);

// Short names of the kinds, for messages: "too many values", ...
const char* Describe(Refusal kind);
const char* Describe(Warning kind);

}  // namespace reference
