// The warnings of a run, found in what the reader noted about each table.
#include "warnings.h"

#include <algorithm>
#include <cstdint>

#include "column_list_warnings.h"
#include "error.h"
#include "string_helpers.h"
#include "written_values.h"

namespace {

constexpr std::size_t kWidestChar = 100;  // the widest a char column may be

// type less the spaces at either end.
std::string_view Trimmed(std::string_view type) {
  // An all-space type gives the empty view. Otherwise the view runs from the first non-space to
  // the last, so "  int(5) " gives "int(5)".
  const std::size_t first = type.find_first_not_of(' ');
  if (first == std::string_view::npos) return {};
  return type.substr(first, type.find_last_not_of(' ') - first + 1);
}

// Whether the lines after table i's header line belong to the table before
// it: that table has no columns, so the line right after its header line
// was taken as the next header line.
bool FollowsColumnless(const Input& input, std::size_t i) {
  // i > 0 keeps i - 1 in range. Header lines one apart mean that no line, not even an empty one,
  // stood between the two tables.
  return i > 0 && input.tables[i - 1]->ColumnCount() == 0 &&
         input.sources[i - 1].header_line + 1 == input.sources[i].header_line;
}

// Whether the line after table i's header line is a non-empty one.
bool LineFollows(const Input& input, std::size_t i) {
  // The next line counts as non-empty only when it was read as the next table's header line or as
  // the unread last line; only line numbers are compared.
  const long next = input.sources[i].header_line + 1;
  return (i + 1 < input.tables.size() && input.sources[i + 1].header_line == next) ||
         input.unread_header_line == next;
}

// n as an English ordinal: 1st, 2nd, 3rd, 4th, 11th, 21st, 10000th.
std::string Ordinal(std::int64_t n) {
  // teen catches 11 to 19 within each hundred: 11 and 112 take "th" although they end in 1 and 2,
  // while 21 gives "21st".
  const std::int64_t last = n % 10;
  const bool teen = n % 100 / 10 == 1;
  const char* suffix = teen || last == 0 || last > 3 ? "th"
                       : last == 1                   ? "st"
                       : last == 2                   ? "nd"
                                                     : "rd";
  return std::to_string(n) + suffix;
}

// Called only when no_opening or no_closing is set, so the last case is no_closing alone.
const char* HeaderLineShape(const TableSource& source) {
  if (source.no_opening && source.no_closing)
    return "the header line has neither '(' nor ')': its table has no name and no columns";
  if (source.no_opening)
    return "the header line has no '(': its table's name is empty and its columns are"
           " read from the start of the line";
  return "the header line has no ')' after its '(': its table has no columns";
}

// Gathers the warnings of one Input in found_. Find runs HeaderLine and Values for each table,
// then adds the dropped-rows and unread-last-line warnings, sorts everything by line and hands
// found_ over by move.
class Finder {
 public:
  explicit Finder(const Input& input) : input_(input) {}

  std::vector<InputWarning> Find() {
    // For each table, header warnings are added before value warnings and the dropped-rows
    // warning. The stable sort below keeps that order among warnings on one line.
    for (std::size_t i = 0; i < input_.tables.size(); ++i) {
      HeaderLine(i);
      Values(i);
      const TableSource& source = input_.sources[i];
      if (source.first_dropped_row != 0) Add(source.first_dropped_row, RowsDropped(i));
    }
    if (input_.unread_header_line != 0)
      Add(input_.unread_header_line,
          "the file ends in a header line without a line end; it is not read as a table");
    // Stable, so warnings on the same line stay in the order they were added.
    std::stable_sort(found_.begin(), found_.end(),
                     [](const InputWarning& a, const InputWarning& b) { return a.line < b.line; });
    return std::move(found_);
  }

 private:
  void Add(long line, std::string text) { found_.push_back({line, std::move(text)}); }

  // max_rows appears twice: as a count, and as an ordinal through Ordinal, e.g. "the rows after
  // the 500th".
  std::string RowsDropped(std::size_t i) const {
    const auto most = static_cast<std::size_t>(input_.max_rows);
    return "table " + Quoted(input_.tables[i]->name()) + " has more than " + Counted(most, "row") +
           "; the rows after the " + Ordinal(input_.max_rows) +
           " are dropped (--max-rows sets the limit)";
  }

  // What table i's header line declares, and where it stands.
  void HeaderLine(std::size_t i) {
    const Table& table = *input_.tables[i];
    const TableSource& source = input_.sources[i];
    const long line = source.header_line;
    const std::string name = Quoted(table.name());
    // A table's lines that follow a table without columns are covered by
    // that table's warning.
    const bool covered = FollowsColumnless(input_, i);
    if (i == 0 && line == 2)
      Add(line,
          "line 2 is not empty: it is read as a header line, which usually means"
          " that the first line, the title, is missing");
    // Skipped when covered: the warning about the columnless table before this one already
    // accounts for this line.
    if (!covered && (source.no_opening || source.no_closing)) Add(line, HeaderLineShape(source));
    // declared_columns counts the items past kMaxColumns too, which are not kept as columns, so it
    // exceeds kMaxColumns only when some were dropped.
    if (source.declared_columns > kMaxColumns)
      Add(line, "table " + name + " has more than " + std::to_string(kMaxColumns) +
                    " columns; the columns after the " + std::to_string(kMaxColumns) +
                    "th are dropped");
    if (source.empty_name)
      Add(line, "table " + name +
                    " has a column without a space between name and type; its name is empty");
    const std::vector<Column*>& columns = table.Columns();
    // types[k] pairs with columns[k], since both are by kept column. A column is passed over when
    // it is text, when its item had no type, or when the type names an int. Each column that
    // remains is read as int although its type says something else.
    for (std::size_t k = 0; k < columns.size(); ++k) {
      const std::string_view type = source.types[k];
      if (columns[k]->IsText() || type.empty() || NamesIntType(type)) continue;
      Add(line, "column " + Quoted(columns[k]->name) + " of table " + name +
                    " is read as int: its type " + Quoted(Trimmed(type)) +
                    (FindFirst('t', type) != 0 ? " holds a 't'" : " has no width") +
                    (NamesTextType(type) ? CharDeclaration(i, k) : ""));
    }
    // Adds table i's column-list warnings straight into found_, between the column warnings above
    // and the columnless warning below.
    column_lists_.Add(i, &found_);
    // Warns only when a non-empty line was taken as a header line right after this one.
    if (!covered && columns.empty() && LineFollows(input_, i))
      Add(line, "table " + name +
                    " has no columns, so the lines that follow its header line are not"
                    " read as its rows");
  }

  // "; declare it as char(N)", N the longest value of column k of table i
  // as written, within the widths a char column may have.
  std::string CharDeclaration(std::size_t i, std::size_t k) const {
    // Clamped into the widths a char column may have: a longest value of 0 bytes suggests char(1),
    // and one of 250 bytes suggests char(100).
    const std::size_t width = std::clamp<std::size_t>(LongestWritten(input_, i, k), 1, kWidestChar);
    return "; declare it as char(" + std::to_string(width) + ")";
  }

  // The values of table i read otherwise than written, column by column.
  void Values(std::size_t i) {
    const Table& table = *input_.tables[i];
    const TableSource& source = input_.sources[i];
    // doubts stays empty until the table's first doubt and is then sized to its column count, so k
    // stays within Columns().
    for (std::size_t k = 0; k < source.doubts.size(); ++k) {
      const ValueDoubts& doubts = source.doubts[k];
      const Column& column = *table.Columns()[k];
      const std::string of = "column " + Quoted(column.name) + " of table " + Quoted(table.name());
      const std::string width = std::to_string(column.size);
      // A single field is quoted with the int it is read as. Several are only counted, since
      // not_whole_field keeps the first alone.
      if (doubts.not_whole.count == 1) {
        Add(doubts.not_whole.first(), of + " holds " + Quoted(doubts.not_whole_field) +
                                          ", which is not a whole number; it is read as " +
                                          std::to_string(LeadingInt(doubts.not_whole_field)));
      } else if (doubts.not_whole.count > 1) {
        Add(doubts.not_whole.first(),
            of + ": " + SeenAt(doubts.not_whole, "values are", "not whole numbers") +
                "; each is read as its leading digits");
      }
      if (doubts.unquoted.count == 1)
        Add(doubts.unquoted.first(),
            of + " holds a value without a pair of apostrophes; it is read as the empty text");
      else if (doubts.unquoted.count > 1)
        Add(doubts.unquoted.first(),
            of + ": " + SeenAt(doubts.unquoted, "values have", "no pair of apostrophes") +
                "; each is read as the empty text");
      if (doubts.too_long.count == 1)
        Add(doubts.too_long.first(), of + " holds a value longer than its width, " + width +
                                         "; it is written cut to " + width + " bytes");
      else if (doubts.too_long.count > 1)
        Add(doubts.too_long.first(),
            of + ": " + SeenAt(doubts.too_long, "values are", "longer than its width, " + width) +
                "; each is written cut to " + width + " bytes");
    }
    // Blank lines are noted in column 0's doubts only, so a table with no doubts has none to
    // report.
    if (source.doubts.empty()) return;
    const Sightings& blank = source.doubts[0].blank_lines;
    if (blank.count == 1)
      Add(blank.first(), "table " + Quoted(table.name()) +
                             " has a line of white space only among its rows; it is read as a"
                             " data line, not as the empty line that ends the table");
    else if (blank.count > 1)
      Add(blank.first(),
          "table " + Quoted(table.name()) + ": " +
              SeenAt(blank, "lines hold", "white space only among its rows") +
              "; each is read as a data line, not as the empty line that ends the table");
  }

  // "4 values are not whole numbers (lines 5, 9, 12, 40)": the count, what
  // is seen, and where.
  static std::string SeenAt(const Sightings& seen, const std::string& verb,
                            const std::string& what) {
    // At most kKept line numbers are listed while seen.count covers every sighting, so with six
    // sightings four lines are listed and FirstFew is also given 6.
    std::vector<std::string> lines;
    for (std::size_t k = 0; k < seen.count && k < Sightings::kKept; ++k)
      lines.push_back(std::to_string(seen.lines[k]));
    return std::to_string(seen.count) + " " + verb + " " + what + " (lines " +
           FirstFew(lines, seen.count) + ")";
  }

  // The int that a field not as written is read as.
  static std::int32_t LeadingInt(std::string_view field) {
    // value starts at 0, and ParseInt's result is not looked at.
    std::int32_t value = 0;
    ParseInt(field, &value);
    return value;
  }

  const Input& input_;
  ColumnListWarnings column_lists_{input_};
  std::vector<InputWarning> found_;
};

}  // namespace

std::vector<InputWarning> FindWarnings(const Input& input) { return Finder(input).Find(); }

// Spaces are dropped and ASCII capitals lowered before an exact match against the list, so "
// Character Varying " becomes "charactervarying" and matches.
bool NamesTextType(std::string_view type) {
  static constexpr std::string_view kTextTypes[] = {
      "text",     "tinytext", "mediumtext", "longtext", "varchar",          "varchar2",
      "nvarchar", "string",   "char",       "nchar",    "charactervarying", "character",
      "clob",     "char()",   "varchar()"};
  std::string name;
  for (char c : type)
    if (c != ' ') name += c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c;
  return std::find(std::begin(kTextTypes), std::end(kTextTypes), name) != std::end(kTextTypes);
}

// Lowered and stripped of spaces as in NamesTextType. Then a trailing "(digits)" is cut: "BIG INT
// (11)" becomes "bigint(11)" and then "bigint".
bool NamesIntType(std::string_view type) {
  std::string name;
  for (char c : type)
    if (c != ' ') name += c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c;
  // A width: "(", digits, ")" at the end.
  const std::size_t open = name.rfind('(');
  // open + 2 < size asks for at least one digit, so "int()" keeps its parentheses, ends in ')' and
  // is not an int type.
  if (!name.empty() && name.back() == ')' && open != std::string::npos && open + 2 < name.size() &&
      name.find_first_not_of("0123456789", open + 1) == name.size() - 1)
    name.resize(open);
  const std::string_view rest(name);
  // "integer" does not end in "int", so it needs its own test. Both tests accept any prefix, as in
  // "smallint".
  return rest.ends_with("int") || rest.ends_with("integer");
}
