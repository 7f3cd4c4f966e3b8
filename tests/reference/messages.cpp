// The message texts, as README.md and docs/natjoin.1 list them. A quoted
// name may hold any byte but LF, apostrophes included.
#include "messages.h"

#include <string>

namespace reference {
namespace {

// A message's shape: literal bytes, with {name} for a quoted name, {n} for
// a decimal number, {i} for one that may have a '-' before it, {kind}
// for "int" or "char", and, last, {any} for any rest.
struct Pattern {
  // The message's shape, as Matches reads it.
  std::string_view text;
  // Whether the line carries "warning: "; a line is tried first against patterns of its own sort.
  bool warning;
  // refusal is set on error patterns and warned on warning patterns; the other stays
  // value-initialized by the empty braces.
  Refusal refusal;
  Warning warned;
};

// Classify takes the first pattern that fits, so a text that fits two keeps the earlier one's
// kind.
constexpr Pattern kPatterns[] = {
    {"{n} value{s} for table {name} with {n} column{s}, declared at line {n}{any}",
     false,
     Refusal::kTooManyValues,
     {}},
    {"integer out of range in column {name} of table {name}: {name} is not within -2147483648 "
     "to 2147483647",
     false,
     Refusal::kIntOutOfRange,
     {}},
    {"table {name} declares column {name} both as int and as char",
     false,
     Refusal::kDeclaresTwice,
     {}},
    {"too few values for table {name} with {n} column{s}, declared at line {n}; a table that "
     "is joined needs a value in every column",
     false,
     Refusal::kTooFewValues,
     {}},
    {"column {name} is {kind} in table {name} but {kind} in table {name} (line {n})",
     false,
     Refusal::kKindClash,
     {}},
    {"joining table {name} gives {n} columns, more than the 50 a table can hold",
     false,
     Refusal::kTooManyColumns,
     {}},
    {"table {name} has more than 50 columns; the columns after the 50th are dropped",
     true,
     {},
     Warning::kColumnsDropped},
    {"table {name} has more than 10000 rows; the rows after the 10000th are dropped (--max-rows "
     "sets the limit)",
     true,
     {},
     Warning::kRowsDropped},
    {"columns of table {name} are not in ascending name order or repeat a name ({any}",
     true,
     {},
     Warning::kColumnOrder},
    {"table name {name} is longer than 30 bytes; it is cut to {name}",
     true,
     {},
     Warning::kLongName},
    {"column name {name} of table {name} is longer than 30 bytes; it is cut to {name}{any}",
     true,
     {},
     Warning::kLongName},
    {"the column {name} of table {name} holds {any}", true, {}, Warning::kOtherWhiteSpace},
    {"column {name} of table {name} has a comma inside the parentheses of its type {any}",
     true,
     {},
     Warning::kCommaInType},
    {"table {name} has a line of white space only among its rows; it is read as a data line, "
     "not as the empty line that ends the table",
     true,
     {},
     Warning::kBlankLines},
    {"table {name}: {n} lines hold white space only among its rows (lines {any}",
     true,
     {},
     Warning::kBlankLines},
    {"column {name} of table {name}: {n} values are not whole numbers (lines {any}",
     true,
     {},
     Warning::kNotWhole},
    {"column {name} of table {name}: {n} values have no pair of apostrophes (lines {any}",
     true,
     {},
     Warning::kUnquoted},
    {"column {name} of table {name}: {n} values are longer than its width, {n} (lines {any}",
     true,
     {},
     Warning::kTooLong},
    {"the file ends in a header line without a line end; it is not read as a table",
     true,
     {},
     Warning::kHeaderAtEnd},
    {"table {name} has a column without a space between name and type; its name is empty",
     true,
     {},
     Warning::kNamelessColumn},
    {"column {name} of table {name} is read as int: its type {name} holds a 't'{any}",
     true,
     {},
     Warning::kIntType},
    {"column {name} of table {name} is read as int: its type {name} has no width{any}",
     true,
     {},
     Warning::kIntType},
    {"column {name} of table {name} holds {name}, which is not a whole number; it is read as "
     "{i}",
     true,
     {},
     Warning::kNotWhole},
    {"column {name} of table {name} holds a value without a pair of apostrophes; it is read "
     "as the empty text",
     true,
     {},
     Warning::kUnquoted},
    {"column {name} of table {name} holds a value longer than its width, {n}; it is written "
     "cut to {n} bytes",
     true,
     {},
     Warning::kTooLong},
    {"line 2 is not empty: it is read as a header line, which usually means that the first "
     "line, the title, is missing",
     true,
     {},
     Warning::kSecondLine},
    {"the header line has neither '(' nor ')': its table has no name and no columns",
     true,
     {},
     Warning::kHeaderShape},
    {"the header line has no '(': its table's name is empty and its columns are read from the "
     "start of the line",
     true,
     {},
     Warning::kHeaderShape},
    {"the header line has no ')' after its '(': its table has no columns",
     true,
     {},
     Warning::kHeaderShape},
    {"table {name} has no columns, so the lines that follow its header line are not read as "
     "its rows",
     true,
     {},
     Warning::kNoColumns},
    {"tables {name} and {name} share no column, so every row of one is paired with every row "
     "of the other, while {name} in table {name} and {name} in table {name} differ only in "
     "{any}",
     true,
     {},
     Warning::kNameNearMiss},
    {"table {name} shares no column with the tables before it, so each of its rows is paired "
     "with every row of their join, while {name} in table {name} and {name} in table {name} "
     "differ only in {any}",
     true,
     {},
     Warning::kNameNearMiss},
    {"the result has no row: joining table {name} gives none, while some key values agree once "
     "letter case and surrounding spaces are ignored: {any}",
     true,
     {},
     Warning::kValueNearMiss},
};

// Removes prefix from text only when text starts with it; otherwise text is left as it was. Used
// on both the text and the pattern.
bool Skip(std::string_view& text, std::string_view prefix) {
  if (text.substr(0, prefix.size()) != prefix) return false;
  text.remove_prefix(prefix.size());
  return true;
}

// Walks the pattern from the front: each placeholder consumes its run of text, any other byte must
// equal the next text byte, and the text must be used up when the pattern is.
bool Matches(std::string_view text, std::string_view pattern) {
  while (!pattern.empty()) {
    // {any} is recognized only as the whole rest of the pattern; there it accepts whatever text
    // remains.
    if (pattern == "{any}") return true;
    // A name may contain apostrophes, so the rest is tried after every later apostrophe. For
    // "'it's' x" against "{name} x", the apostrophe after "it" leaves "s' x", which fails, and the
    // next leaves " x", which matches.
    if (Skip(pattern, "{name}")) {
      // Any closing apostrophe may end the name: try each.
      if (!Skip(text, "'")) return false;
      for (std::size_t at = text.find('\''); at != std::string_view::npos;
           at = text.find('\'', at + 1))
        if (Matches(text.substr(at + 1), pattern)) return true;
      return false;
    }
    // Takes all leading digits, at least one, without trying shorter runs.
    if (Skip(pattern, "{n}")) {
      std::size_t digits = 0;
      while (digits < text.size() && text[digits] >= '0' && text[digits] <= '9') ++digits;
      if (digits == 0) return false;
      text.remove_prefix(digits);
    } else if (Skip(pattern, "{i}")) {
      Skip(text, "-");
      if (text.empty() || text[0] < '0' || text[0] > '9') return false;
      while (!text.empty() && text[0] >= '0' && text[0] <= '9') text.remove_prefix(1);
    } else if (Skip(pattern, "{s}")) {
      Skip(text, "s");
    } else if (Skip(pattern, "{kind}")) {
      // Tries "int", then "char".
      if (!Skip(text, "int") && !Skip(text, "char")) return false;
    } else {
      if (text.empty() || text[0] != pattern[0]) return false;
      text.remove_prefix(1);
      pattern.remove_prefix(1);
    }
  }
  // After the pattern is used up, leftover text means no match.
  return text.empty();
}

}  // namespace

std::optional<Message> Classify(std::string_view text, std::string_view path) {
  if (!Skip(text, "natjoin: ")) return std::nullopt;
  const bool warning = Skip(text, "warning: ");
  if (!Skip(text, path) || !Skip(text, ":")) return std::nullopt;
  if (!warning && text == " no table found") return Message{false, Refusal::kNoTable, {}, 0};

  long line = 0;
  std::size_t digits = 0;
  while (digits < text.size() && digits < 12 && text[digits] >= '0' && text[digits] <= '9')
    line = line * 10 + (text[digits++] - '0');
  text.remove_prefix(digits);
  if (digits == 0 || line == 0 || !Skip(text, ": ")) return std::nullopt;

  // Patterns of the line's own sort come first, so a warning line never matches an error text.
  for (const Pattern& pattern : kPatterns)
    if (pattern.warning == warning && Matches(text, pattern.text))
      return Message{warning, pattern.refusal, pattern.warned, line};
  // An error that --strict made of a warning has the warning's text.
  if (!warning)
    for (const Pattern& pattern : kPatterns)
      if (pattern.warning && Matches(text, pattern.text))
        return Message{false, {}, pattern.warned, line, true};
  // Nothing fits, and check_fixture then fails on the line.
  return std::nullopt;
}

}  // namespace reference
