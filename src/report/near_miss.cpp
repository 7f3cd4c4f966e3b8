// Names and values that agree once letter case and surrounding spaces are
// ignored.
#include "near_miss.h"

#include <algorithm>
#include <map>
#include <optional>
#include <set>
#include <string_view>

#include "chain_walk.h"
#include "error.h"
#include "result_count.h"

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

namespace {

constexpr std::size_t kPairsNamed = 3;

// A value of a key in the join before a level, and the row it comes from.
struct KeyValue {
  std::string_view text;
  std::size_t table;
  std::int64_t row;
};

// Collects the distinct values of one key's left cell over the rows of the
// join of tables 0 to last, within a budget of leaves.
class KeyValues {
 public:
  KeyValues(const JoinPlan& plan, const Key& key, std::size_t last)
      : plan_(plan), key_(key), last_(last) {}

  bool Last(const LevelIndex& level, std::uint32_t slot, std::uint32_t* rows) {
    const auto table = static_cast<std::size_t>(key_.left.table);
    if (table < last_) return Add(rows[table]) && --budget_ > 0;
    return level.EachRow(slot, [&](std::uint32_t r) { return Add(r) && --budget_ > 0; });
  }
  // The values in order of their first row; nullopt when the budget ran out.
  std::optional<std::vector<KeyValue>> Values() const {
    if (budget_ <= 0) return std::nullopt;
    return values_;
  }
  std::int64_t budget_ = 1 << 20;

  bool Add(std::uint32_t row) {
    const auto table = static_cast<std::size_t>(key_.left.table);
    const std::string_view text = plan_.CellOf(key_.left.table, row, key_.left.column).Text();
    if (seen_.insert(text).second) values_.push_back({text, table, row});
    return true;
  }

 private:
  const JoinPlan& plan_;
  const Key& key_;
  std::size_t last_;
  std::set<std::string_view> seen_;
  std::vector<KeyValue> values_;
};

// The values of key's left cell over the join of tables 0 to level - 1;
// nullopt when they are too many to look through.
std::optional<std::vector<KeyValue>> LeftValues(const JoinPlan& plan, const LevelIndexes& levels,
                                                const Key& key, std::size_t level,
                                                SpeedPaths paths) {
  KeyValues values(plan, key, level - 1);
  if (level == 1) {
    for (std::int64_t r = 0; r < plan.TableAt(0).RowCount(); ++r)
      values.Add(static_cast<std::uint32_t>(r));
    return values.Values();
  }
  ChainWalk(plan, levels, paths.On(SpeedPath::kBatchedProbes)).Walk(level - 1, nullptr, values);
  return values.Values();
}

}  // namespace

EmptyingStep FindEmptyingStep(const Input& input, const JoinPlan& plan, SpeedPaths paths) {
  EmptyingStep step;
  if (plan.TableAt(0).RowCount() == 0) return step;
  LevelIndexes levels;
  for (std::size_t k = 1; k <= plan.Levels(); ++k) {
    levels.emplace_back(plan, k, paths);
    if (AnyRow(plan, levels, paths)) continue;
    const Table& right = plan.TableAt(k);
    for (const Key& key : plan.KeysOf(k)) {
      if (!key.text || key.left.table < 0) continue;
      const std::optional<std::vector<KeyValue>> left = LeftValues(plan, levels, key, k, paths);
      if (!left) return {};
      // By folded value, the first row of the joined table that holds it.
      std::map<std::string, std::int64_t> folded;
      std::set<std::string_view> exact;
      for (std::int64_t r = 0; r < right.RowCount(); ++r) {
        const std::string_view value = right.CellAt(r, key.right).Text();
        exact.insert(value);
        folded.emplace(Folded(value), r);
      }
      for (const KeyValue& value : *left) {
        const auto found = folded.find(Folded(value.text));
        if (found == folded.end() || exact.count(value.text) != 0 || found->first.empty()) continue;
        if (step.pairs.size() < kPairsNamed)
          step.pairs.push_back(Quoted(value.text) + " (table " +
                               Quoted(plan.TableAt(value.table).name()) + ", line " +
                               std::to_string(LineOf(input, value.table, value.row)) + ") and " +
                               Quoted(right.CellAt(found->second, key.right).Text()) + " (table " +
                               Quoted(right.name()) + ", line " +
                               std::to_string(LineOf(input, k, found->second)) + ")");
      }
    }
    step.level = k;
    return step;
  }
  return step;
}
