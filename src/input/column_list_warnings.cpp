// The warnings of header lines, found by walking each column list item by
// item as the reader does.
#include "column_list_warnings.h"

#include <algorithm>

#include "column_merge.h"
#include "error.h"
#include "escaped_text.h"
#include "string_helpers.h"

namespace {

// The most items that a warning lists before "and N more".
constexpr std::size_t kListed = 4;
// The most different names kept for one name as cut.
constexpr std::size_t kLongNamesKept = 3;

// White space that does not part a name from its type.
constexpr std::string_view kOtherWhiteSpace = "\t\v\f\r";

const char* WhiteSpaceName(char c) {
  switch (c) {
    case '\t':
      return "a tab";
    case '\v':
      return "a vertical tab";
    case '\f':
      return "a form feed";
    default:
      return "a carriage return";
  }
}

std::string_view Cut(std::string_view name) { return name.substr(0, kMaxNameBytes); }

// Calls f(parts, rest) for each kept column's item of table i, rest being
// the column list after the item's comma.
template <class F>
void ForEachKeptItem(const Input& input, std::size_t i, F f) {
  const std::size_t kept = input.tables[i]->Columns().size();
  ItemCursor items(input.sources[i].column_list);
  for (std::size_t k = 0; k < kept; ++k) {
    const ItemParts parts = SplitItem(items.Take());
    f(k, parts, items.Rest());
  }
}

// Where the item holds white space other than a space in what is read as
// its column's name (the whole item when it holds no space); npos if not.
std::size_t OtherWhiteSpace(const ItemParts& parts) {
  const std::string_view name = parts.type.empty() ? parts.item : parts.name;
  return name.find_first_of(kOtherWhiteSpace);
}

// The ')' that closes a '(' of the item when a comma stands between them,
// as its index in rest, the list after the item's comma; npos if none.
std::size_t CommaInParentheses(const ItemParts& parts, std::string_view rest) {
  const std::size_t open = parts.item.find('(');
  if (open == std::string_view::npos || parts.item.find(')', open) != std::string_view::npos)
    return std::string_view::npos;
  const std::size_t next = rest.find_first_of("()");
  return next != std::string_view::npos && rest[next] == ')' ? next : std::string_view::npos;
}

std::string QuotedNames(const std::vector<std::string_view>& names) {
  std::vector<std::string> quoted;
  for (std::size_t k = 0; k < names.size() && k < kListed; ++k) quoted.push_back(Quoted(names[k]));
  return FirstFew(quoted, names.size());
}

}  // namespace

ColumnListWarnings::ColumnListWarnings(const Input& input) : input_(input) {
  if (input.tables.size() < 2) return;
  for (std::size_t i = 0; i < input.tables.size(); ++i) {
    ForEachKeptItem(input, i, [&](std::size_t, const ItemParts& parts, std::string_view) {
      if (parts.name.size() < static_cast<std::size_t>(kMaxNameBytes)) return;
      std::vector<LongName>& names = long_names_[Cut(parts.name)];
      const bool known = std::any_of(names.begin(), names.end(), [&](const LongName& known) {
        return known.name == parts.name;
      });
      if (!known && names.size() < kLongNamesKept) names.push_back({parts.name, i});
    });
  }
}

void ColumnListWarnings::Add(std::size_t i, std::vector<InputWarning>* out) {
  const Table& table = *input_.tables[i];
  const TableSource& source = input_.sources[i];
  if (table.ColumnCount() == 0 &&
      source.name_text.size() <= static_cast<std::size_t>(kMaxNameBytes))
    return;
  const long line = source.header_line;
  // Spaces are dropped from a table's name: only a longer text can give a
  // name that is cut.
  const std::string name = source.name_text.size() > static_cast<std::size_t>(kMaxNameBytes)
                               ? WithoutSpaces(source.name_text)
                               : std::string();
  if (name.size() > static_cast<std::size_t>(kMaxNameBytes))
    out->push_back({line, "table name " + Quoted(name) + " is longer than " +
                              std::to_string(kMaxNameBytes) + " bytes; it is cut to " +
                              Quoted(table.name())});
  ForEachKeptItem(input_, i, [&](std::size_t k, const ItemParts& parts, std::string_view rest) {
    const Column& column = *table.Columns()[k];
    if (const std::size_t at = OtherWhiteSpace(parts); at != std::string_view::npos)
      out->push_back({line, "the column " + Quoted(parts.item) + " of table " +
                                Quoted(table.name()) + " holds " + WhiteSpaceName(parts.item[at]) +
                                "; name and type are parted at spaces only, so the"
                                " column's name is " +
                                Quoted(column.name)});
    NameCuts(i, parts, column, out);
    if (const std::size_t close = CommaInParentheses(parts, rest);
        close != std::string_view::npos) {
      // The type as written, from its first byte (the item's, for an item
      // without a space) to that ')'.
      const std::string_view after = rest.substr(0, close + 1);
      const std::size_t type = parts.type.find_first_not_of(' ');
      const char* start =
          type == std::string_view::npos ? parts.item.data() : parts.type.data() + type;
      const std::string_view written(start,
                                     static_cast<std::size_t>(after.data() + after.size() - start));
      out->push_back({line, "column " + Quoted(column.name) + " of table " + Quoted(table.name()) +
                                " has a comma inside the parentheses of its type " +
                                Quoted(written) +
                                "; a column list is cut at every comma, so what follows"
                                " the comma, " +
                                Quoted(after) + ", is read as a column of its own"});
    }
  });
  if (input_.tables.size() > 1) {
    const std::string order = OrderWarning(i);
    if (!order.empty()) out->push_back({line, order});
  }
}

const std::vector<const Column*>& ColumnListWarnings::JoinedBefore(std::size_t i) {
  for (; joined_tables_ < i; ++joined_tables_) {
    const std::vector<Column*>& next = input_.tables[joined_tables_]->Columns();
    std::vector<const Column*> common;
    joined_ = joined_tables_ == 0 ? std::vector<const Column*>(next.begin(), next.end())
                                  : MergeColumns(joined_, next, &common);
    if (joined_.size() > static_cast<std::size_t>(kMaxColumns)) joined_.resize(kMaxColumns);
  }
  return joined_;
}

void ColumnListWarnings::NameCuts(std::size_t i, const ItemParts& parts, const Column& column,
                                  std::vector<InputWarning>* out) const {
  if (parts.name.size() <= static_cast<std::size_t>(kMaxNameBytes)) return;
  const Table& table = *input_.tables[i];
  std::string text = "column name " + Quoted(parts.name) + " of table " + Quoted(table.name()) +
                     " is longer than " + std::to_string(kMaxNameBytes) + " bytes; it is cut to " +
                     Quoted(column.name);
  const auto found = long_names_.find(Cut(parts.name));
  if (found != long_names_.end()) {
    for (const LongName& other : found->second) {
      if (other.name == parts.name || other.table == i) continue;
      text += ", as is " + Quoted(other.name) + " of table " +
              Quoted(input_.tables[other.table]->name()) + " (line " +
              std::to_string(input_.sources[other.table].header_line) +
              "): the two are now joined as one name";
      break;
    }
  }
  out->push_back({input_.sources[i].header_line, std::move(text)});
}

namespace {

// What to rename where a column list repeats a name: "rename one of the
// two columns 'a' (columns 1 and 3)", each repeated name (the first few) at
// its first two places; empty when no name repeats.
std::string Renames(const std::vector<Column*>& columns) {
  std::vector<std::string> pairs;
  std::size_t repeated = 0;
  for (std::size_t k = 1; k < columns.size(); ++k) {
    const auto same = [&](const Column* c) { return c->name == columns[k]->name; };
    const auto first = std::find_if(columns.begin(), columns.begin() + static_cast<long>(k), same);
    if (first == columns.begin() + static_cast<long>(k) ||
        std::count_if(columns.begin(), columns.begin() + static_cast<long>(k), same) != 1)
      continue;
    if (++repeated <= kListed)
      pairs.push_back(Quoted(columns[k]->name) + " (columns " +
                      std::to_string(first - columns.begin() + 1) + " and " +
                      std::to_string(k + 1) + ")");
  }
  if (repeated == 0) return {};
  if (repeated == 1) return "rename one of the two columns " + pairs.front();
  return "rename one column of each pair: " + FirstFew(pairs, repeated);
}

}  // namespace

// The warning about table i's columns out of ascending name order or
// repeating a name; empty when they are in order.
std::string ColumnListWarnings::OrderWarning(std::size_t i) {
  const Table& table = *input_.tables[i];
  const std::vector<Column*>& columns = table.Columns();
  if (columns.size() < 2) return {};
  std::vector<std::string> wrong;
  std::size_t count = 0;
  for (std::size_t k = 1; k < columns.size(); ++k) {
    const std::string& before = columns[k - 1]->name;
    const std::string& name = columns[k]->name;
    if (before < name) continue;
    if (++count <= kListed)
      wrong.push_back(name == before ? Quoted(name) + " twice"
                                     : Quoted(name) + " after " + Quoted(before));
  }
  if (count == 0) return {};
  std::vector<const Column*> sorted(columns.begin(), columns.end());
  std::stable_sort(sorted.begin(), sorted.end(),
                   [](const Column* a, const Column* b) { return a->name < b->name; });
  const std::string text = "columns of table " + Quoted(table.name()) +
                           " are not in ascending name order or repeat a name (" +
                           FirstFew(wrong, count) + ")" + JoinEffect(i);
  const std::string renames = Renames(columns);
  if (renames.empty())
    return text + "; declare it as " + Escaped(DeclaredColumns(sorted)) +
           ", with the values of its data lines in that order";
  // Out of order beyond the repeats: equal neighbours are in order here.
  const bool unordered = !std::is_sorted(columns.begin(), columns.end(),
                                         [](auto* a, auto* b) { return a->name < b->name; });
  return text + "; " + renames +
         (unordered ? ", and declare its columns in ascending name order, with the values of its"
                      " data lines in that order"
                    : "");
}

// What the order of table i's columns does to the join that first takes
// it: the names both sides hold that are not matched, and the joined
// columns that receive no cell and hold only zero cells. Empty when none.
std::string ColumnListWarnings::JoinEffect(std::size_t i) {
  const std::size_t step = std::max<std::size_t>(i, 1);
  const std::vector<const Column*>& left = JoinedBefore(step);
  const std::vector<Column*>& right = input_.tables[step]->Columns();
  std::vector<const Column*> common;
  std::vector<const Column*> merged = MergeColumns(left, right, &common);
  if (merged.size() > static_cast<std::size_t>(kMaxColumns)) merged.resize(kMaxColumns);

  auto has = [](const auto& columns, const std::string& name) {
    return std::any_of(columns.begin(), columns.end(),
                       [&](const Column* c) { return c->name == name; });
  };
  std::vector<std::string_view> unmatched;
  for (std::size_t k = 0; k < right.size(); ++k) {
    const std::string& name = right[k]->name;
    const bool first = std::none_of(right.begin(), right.begin() + static_cast<long>(k),
                                    [&](const Column* c) { return c->name == name; });
    if (first && has(left, name) && !has(common, name)) unmatched.push_back(name);
  }
  // A joined column takes the cells of the first column of its name.
  std::vector<std::string> empty;
  std::size_t empties = 0;
  for (std::size_t m = 1; m < merged.size(); ++m) {
    if (!std::any_of(merged.begin(), merged.begin() + static_cast<long>(m),
                     [&](const Column* c) { return c->name == merged[m]->name; }))
      continue;
    if (++empties <= kListed)
      empty.push_back(std::to_string(m + 1) + " " + Quoted(merged[m]->name));
  }
  if (unmatched.empty() && empties == 0) return {};

  std::string effect = "; in the join with ";
  effect += i == 0   ? "table " + Quoted(input_.tables[1]->name())
            : i == 1 ? "table " + Quoted(input_.tables[0]->name())
                     : std::string("the tables before it");
  if (!unmatched.empty())
    effect += ", " + QuotedNames(unmatched) + (unmatched.size() == 1 ? " is" : " are") +
              " not matched although both sides hold " + (unmatched.size() == 1 ? "it" : "them");
  if (empties != 0)
    effect += std::string(unmatched.empty() ? ", " : " and ") + "joined column" +
              (empties == 1 ? " " : "s ") + FirstFew(empty, empties) +
              (empties == 1 ? " holds" : " hold") + " only 0 or empty texts";
  return effect;
}
