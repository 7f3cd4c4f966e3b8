// The levels of the join chain: the key set of a filter level, the words a
// walk keeps of its partial rows, and the rows and counts they give,
// compared with what the plain twins give.
#include <gtest/gtest.h>

#include <cstdint>
#include <deque>
#include <initializer_list>
#include <numeric>
#include <optional>
#include <string>
#include <vector>

#include "arena.h"
#include "join_plan.h"
#include "key_set.h"
#include "level_index.h"
#include "result_count.h"
#include "result_walk.h"
#include "row_layout.h"
#include "test_support.h"

namespace {

// A table of int columns: its name, its column names (in ascending order)
// and its rows.
struct IntTable {
  std::string name;
  std::vector<std::string> columns;
  std::vector<std::vector<int>> rows;
};

// Int tables, joined from the left as a run joins them: every table
// planned, the plan finished, then each level indexed.
class Chain {
 public:
  Chain(const std::vector<IntTable>& tables, SpeedPaths paths) : paths_(paths) {
    for (const IntTable& wanted : tables) {
      std::vector<Column*> columns;
      for (const std::string& name : wanted.columns)
        columns.push_back(&columns_.emplace_back(name, 0));
      Table& table = tables_.emplace_back(wanted.name, columns);
      for (const std::vector<int>& row : wanted.rows) {
        std::vector<Cell> cells;
        for (int value : row) cells.push_back(Cell::FromInt(value));
        table.AddRow(cells);
      }
    }
    plan_.emplace(tables_.front());
    for (std::size_t t = 1; t < tables_.size(); ++t) plan_->Add(tables_[t]);
    plan_->Finish(arena_);
    for (std::size_t level = 1; level < tables_.size(); ++level)
      levels_.emplace_back(*plan_, level, paths);
    count_ = CountResult(*plan_, levels_, false, paths);
  }

  // The result's rows, each its cells' ints.
  std::vector<std::vector<int>> Rows() const {
    std::vector<std::vector<int>> rows;
    ForEachRow(*plan_, levels_, count_, paths_, [&](Row row) {
      std::vector<int>& cells = rows.emplace_back();
      for (Cell cell : row) cells.push_back(cell.IntValue());
      return true;
    });
    return rows;
  }
  const ResultCount& Count() const { return count_; }
  const JoinPlan& Plan() const { return *plan_; }

 private:
  SpeedPaths paths_;
  Arena arena_;
  std::deque<Column> columns_;
  std::deque<Table> tables_;
  std::optional<JoinPlan> plan_;
  LevelIndexes levels_;
  ResultCount count_;
};

std::vector<std::vector<int>> Keys(std::initializer_list<int> values) {
  std::vector<std::vector<int>> rows;
  for (int value : values) rows.push_back({value});
  return rows;
}

std::vector<std::vector<int>> Numbered(int from, int count) {
  std::vector<std::vector<int>> rows;
  for (int i = 0; i < count; ++i) rows.push_back({from + i, i});
  return rows;
}

// The key set of table 1 of A(a, v) then B(a): B writes nothing, and
// nothing after it reads its rows.
std::optional<KeySet> KeySetOf(const std::vector<std::vector<int>>& keys, bool range_check) {
  Arena arena;
  Column a("a", 0), v("v", 0), b_a("a", 0);
  Table left("A", {&a, &v}), right("B", {&b_a});
  left.AddRow(std::vector{Cell::FromInt(5), Cell::FromInt(0)});
  for (const std::vector<int>& key : keys) right.AddRow(std::vector{Cell::FromInt(key[0])});
  JoinPlan plan(left);
  plan.Add(right);
  plan.Finish(arena);
  EXPECT_FALSE(plan.RowsReadLater(1));
  return KeySet::Of(plan, 1, range_check);
}

TEST(KeySetTest, HoldsUniqueDenseKeysAndChecksAFilledRangeByItsEnds) {
  struct Case {
    std::vector<std::vector<int>> keys;
    bool set, filled;
  } cases[] = {
      {Keys({3, 1, 2}), true, true},       // fills 1 to 3
      {Keys({-2, 0, -1, 1}), true, true},  // fills -2 to 1
      {Keys({1, 3}), true, false},         // a gap
      {Keys({1, 2, 2}), false, false},     // a repeated key stays a join
      {Keys({0, 1000}), false, false},     // too sparse for a bitmap
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::PrintToString(c.keys));
    const std::optional<KeySet> set = KeySetOf(c.keys, true);
    ASSERT_EQ(c.set, set.has_value());
    if (set) {
      EXPECT_EQ(c.filled, set->Filled());
    }
  }
  // Without the range check, a filled range keeps its bitmap.
  EXPECT_FALSE(KeySetOf(Keys({3, 1, 2}), false)->Filled());
}

TEST(KeySetTest, LetsOnAPartialRowWhoseKeyItHolds) {
  for (const bool range_check : {true, false}) {
    const std::optional<KeySet> gap = KeySetOf(Keys({64, 2, 130}), range_check);
    ASSERT_TRUE(gap.has_value());
    const std::optional<KeySet> full = KeySetOf(Keys({2, 3, 4}), range_check);
    ASSERT_TRUE(full.has_value());
    const std::uint32_t at[] = {0};
    auto goes_on = [&](const KeySet& set, std::uint32_t key) {
      return set.Resolve({key - 2}, nullptr, at) == 0;
    };
    for (std::uint32_t key : {1u, 2u, 3u, 63u, 64u, 65u, 129u, 130u, 131u, 200u})
      EXPECT_EQ(key == 2 || key == 64 || key == 130, goes_on(*gap, key)) << key;
    for (std::uint32_t key : {1u, 2u, 3u, 4u, 5u})
      EXPECT_EQ(key >= 2 && key <= 4, goes_on(*full, key)) << key;
  }
}

TEST(RowLayoutTest, KeepsARowOnlyWhileALaterKeyOrTheVisitorReadsIt) {
  // A(a, v), B(a, b), C(b), D(a): B's row is read by C's key alone, A's by
  // every key and the visitor; C's and D's by nothing.
  const std::vector<IntTable> tables = {{"A", {"a", "v"}, {{1, 0}}},
                                        {"B", {"a", "b"}, {{1, 2}}},
                                        {"C", {"b"}, Keys({2})},
                                        {"D", {"a"}, Keys({1})}};
  const Chain chain(tables, SpeedPaths::All());
  const RowLayout live = RowLayout::Live(chain.Plan(), 3, {0});
  EXPECT_EQ(2u, live.width);
  EXPECT_EQ(0u, live.at[0]);
  EXPECT_EQ(1u, live.at[1]);
  EXPECT_EQ(RowLayout::kNotKept, live.at[2]);
  // Read only by C's key, B's row gives its word to C's once C's level is
  // probed: a visitor of C's rows reuses it.
  const RowLayout reused = RowLayout::Live(chain.Plan(), 3, {0, 2});
  EXPECT_EQ(2u, reused.width);
  EXPECT_EQ(reused.at[1], reused.at[2]);
  const RowLayout by_table = RowLayout::ByTable(3);
  EXPECT_TRUE(by_table.by_table);
  EXPECT_EQ(4u, by_table.width);
}

// The chains whose rows and counts each choice of paths must give alike.
std::vector<std::pair<std::string, std::vector<IntTable>>> Chains() {
  std::vector<std::pair<std::string, std::vector<IntTable>>> chains;
  // Filters after a first table: keys that fill their range, keys with a
  // gap, repeated keys that multiply rows, and a key missing at the end.
  chains.push_back({"filters",
                    {{"A", {"a", "v"}, Numbered(1, 6)},
                     {"F", {"a"}, Keys({6, 5, 4, 3, 2, 1})},
                     {"G", {"a"}, Keys({1, 3, 6, 9})},
                     {"R", {"a"}, Keys({3, 6, 3, 1})},
                     {"H", {"a"}, Keys({1, 2, 3, 4, 5})}}});
  // A table read by a later key, between filters, and one that writes.
  chains.push_back({"live rows",
                    {{"A", {"a", "v"}, Numbered(1, 5)},
                     {"B", {"a", "b"}, {{1, 7}, {2, 8}, {3, 7}, {4, 9}, {5, 8}}},
                     {"F", {"a"}, Keys({1, 2, 3, 4})},
                     {"C", {"b"}, Keys({7, 8, 8})},
                     {"W", {"a", "w"}, {{1, 10}, {1, 11}, {3, 12}, {4, 13}}},
                     {"G", {"b"}, Keys({7, 8})}}});
  // Unique dense keys of a table that writes a column: a join, whose rows
  // must be the right ones.
  chains.push_back({"unique keys that write",
                    {{"A", {"a", "v"}, Numbered(1, 4)},
                     {"B", {"a", "b"}, {{4, 1}, {3, 2}, {2, 3}, {1, 4}}},
                     {"C", {"b", "c"}, {{1, 5}, {4, 6}}}}});
  // A long chain of filters: past 256 levels, every fourth dropping a row.
  std::vector<IntTable> long_chain = {{"A", {"a", "v"}, Numbered(0, 300)}};
  for (int level = 1; level <= 300; ++level) {
    IntTable filter{std::string("K").append(std::to_string(level)), {"a"}, {}};
    for (int key = 299; key >= 0; --key)
      if (level % 4 != 0 || key != level) filter.rows.push_back({key});
    long_chain.push_back(filter);
  }
  chains.push_back({"long chain", long_chain});
  return chains;
}

class LevelsTest : public testing::TestWithParam<PathChoice> {};

TEST_P(LevelsTest, GiveThePlainTwinsRowsAndCount) {
  for (const auto& [name, tables] : Chains()) {
    SCOPED_TRACE(name);
    const Chain plain(tables, SpeedPaths::Plain());
    const Chain chain(tables, GetParam().paths);
    const std::vector<std::vector<int>> rows = chain.Rows();
    EXPECT_EQ(plain.Rows(), rows);
    ASSERT_TRUE(chain.Count().tally.has_value());
    EXPECT_EQ(plain.Count().tally, chain.Count().tally);
    EXPECT_EQ(rows.size(), chain.Count().tally->rows);
  }
}

TEST_P(LevelsTest, FiltersKeepTheFirstTablesOrder) {
  const Chain chain(Chains()[0].second, GetParam().paths);
  // A's rows 1, 3 and 6 pass F and G; R gives row 3 twice; H drops 6.
  const std::vector<std::vector<int>> expected = {{1, 0}, {3, 2}, {3, 2}};
  EXPECT_EQ(expected, chain.Rows());
}

INSTANTIATE_TEST_SUITE_P(Paths, LevelsTest, testing::ValuesIn(JoinPathChoices()), ChoiceName);

}  // namespace
