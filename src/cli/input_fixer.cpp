// Fixing an input block by block, line for line.
#include "input_fixer.h"

#include <algorithm>
#include <numeric>
#include <optional>

#include "driver.h"
#include "error.h"
#include "string_helpers.h"
#include "warnings.h"

namespace {

constexpr std::size_t kWidest = 100;  // the widest char column

// One line of the input: its bytes less the line end, and the line end.
struct Line {
  std::string_view text;
  std::string_view end;  // "\n", "\r\n" or "" for a last line without one
};

std::vector<Line> SplitLines(std::string_view bytes) {
  std::vector<Line> lines;
  while (!bytes.empty()) {
    const std::size_t lf = bytes.find('\n');
    if (lf == std::string_view::npos) {
      lines.push_back({bytes, {}});
      break;
    }
    const std::size_t length = lf > 0 && bytes[lf - 1] == '\r' ? lf - 1 : lf;
    lines.push_back({bytes.substr(0, length), bytes.substr(length, lf + 1 - length)});
    bytes.remove_prefix(lf + 1);
  }
  return lines;
}

std::string_view Trim(std::string_view text) {
  const std::size_t first = text.find_first_not_of(' ');
  if (first == std::string_view::npos) return {};
  return text.substr(first, text.find_last_not_of(' ') - first + 1);
}

std::string Lower(std::string_view text) {
  std::string lower;
  for (char c : text)
    if (c != ' ') lower += c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c;
  return lower;
}

// Whether item, the item after one whose type opens a '(' it does not
// close, is what follows a comma inside that type's parentheses: digits,
// then the ')' ("2)" of "decimal(10,2)").
bool ClosesType(std::string_view item) {
  const std::string_view rest = Trim(item);
  const std::size_t digits = rest.find_first_not_of("0123456789 ");
  return digits != std::string_view::npos && rest[digits] == ')' &&
         rest.find('(') == std::string_view::npos;
}

bool OpensType(std::string_view item) {
  const std::string_view trimmed = Trim(item);
  const std::size_t space = trimmed.find(' ');
  if (space == std::string_view::npos) return false;
  const std::string_view type = trimmed.substr(space);
  return std::count(type.begin(), type.end(), '(') > std::count(type.begin(), type.end(), ')');
}

// The items of a column list, cut at every comma as the reader cuts them,
// less the commas inside a type's parentheses, so that "decimal(10,2)"
// stays one type.
std::vector<std::string_view> Items(std::string_view list) {
  std::vector<std::string_view> items;
  if (list.empty()) return items;
  std::size_t start = 0;
  for (std::size_t comma = 0; (comma = list.find(',', comma)) != std::string_view::npos; ++comma) {
    const std::string_view item = list.substr(start, comma - start);
    if (OpensType(item) &&
        ClosesType(list.substr(comma + 1, list.find(',', comma + 1) - comma - 1)))
      continue;
    items.push_back(item);
    start = comma + 1;
  }
  items.push_back(list.substr(start));
  return items;
}

// The values of a data line, cut at every comma as the reader cuts them.
std::vector<std::string_view> Fields(std::string_view line) {
  std::vector<std::string_view> fields;
  for (std::size_t comma; (comma = line.find(',')) != std::string_view::npos;) {
    fields.push_back(line.substr(0, comma));
    line.remove_prefix(comma + 1);
  }
  fields.push_back(line);
  return fields;
}

// Whether a field holds a pair of apostrophes, whose text the reader takes.
bool HasPair(std::string_view field) { return std::count(field.begin(), field.end(), '\'') >= 2; }

// The text a field gives a char column once fixed: between its first and
// last apostrophe, or the field less its spaces when it has no pair.
std::string_view TextOf(std::string_view field) {
  if (!HasPair(field)) return Trim(field);
  const std::size_t first = field.find('\'');
  return field.substr(first + 1, field.rfind('\'') - first - 1);
}

// Whether a comma of the line stands between apostrophes: a field that
// opens an apostrophe it does not close, then one that closes it.
bool CommaInApostrophes(const std::vector<std::string_view>& fields) {
  for (std::size_t i = 0; i < fields.size(); ++i) {
    const std::string_view open = Trim(fields[i]);
    if (!open.starts_with('\'') || (open.size() > 1 && open.ends_with('\''))) continue;
    for (std::size_t j = i + 1; j < fields.size(); ++j) {
      const std::string_view close = Trim(fields[j]);
      if (close.ends_with('\'') && !close.starts_with('\'')) return true;
    }
  }
  return false;
}

// What a type word names.
enum class Meaning { kInt, kText, kAsWritten };

const char* const kTextWords[] = {"char",   "character", "varchar",    "charactervarying",
                                  "nchar",  "nvarchar",  "varchar2",   "nvarchar2",
                                  "text",   "tinytext",  "mediumtext", "longtext",
                                  "string", "str",       "clob"};

// One column of a header line and how it is declared once fixed.
struct FixColumn {
  std::string_view item;  // less its leading and trailing spaces
  std::string_view name;
  std::string_view type;  // less its spaces at either end
  Meaning meaning = Meaning::kAsWritten;
  std::size_t width = 0;  // the width its type gives, 0 for none
  std::size_t longest = 0;
  std::size_t unquoted = 0;  // values without a pair of apostrophes
  long first_unquoted = 0;
};

void Classify(FixColumn& column) {
  const std::string type = Lower(column.type);
  if (NamesIntType(type)) {
    column.meaning = Meaning::kInt;
    return;
  }
  const std::size_t open = type.find('(');
  const std::string word = type.substr(0, open);
  if (std::find(std::begin(kTextWords), std::end(kTextWords), word) == std::end(kTextWords)) return;
  column.meaning = Meaning::kText;
  if (open == std::string::npos) return;
  std::size_t width = 0;
  for (std::size_t i = open + 1; i < type.size() && type[i] >= '0' && type[i] <= '9'; ++i)
    width = std::min<std::size_t>(width * 10 + static_cast<std::size_t>(type[i] - '0'), 1000);
  column.width = std::min(width, kWidest);
}

// The fixing of one input: blocks in turn, their lines rewritten in place.
class Fixer {
 public:
  Fixer(const std::string& path, std::string_view bytes)
      : path_(path), lines_(SplitLines(bytes)), out_(lines_.size()) {
    for (std::size_t i = 0; i < lines_.size(); ++i) out_[i] = std::string(lines_[i].text);
  }

  FixedInput Fix() {
    std::size_t at = 1;  // line 1 is the title
    for (;;) {
      while (at < lines_.size() && lines_[at].text.empty()) ++at;
      if (at >= lines_.size()) break;
      const std::size_t header = at++;
      const bool columns = Block(header);
      while (columns && at < lines_.size() && !lines_[at].text.empty()) ++at;
      if (columns) Rows(header, at);
    }
    FixedInput fixed;
    for (std::size_t i = 0; i < lines_.size(); ++i)
      fixed.text += out_[i] + std::string(lines_[i].end);
    fixed.changes = std::move(changes_);
    if (!refusals_.empty()) Refuse(std::move(refusals_));
    return fixed;
  }

 private:
  static long LineNumber(std::size_t index) { return static_cast<long>(index) + 1; }
  std::string At(std::size_t index, const std::string& text) const {
    return InputError(path_, LineNumber(index), text).message;
  }
  [[noreturn]] static void Refuse(std::vector<std::string> all) {
    WarningsRefused refused;
    refused.kind = ErrorKind::kInput;
    refused.message = all.front();
    refused.all = std::move(all);
    throw refused;
  }

  // Reads the header line at index into columns_; returns whether its
  // table has columns, and so data lines. A header line that the reader
  // reads otherwise than as NAME(list) is left as it is.
  bool Block(std::size_t index) {
    const std::string_view text = lines_[index].text;
    columns_.clear();
    const std::size_t open = text.find('(');
    const std::size_t close = text.rfind(')');
    if (open == std::string_view::npos || close == std::string_view::npos || close < open)
      return false;
    name_ = WithoutSpaces(text.substr(0, open));
    for (std::string_view item : Items(text.substr(open + 1, close - open - 1))) {
      FixColumn column;
      column.item = Trim(item);
      const std::size_t space = column.item.find(' ');
      column.name = column.item.substr(0, space);
      column.type =
          space == std::string_view::npos ? std::string_view() : Trim(column.item.substr(space));
      Classify(column);
      columns_.push_back(column);
    }
    return !columns_.empty();
  }

  std::string Table() const { return "table " + Quoted(name_); }

  // Fixes the header line at header and the data lines up to end.
  void Rows(std::size_t header, std::size_t end) {
    for (std::size_t i = 0; i < columns_.size(); ++i)
      for (std::size_t j = 0; j < i; ++j)
        if (columns_[i].name == columns_[j].name)
          refusals_.push_back(At(header, Table() + " declares column " + Quoted(columns_[i].name) +
                                             " twice; rename one of them, or remove one with its "
                                             "values"));
    Untyped(header);
    std::vector<std::size_t> order(columns_.size());
    std::iota(order.begin(), order.end(), 0);
    std::stable_sort(order.begin(), order.end(), [&](std::size_t a, std::size_t b) {
      return columns_[a].name < columns_[b].name;
    });
    // order is a permutation: sorted only when nothing moves.
    const bool reordered = !std::is_sorted(order.begin(), order.end());
    std::vector<std::vector<std::string_view>> rows;
    for (std::size_t r = header + 1; r < end; ++r) rows.push_back(Row(r, reordered));
    if (!refusals_.empty()) return;
    Declare(header, order, reordered);
    for (std::size_t r = header + 1; r < end; ++r)
      WriteRow(r, rows[r - header - 1], order, reordered);
  }

  // Notes each column without a type: the reader takes its whole item as
  // an empty name, so only the user can say what it is.
  void Untyped(std::size_t header) {
    for (const FixColumn& column : columns_)
      if (column.type.empty())
        refusals_.push_back(At(header, "column " + Quoted(column.item) + " of " + Table() +
                                           " has no type after a space; declare it as "
                                           "NAME int or NAME char(N)"));
  }

  // Cuts the data line at index into its values and notes what they need.
  std::vector<std::string_view> Row(std::size_t index, bool reordered) {
    std::vector<std::string_view> fields = Fields(lines_[index].text);
    if (CommaInApostrophes(fields)) {
      refusals_.push_back(At(index, "a value of " + Table() +
                                        " holds a comma between apostrophes, which cuts it in "
                                        "two; remove or replace the comma"));
      return fields;
    }
    if (fields.size() > columns_.size() || (reordered && fields.size() < columns_.size())) {
      refusals_.push_back(At(index, Counted(fields.size(), "value") + " for " + Table() + " with " +
                                        Counted(columns_.size(), "column") +
                                        (fields.size() > columns_.size()
                                             ? "; remove the extra values, or declare their "
                                               "columns"
                                             : ", which are put in name order; give the line a "
                                               "value for every column")));
      return fields;
    }
    for (std::size_t c = 0; c < fields.size(); ++c) {
      FixColumn& column = columns_[c];
      if (column.meaning == Meaning::kInt) continue;
      const std::string_view text = TextOf(fields[c]);
      if (text.size() > kWidest)
        refusals_.push_back(At(index, "column " + Quoted(column.name) + " of " + Table() +
                                          " holds a text of " + std::to_string(text.size()) +
                                          " bytes, more than the 100 a char column holds; "
                                          "shorten it"));
      column.longest = std::max(column.longest, text.size());
      if (!HasPair(fields[c]) && column.unquoted++ == 0) column.first_unquoted = LineNumber(index);
    }
    return fields;
  }

  // The declaration of a column once fixed, and notes what changed in it.
  std::string Declaration(std::size_t header, const FixColumn& column) {
    const std::string of = Table() + ": column " + Quoted(column.name) + ": ";
    if (column.meaning == Meaning::kInt) {
      if (column.type != "int")
        changes_.push_back(At(header, of + Quoted(column.type) + " declared as int"));
      return std::string(column.name) + " int";
    }
    const std::size_t width = std::max<std::size_t>(
        1, column.width == 0 ? column.longest : std::max(column.width, column.longest));
    const std::string declared = "char(" + std::to_string(width) + ")";
    if (column.type != declared) {
      std::string note = of + Quoted(column.type) + " declared as " + declared;
      if (column.meaning == Meaning::kAsWritten) note += ", its values kept as written";
      if (column.width != 0 && width > column.width) note += ", the width of its longest value";
      changes_.push_back(At(header, note));
    }
    return std::string(column.name) + " " + declared;
  }

  void Declare(std::size_t header, const std::vector<std::size_t>& order, bool reordered) {
    if (reordered) {
      std::string names;
      for (std::size_t k : order)
        names += (names.empty() ? "" : ", ") + std::string(columns_[k].name);
      changes_.push_back(At(header, Table() + ": columns put in name order (" + names + ")"));
    }
    std::vector<std::string> declared(columns_.size());
    bool changed = reordered;
    for (std::size_t c = 0; c < columns_.size(); ++c) {
      declared[c] = Declaration(header, columns_[c]);
      changed = changed || declared[c] != columns_[c].item;
    }
    std::vector<const FixColumn*> quoted;
    for (const FixColumn& column : columns_)
      if (column.meaning != Meaning::kInt && column.unquoted > 0) quoted.push_back(&column);
    std::stable_sort(quoted.begin(), quoted.end(), [](const FixColumn* a, const FixColumn* b) {
      return a->first_unquoted < b->first_unquoted;
    });
    for (const FixColumn* column : quoted)
      changes_.push_back(InputError(path_, column->first_unquoted,
                                    Table() + ": column " + Quoted(column->name) + ": " +
                                        Counted(column->unquoted, "value") +
                                        " put between apostrophes")
                             .message);
    if (!changed) return;
    const std::string_view text = lines_[header].text;
    std::string line(text.substr(0, text.find('(') + 1));
    for (std::size_t k = 0; k < order.size(); ++k) line += (k > 0 ? ", " : "") + declared[order[k]];
    line += text.substr(text.rfind(')'));
    out_[header] = line;
  }

  void WriteRow(std::size_t index, const std::vector<std::string_view>& fields,
                const std::vector<std::size_t>& order, bool reordered) {
    if (lines_[index].text.empty()) return;
    bool changed = reordered;
    std::vector<std::string> values(fields.size());
    for (std::size_t c = 0; c < fields.size(); ++c) {
      values[c] = std::string(fields[c]);
      if (columns_[c].meaning != Meaning::kInt && !HasPair(fields[c])) {
        values[c] = "'" + std::string(Trim(fields[c])) + "'";
        changed = true;
      }
    }
    if (!changed) return;
    std::string line;
    for (std::size_t k = 0; k < fields.size(); ++k)
      line += (k > 0 ? "," : "") + values[reordered ? order[k] : k];
    out_[index] = line;
  }

  const std::string& path_;
  std::vector<Line> lines_;
  std::vector<std::string> out_;
  std::vector<std::string> changes_;
  std::vector<std::string> refusals_;
  std::string name_;
  std::vector<FixColumn> columns_;
};

}  // namespace

FixedInput FixInput(const std::string& path, std::string_view bytes, std::int64_t max_rows) {
  FixedInput fixed = Fixer(path, bytes).Fix();
  // The fixed input must read without a warning: whatever it still draws
  // is for the user to decide.
  JobOptions strict;
  strict.strict = true;
  strict.max_rows = max_rows;
  try {
    Job job(path, fixed.text, strict);
  } catch (const WarningsRefused&) {
    throw;
  } catch (const Error& error) {
    if (error.kind != ErrorKind::kInput) throw;
    WarningsRefused refused;
    refused.kind = ErrorKind::kInput;
    refused.message = error.message;
    refused.all = {error.message};
    throw refused;
  }
  return fixed;
}
