// The message texts, as README.md and docs/natjoin.1 list them. A quoted
// name may hold any byte but LF, apostrophes included.
#include "messages.h"

#include <regex>
#include <string>
#include <vector>

namespace reference {
namespace {

struct Pattern {
  std::regex text;
  bool warning;
  Refusal refusal;
  Warning warned;
};

const std::vector<Pattern>& Patterns() {
  static const std::string q = "'[\\s\\S]*'";  // a quoted name
  static const std::vector<Pattern> patterns = [] {
    struct Row {
      std::string text;
      bool warning;
      Refusal refusal;
      Warning warned;
    };
    const Row rows[] = {
        {"\\d+ values? for table " + q + " with \\d+ columns?", false,
         Refusal::kTooManyValues, {}},
        {"integer out of range in column " + q + " of table " + q, false,
         Refusal::kIntOutOfRange, {}},
        {"table " + q + " declares column " + q + " both as int and as char", false,
         Refusal::kDeclaresTwice, {}},
        {"too few values for table " + q +
             " with \\d+ columns?; a table that is joined needs a value in every column",
         false, Refusal::kTooFewValues, {}},
        {"column " + q + " is (int|char) in table " + q + " but (int|char) in table " + q +
             " \\(line \\d+\\)",
         false, Refusal::kKindClash, {}},
        {"joining table " + q + " gives \\d+ columns, more than the 50 a table can hold",
         false, Refusal::kTooManyColumns, {}},
        {"table " + q + " has more than 50 columns; the columns after the 50th are dropped",
         true, {}, Warning::kColumnsDropped},
        {"table " + q + " has more than 10000 rows; the rows after the 10000th are dropped",
         true, {}, Warning::kRowsDropped},
        {"columns of table " + q +
             " are not in ascending name order or repeat a name;"
             " shared columns may not be matched",
         true, {}, Warning::kColumnOrder},
        {"the file ends in a header line without a line end; it is not read as a table",
         true, {}, Warning::kHeaderAtEnd},
        {"table " + q + " has a column without a space between name and type;"
                        " its name is empty",
         true, {}, Warning::kNamelessColumn},
    };
    std::vector<Pattern> made;
    for (const Row& row : rows)
      made.push_back({std::regex(row.text), row.warning, row.refusal, row.warned});
    return made;
  }();
  return patterns;
}

bool Skip(std::string_view& text, std::string_view prefix) {
  if (text.substr(0, prefix.size()) != prefix) return false;
  text.remove_prefix(prefix.size());
  return true;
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

  const std::string rest(text);
  for (const Pattern& pattern : Patterns())
    if (pattern.warning == warning && std::regex_match(rest, pattern.text))
      return Message{warning, pattern.refusal, pattern.warned, line};
  return std::nullopt;
}

}  // namespace reference
