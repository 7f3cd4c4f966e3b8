// Names and values that agree once letter case and surrounding spaces are
// ignored.
#include "near_miss.h"

#include <algorithm>
#include <map>
#include <set>
#include <string_view>

#include "error.h"

namespace {

// text less the spaces and tabs at either end.
std::string_view Trimmed(std::string_view text) {
  const std::size_t first = text.find_first_not_of(" \t");
  if (first == std::string_view::npos) return {};
  return text.substr(first, text.find_last_not_of(" \t") - first + 1);
}

// text trimmed and in lower case (ASCII letters only: bytes, not
// characters), the form in which near misses agree.
std::string Folded(std::string_view text) {
  std::string folded(Trimmed(text));
  for (char& c : folded)
    if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
  return folded;
}

// How two different texts that fold alike differ.
const char* HowTheyDiffer(std::string_view a, std::string_view b) {
  if (Trimmed(a) == Trimmed(b)) return "only in surrounding spaces";
  if (a.size() == b.size()) return "only in letter case";
  return "only in letter case and surrounding spaces";
}

// The 1-based input line of row `row` of input table t: data lines follow
// the header line one to a row.
long LineOf(const Input& input, std::size_t t, std::int64_t row) {
  return input.sources[t].header_line + 1 + static_cast<long>(row);
}

}  // namespace

std::string NameNearMiss(const Input& input, const std::vector<const Column*>& columns,
                         std::size_t right) {
  const Table& table = *input.tables[right];
  for (const Column* left : columns) {
    const std::string folded = Folded(left->name);
    for (const Column* column : table.Columns()) {
      if (column->name == left->name || Folded(column->name) != folded) continue;
      return Quoted(left->name) + " in table " +
             Quoted(input.tables.at(static_cast<std::size_t>(left->origin))->name()) + " and " +
             Quoted(column->name) + " in table " + Quoted(table.name()) + " differ " +
             HowTheyDiffer(left->name, column->name);
    }
  }
  return {};
}

std::string NameNearMissWarning(const Input& input, std::size_t right,
                                const std::string& near_miss) {
  const std::string name = Quoted(input.tables[right]->name());
  if (right == 1)
    return "tables " + Quoted(input.tables[0]->name()) + " and " + name +
           " share no column, so every row of one is paired with every row of the other,"
           " while " +
           near_miss;
  return "table " + name +
         " shares no column with the tables before it, so each of its rows is paired with every"
         " row of their join, while " +
         near_miss;
}

std::vector<std::string> ValueNearMisses(const Input& input, const JoinPlan& plan,
                                         std::size_t level, std::size_t most) {
  std::vector<std::string> pairs;
  const Table& right = plan.TableAt(level);
  for (const Key& key : plan.KeysOf(level)) {
    if (!key.text || key.left.table < 0) continue;
    const auto left_table = static_cast<std::size_t>(key.left.table);
    const Table& left = plan.TableAt(left_table);
    // By folded value, the first row of the joined table that holds it.
    std::map<std::string, std::int64_t> folded;
    std::set<std::string_view> exact;
    for (std::int64_t r = 0; r < right.RowCount(); ++r) {
      const std::string_view value = right.CellAt(r, key.right).Text();
      exact.insert(value);
      folded.emplace(Folded(value), r);
    }
    std::set<std::string_view> named;
    for (std::int64_t r = 0; r < left.RowCount() && pairs.size() < most; ++r) {
      const std::string_view value = left.CellAt(r, key.left.column).Text();
      const auto found = folded.find(Folded(value));
      if (found == folded.end() || exact.count(value) != 0 || !named.insert(value).second) continue;
      pairs.push_back(Quoted(value) + " (table " + Quoted(left.name()) + ", line " +
                      std::to_string(LineOf(input, left_table, r)) + ") and " +
                      Quoted(right.CellAt(found->second, key.right).Text()) + " (table " +
                      Quoted(right.name()) + ", line " +
                      std::to_string(LineOf(input, level, found->second)) + ")");
    }
  }
  return pairs;
}
