// The join chain: the merged columns, which rows match, the cells of the
// result rows and their order, and the count of the result.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <deque>
#include <functional>
#include <initializer_list>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "cell_hash.h"
#include "direct_index.h"
#include "join_plan.h"
#include "level_index.h"
#include "reader.h"
#include "report.h"
#include "result_count.h"
#include "result_walk.h"
#include "result_writer.h"
#include "row_chains.h"
#include "test_support.h"

using namespace std::string_literals;

namespace {

// The speed paths that the join's tests run with: each choice gives the
// same bytes. Set by the fixture for each of its choices.
SpeedPaths paths_under_test = SpeedPaths::All();

// Each test of this fixture runs once for every choice from JoinPathChoices, as instantiated at
// the end. SetUp copies the choice's speed paths into the shared paths_under_test, which Joined
// and the tests read. TearDown puts back all paths, so that the next suite starts from the
// default.
class JoinTest : public testing::TestWithParam<PathChoice> {
 protected:
  void SetUp() override { paths_under_test = GetParam().paths; }
  void TearDown() override { paths_under_test = SpeedPaths::All(); }
};
using CountTest = JoinTest;

// The phases of the join of tables, composed in the order a run composes
// them: every table planned, then each level indexed.
struct Pipeline {
  // tables.at(0) throws std::out_of_range on an empty list, so at least one table is needed. The
  // first table seeds the plan, and no level is built for it.
  Pipeline(const std::vector<Table*>& tables, Arena& arena, SpeedPaths paths)
      : plan(*tables.at(0)), paths(paths) {
    // Tables are added in input order, so the join folds from the left: each later table joins the
    // result so far.
    for (std::size_t i = 1; i < tables.size(); ++i) plan.Add(*tables[i]);
    // Finish comes after every Add and before any level is built, since each level reads the
    // finished plan.
    plan.Finish(arena);
    // Level i indexes table i against the plan. The levels vector therefore holds one entry fewer
    // than the tables.
    for (std::size_t i = 1; i < tables.size(); ++i) levels.emplace_back(plan, i, paths);
    // The count is taken once here from the plan and all levels. Tests read count.tally and
    // count.leaves_kept afterwards, and Block hands the same count to the writer.
    count = CountResult(plan, levels, false, paths);
  }
  // The result block that the writer writes.
  std::string Block() const {
    // The block written here starts with its "result (...)" header line, followed by one line per
    // row.
    std::string out;
    Report report(&out, paths);
    WriteResult(report, plan, levels, count);
    // out is returned only after the report is closed, so the bytes are taken once the report is
    // finished with them.
    report.close();
    return out;
  }
  // ForEachRow passes each result row to the sink in result order. A sink that returns false ends
  // the walk.
  void Rows(const RowSink& sink) const { ForEachRow(plan, levels, count, paths, sink); }
  JoinPlan plan;
  LevelIndexes levels;
  ResultCount count;
  SpeedPaths paths;
};

// Reads "c\n\n" + blocks and joins its tables from the left.
struct Joined {
  explicit Joined(const std::string& blocks)
      : input("in.txt", Bytes(std::string_view("c\n\n" + blocks)), paths_under_test),
        chain((ReadInput(input), input.tables), input.arena, paths_under_test) {}
  std::string Block() const { return chain.Block(); }
  Input input;
  Pipeline chain;
};

// This builds a Joined and returns only its result block. Tests that need to look at the plan, the
// cells or the count keep the Joined instead.
std::string JoinedBlock(const std::string& blocks) { return Joined(blocks).Block(); }

// Whether table holds that very attribute object.
bool Holds(const Table& table, const Column* attribute) {
  // Membership is checked by pointer, not by name. A result column with the same name and type as
  // an input column still counts as not held.
  const std::vector<Column*>& attributes = table.Columns();
  return std::find(attributes.begin(), attributes.end(), attribute) != attributes.end();
}

// A data line of `count` values, all empty (0) but the last.
std::string Values(int count, const std::string& last) {
  // count must be at least 1. For example, Values(3, "1") gives ",,1\n", and the two empty values
  // are read as 0.
  return std::string(count - 1, ',') + last + "\n";
}

// Every expected block lists its columns in byte order of their names: capitals, then '_', then
// small letters, then bytes from 0x80. A shared column takes the right table's type. Rows come
// left-major, with right rows in file order.
TEST_P(JoinTest, JoinsTwoTablesOnTheirSharedNames) {
  struct Case {
    const char* what;
    std::string blocks, result;
  } cases[] = {
      {"one shared column, right kind wins",
       "R(a int, b char(5))\n1,'alpha'\n2,'beta'\n3,'gamma'\n\n"
       "S(b char(10), c int)\n'alpha',10\n'beta',20\n'beta',21\n",
       "result (a int, b char(10), c int)\n1,'alpha',10\n2,'beta',20\n2,'beta',21\n"},
      {"all names shared",
       "L(a int, b char(3))\n1,'x'\n2,'y'\n1,'x'\n\nR(a int, b char(5))\n1,'x'\n2,'z'\n",
       "result (a int, b char(5))\n1,'x'\n1,'x'\n"},
      {"no name shared: cross product in name order",
       "L(k1 int, k3 char(2))\n1,'a'\n2,'b'\n\nR(k2 int, k4 int)\n10,100\n20,200\n",
       "result (k1 int, k2 int, k3 char(2), k4 int)\n"
       "1,10,'a',100\n1,20,'a',200\n2,10,'b',100\n2,20,'b',200\n"},
      {"two shared columns must both agree",
       "L(a int, b char(2), c int)\n1,'x',5\n1,'y',6\n2,'x',7\n\n"
       "R(a int, b char(2), d int)\n1,'x',50\n2,'y',60\n1,'y',70\n",
       "result (a int, b char(2), c int, d int)\n1,'x',5,50\n1,'y',6,70\n"},
      {"left-major, right rows in file order",
       "L(k int, l int)\n1,10\n2,20\n1,30\n\nR(k int, r int)\n1,100\n1,101\n2,200\n1,102\n",
       "result (k int, l int, r int)\n"
       "1,10,100\n1,10,101\n1,10,102\n2,20,200\n1,30,100\n1,30,101\n1,30,102\n"},
      {"left without rows", "L(a int)\n\nR(a int, b int)\n1,2\n", "result (a int, b int)\n"},
      {"right without rows", "L(a int)\n1\n\nR(b int)\n", "result (a int, b int)\n"},
      {"neither has columns", "L()\n\nR()\n", "result ()\n"},
      {"prefix first", "L(abc int)\n1\n\nR(ab int)\n2\n", "result (ab int, abc int)\n2,1\n"},
      {"capitals, underscore, small letters", "L(Z int, a int)\n1,3\n\nR(_ int)\n2\n",
       "result (Z int, _ int, a int)\n1,2,3\n"},
      {"bytes from 0x80 last", "L(\xE9 int)\n1\n\nR(z int, ~ int)\n2,3\n",
       "result (z int, ~ int, \xE9 int)\n2,3,1\n"},
      {"char(5) left, char(10) right: texts whole",
       "L(a char(5))\n'abcdefgh'\n\nR(a char(10))\n'abcdefgh'\n",
       "result (a char(10))\n'abcdefgh'\n"},
      {"texts compared beyond the width", "L(a char(3))\n'abcX'\n\nR(a char(3))\n'abcY'\n",
       "result (a char(3))\n"},
      {"letter case matters", "L(a char(3))\n'abc'\n\nR(a char(3))\n'ABC'\n",
       "result (a char(3))\n"},
      {"a trailing space matters", "L(a char(4))\n'abc'\n\nR(a char(4))\n'abc '\n",
       "result (a char(4))\n"},
      {"empty texts match", "L(a char(4), b int)\n'',1\n\nR(a char(4), c int)\n'',2\n",
       "result (a char(4), b int, c int)\n'',1,2\n"},
      {"texts cut at NUL by the reader", "L(a char(4), b int)\n'a\0x',1\n\nR(a char(4))\n'a\0y'\n"s,
       "result (a char(4), b int)\n'a',1\n"},
      {"ints by value, however written",
       "L(a int, b int)\n007,1\n+7,2\n-0,3\n- 2 147 483 648,4\n\nR(a int)\n 7\n0\n-2147483648\n",
       "result (a int, b int)\n7,1\n7,2\n0,3\n-2147483648,4\n"},
      {"texts as written, an empty one among them",
       "L(a char(3), b char(3), c char(5), k int)\n'xy','','z',1\n'abc','d','it''s',2\n\n"
       "R(k int, m char(2))\n1,'p'\n2,'q'\n",
       "result (a char(3), b char(3), c char(5), k int, m char(2))\n"
       "'xy','','z',1,'p'\n'abc','d','it''s',2,'q'\n"},
      {"a text as written cut to a narrower column of the result",
       "L(a char(6), k char(6))\n'abcdef','klmnop'\n\nR(k char(3), z int)\n'klmnop',1\n",
       "result (a char(6), k char(3), z int)\n'abcdef','klm',1\n"},
      {"int keys close together, looked for from within and outside their range",
       "L(k int, l int)\n-5,1\n0,2\n7,3\n8,4\n-2147483648,5\n2147483647,6\n3,7\n\n"
       "R(k int, r int)\n0,10\n7,11\n3,12\n7,13\n",
       "result (k int, l int, r int)\n0,2,10\n7,3,11\n7,3,13\n3,7,12\n"},
      {"int keys just too far apart for slots of their own",
       "L(k int)\n8\n0\n\nR(k int, r int)\n0,1\n8,2\n5,3\n6,4\n",
       "result (k int, r int)\n8,2\n0,1\n"},
      {"int keys at both ends of the range",
       "L(k int)\n-2147483648\n2147483647\n0\n\nR(k int, r int)\n2147483647,1\n-2147483648,2\n",
       "result (k int, r int)\n-2147483648,2\n2147483647,1\n"},
      {"int keys at the top of the range, looked for from the bottom",
       "L(k int)\n-2147483648\n-2147483647\n2147483647\n\n"
       "R(k int, r int)\n2147483646,1\n2147483647,2\n",
       "result (k int, r int)\n2147483647,2\n"},
      {"three tables from the left",
       "A(a int, b int)\n1,2\n3,4\n\nB(b int, c int)\n2,5\n4,6\n\nC(a int, c int)\n1,5\n3,7\n",
       "result (a int, b int, c int)\n1,2,5\n"},
  };
  for (const Case& c : cases) {
    // The trace names the case, so a failing expectation says which case broke.
    SCOPED_TRACE(c.what);
    EXPECT_EQ(c.result, JoinedBlock(c.blocks));
  }
}

// With three tables, C joins the result of A and B. Its shared names are matched against whichever
// columns that result holds, including columns B's type took over.
TEST_P(JoinTest, FoldsAChainFromTheLeft) {
  struct Case {
    const char* what;
    std::string blocks, result;
  } cases[] = {
      {"a later table matches the first across a cross product",
       "A(a int, x int)\n1,10\n2,20\n\nB(b int)\n5\n6\n\nC(a int, c int)\n2,7\n1,8\n2,9\n",
       "result (a int, b int, c int, x int)\n"
       "1,5,8,10\n1,6,8,10\n2,5,7,20\n2,5,9,20\n2,6,7,20\n2,6,9,20\n"},
      {"a later key reads a column that an earlier join took over",
       "A(k char(2), v int)\n'abc',1\n'ab',2\n\nB(k char(5), w int)\n'abc',3\n'ab',4\n'abc',5\n\n"
       "C(k char(1), w int)\n'abc',5\n'ab',4\n'abc',3\n",
       "result (k char(1), v int, w int)\n'a',1,3\n'a',1,5\n'a',2,4\n"},
      {"fan-out in the middle, later keys from the middle table",
       "A(k int)\n1\n2\n1\n\nB(k int, v int)\n1,7\n2,8\n1,8\n1,7\n\n"
       "C(v int, w char(3))\n7,'s'\n8,'t'\n7,'u'\n",
       "result (k int, v int, w char(3))\n1,7,'s'\n1,7,'u'\n1,8,'t'\n1,7,'s'\n1,7,'u'\n"
       "2,8,'t'\n1,7,'s'\n1,7,'u'\n1,8,'t'\n1,7,'s'\n1,7,'u'\n"},
      {"nothing at the last table",
       "A(k int)\n1\n2\n\nB(j int)\n3\n4\n\nC(j int, k int)\n5,1\n4,7\n",
       "result (j int, k int)\n"},
      // The second join places B's a first, A's b, and nothing in the last a;
      // the third takes C's a as common, matched on B's, and then places the
      // zero cell over it.
      {"columns out of order through a chain",
       "A(b int, a int)\n1,2\n3,4\n\nB(a int)\n9\n2\n\nC(a int, c int)\n9,5\n2,6\n4,7\n",
       "result (a int, b int, a int, c int)\n0,1,0,5\n0,1,0,6\n0,3,0,5\n0,3,0,6\n"},
      {"a name twice through a chain",
       "A(a char(3), a char(5))\n'x','p'\n'y','q'\n\nB(a char(4))\n'x'\n'p'\n\n"
       "C(a char(2), d int)\n'p',1\n'x',2\n",
       "result (a char(2), a char(5), d int)\n'','',1\n"},
  };
  // Expected blocks with zero cells in them come from repeated names. A name out of order or
  // repeated fills some result columns from another column of the same name, and leaves others at
  // zero.
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    EXPECT_EQ(c.result, JoinedBlock(c.blocks));
  }
}

// Each block is merged as written rather than sorted first. A repeated name makes the result hold
// both the right's column and a left column that no cell fills.
TEST_P(JoinTest, ColumnsOutOfOrderAreMergedAsWritten) {
  struct Case {
    const char* what;
    std::string blocks, result;
  } cases[] = {
      // Right a, left b, left a; nothing in common, so every pair matches;
      // the right a replaces the left a, and the last column stays zero.
      {"b, a with a", "L(b int, a int)\n1,2\n3,4\n\nR(a int)\n9\n8\n",
       "result (a int, b int, a int)\n9,1,0\n8,1,0\n9,3,0\n8,3,0\n"},
      {"b, a with a, as text", "L(b int, a char(4))\n1,'xy'\n\nR(a char(2))\n'zzz'\n",
       "result (a char(2), b int, a char(4))\n'zz',1,''\n"},
      // a is common and compared in the left's first a; the result's first
      // column gets the left's second a, its second column nothing.
      {"a, a with a",
       "L(a char(3), a char(5))\n'x','p'\n'y','q'\n'x','r'\n\nR(a char(4))\n'x'\n'p'\n",
       "result (a char(4), a char(5))\n'p',''\n'r',''\n"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    EXPECT_EQ(c.result, JoinedBlock(c.blocks));
  }
}

TEST_P(JoinTest, ResultRowsHoldTheInputCells) {
  // One left row and one right row share a = 1, so exactly one result row is expected.
  Joined joined("L(a int, b char(3))\n1,'x'\n\nR(a int, c int)\n1,5\n");
  const Table& left = *joined.input.tables[0];
  const Table& right = *joined.input.tables[1];
  std::vector<std::vector<Cell>> rows;
  // The sink copies each row's cells into a vector and returns true, so the walk goes on to the
  // end.
  joined.chain.Rows([&](Row row) {
    rows.emplace_back(row.begin(), row.end());
    return true;
  });
  ASSERT_EQ(1u, rows.size());
  // The result row is made of the left's a and b, then the right's c at column 1. The shared a
  // comes from the left row's cell.
  EXPECT_EQ((std::vector{left.CellAt(0, 0), left.CellAt(0, 1), right.CellAt(0, 1)}), rows[0]);
  // The result table only names the merged columns. It holds no rows of its own, and its Column
  // objects are none of the input tables' objects.
  const Table& result = joined.chain.plan.Result();
  EXPECT_EQ("result", result.name());
  EXPECT_EQ(0, result.RowCount());
  for (int i = 0; i < result.ColumnCount(); ++i) {
    EXPECT_FALSE(Holds(left, result.ColumnAt(i)));
    EXPECT_FALSE(Holds(right, result.ColumnAt(i)));
  }
}

// With a spread of 1 the keys lie close together. With a spread of 8000000 the largest key is 239
// * 8000000 = 1912000000, still within int, and the keys lie far apart.
TEST_P(JoinTest, IndexFindsEveryMatchAmongManyKeys) {
  // Keys close together, and the same keys spread over most of the range.
  for (const int spread : {1, 8000000}) {
    SCOPED_TRACE(spread);
    // Left keys run over -20..129 times the spread. Right keys run over -20..239, so some right
    // keys match no left row.
    auto left_key = [&](int i) { return std::to_string((i % 150 - 20) * spread); };
    auto right_key = [&](int j) { return std::to_string((j * 7 % 260 - 20) * spread); };
    std::string left = "L(k int, l int)\n", right = "R(k int, r int)\n";
    const int left_rows = 300, right_rows = 400;
    for (int i = 0; i < left_rows; ++i) left += left_key(i) + "," + std::to_string(i) + "\n";
    for (int j = 0; j < right_rows; ++j) right += right_key(j) + "," + std::to_string(j) + "\n";
    std::string expected = "result (k int, l int, r int)\n";
    // The expected rows come from a plain nested loop, left outer and right inner. This fixes both
    // which pairs match and their order.
    for (int i = 0; i < left_rows; ++i)
      for (int j = 0; j < right_rows; ++j)
        if (left_key(i) == right_key(j))
          expected += left_key(i) + "," + std::to_string(i) + "," + std::to_string(j) + "\n";
    EXPECT_EQ(expected, JoinedBlock(left + "\n" + right));
  }
}

// IntColumns gives names like a00..a29, as the front and back checks show. The plan keeps the
// first kMaxColumns names in name order but still counts all merged names. With 60 names the kept
// ones end at b19, and with exactly 50 they end at b24. The reference refuses more than 50 merged
// columns only when some pair of rows matches, which is why any_row is checked alongside the
// count.
TEST_P(JoinTest, KeepsTheFirst50MergedColumns) {
  struct Case {
    const char* what;
    std::string blocks;
    std::size_t merged;
    bool any_row;
  } cases[] = {
      {"no left rows",
       "L(" + IntColumns("a", 30) + ")\n\nR(" + IntColumns("b", 30) + ")\n" + Values(30, "1"), 60,
       false},
      {"no right rows",
       "L(" + IntColumns("a", 30) + ")\n" + Values(30, "1") + "\nR(" + IntColumns("b", 30) + ")\n",
       60, false},
      {"no pair agrees",
       "L(" + IntColumns("a", 30) + ", k int)\n" + Values(31, "1") +
           "\n"
           "R(" +
           IntColumns("b", 30) + ", k int)\n" + Values(31, "2"),
       61, false},
      {"a pair agrees",
       "L(" + IntColumns("a", 30) + ", k int)\n" + Values(31, "1") +
           "\n"
           "R(" +
           IntColumns("b", 30) + ", k int)\n" + Values(31, "1"),
       61, true},
      {"exactly 50",
       "L(" + IntColumns("a", 25) + ")\n" + Values(25, "1") +
           "\n"
           "R(" +
           IntColumns("b", 25) + ")\n" + Values(25, "2"),
       50, true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    // This builds the plan by hand, without Finish, because only the merged count, the kept
    // columns and AnyRow are looked at.
    Input input("in.txt", "c\n\n" + c.blocks);
    ReadInput(input);
    ASSERT_EQ(2u, input.tables.size());
    JoinPlan plan(*input.tables[0]);
    plan.Add(*input.tables[1]);
    LevelIndexes levels;
    levels.emplace_back(plan, 1, paths_under_test);
    // "no pair agrees" and "a pair agrees" both merge 61 names: 30 a's, 30 b's and k. The shared k
    // falls after b19 in name order and is among the dropped.
    EXPECT_EQ(c.merged, plan.MergedCount());
    // In "no pair agrees" the shared k holds 1 on the left and 2 on the right, so no row results
    // even though both tables have rows.
    EXPECT_EQ(c.any_row, AnyRow(plan, levels, paths_under_test));
    ASSERT_EQ(static_cast<std::size_t>(kMaxColumns), plan.Columns().size());
    EXPECT_EQ("a00", plan.Columns().front()->name);
    EXPECT_EQ(c.merged == 50 ? "b24" : "b19", plan.Columns().back()->name);
  }
}

// AnyRow must be false when any table in the chain is empty. It must also be false when a later
// key, such as C's a and b, holds no earlier pair, as in 2,7 in the last case.
TEST_P(JoinTest, AnyRowTellsWhetherTheChainGivesARow) {
  struct Case {
    std::string blocks;
    bool any_row;
  } cases[] = {
      {"L(a int)\n1\n2\n\nR(a int)\n3\n2\n", true},
      {"L(a int)\n1\n2\n\nR(a int)\n3\n4\n", false},
      {"L(a int)\n1\n\nR(b int)\n3\n", true},
      {"L(a int)\n1\n\nR(b int)\n", false},
      {"L(a char(2))\n'x'\n\nR(a char(2))\n'X'\n", false},
      {"A(a int)\n1\n2\n\nB(b int)\n5\n6\n\nC(a int, b int)\n2,6\n", true},
      {"A(a int)\n1\n2\n\nB(b int)\n5\n6\n\nC(a int, b int)\n2,7\n", false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.blocks);
    Input input("in.txt", "c\n\n" + c.blocks);
    ReadInput(input);
    JoinPlan plan(*input.tables[0]);
    LevelIndexes levels;
    // Add and level building are interleaved here, one table at a time, and Finish is never
    // called.
    for (std::size_t i = 1; i < input.tables.size(); ++i) {
      plan.Add(*input.tables[i]);
      levels.emplace_back(plan, i, paths_under_test);
    }
    EXPECT_EQ(c.any_row, AnyRow(plan, levels, paths_under_test));
  }
}

TEST_P(JoinTest, ForEachRowStopsWhenTheSinkSaysSo) {
  // Three left rows times two right rows with no shared name would give six rows. The sink stops
  // the walk at the third.
  Joined joined("L(a int)\n1\n2\n3\n\nR(b int)\n1\n2\n");
  int calls = 0;
  joined.chain.Rows([&](Row row) {
    EXPECT_EQ(2u, row.size());
    // Calls 1 and 2 return true (1 < 3, 2 < 3) and call 3 returns false (3 < 3). The expected call
    // count is therefore 3, not 6.
    return ++calls < 3;
  });
  EXPECT_EQ(3, calls);
}

// A table block: the header line, then line(i) for each of `rows` rows.
std::string TableBlock(const std::string& header, int rows,
                       const std::function<std::string(int)>& line) {
  // For example, TableBlock("A(a int)", 2, Number) gives "A(a int)\n0\n1\n\n". The trailing empty
  // line closes the block.
  std::string block = header + "\n";
  for (int i = 0; i < rows; ++i) block += line(i) + "\n";
  return block + "\n";
}

std::string Number(int i) { return std::to_string(i); }

// The values joined by commas, each an int, or a text when quoted.
std::string Line(std::initializer_list<std::string> values) {
  // Nothing is quoted here, so callers wrap text values in Quoted first.
  std::string line;
  for (const std::string& value : values) {
    if (!line.empty()) line += ',';
    line += value;
  }
  return line;
}

std::string Quoted(const std::string& text) {
  // Apostrophes inside text are not doubled, so callers pass only text that holds none.
  std::string quoted(1, '\'');
  quoted += text;
  quoted += '\'';
  return quoted;
}

// When count.tally is present, it must equal the rows and bytes of the written block without its
// header line. The last case is one the count gives up on, leaving tally empty.
TEST_P(CountTest, CountsTheRowsAndBytesThatAreWritten) {
  struct Case {
    const char* what;
    std::string blocks;
    bool counted;
  } cases[] = {
      {"one key, texts cut to their width",
       TableBlock("R(a int, b char(3))", 40,
                  [](int i) {
                    // 'word' plus the row number is longer than char(3), so the written texts are
                    // cut and the byte count must follow the cut width.
                    return Line({Number(i % 7), Quoted("word" + Number(i))});
                  }) +
           TableBlock("S(a int, c char(9))", 30,
                      [](int i) {
                        return Line({Number(i % 5), Quoted(Number(-i))});
                      }),
       true},
      {"a cross product",
       TableBlock("A(a int)", 20, Number) +
           TableBlock("B(b char(4))", 30, [](int i) { return Quoted(Number(i)); }) +
           TableBlock("C(c int)", 5, Number),
       true},
      {"later keys of few distinct values",
       TableBlock("A(a int, k int)", 60,
                  [](int i) {
                    return Line({Number(i), Number(i % 3)});
                  }) +
           TableBlock("B(b int)", 40, Number) +
           TableBlock("C(k int, m int)", 9,
                      [](int i) {
                        return Line({Number(i % 4), Number(i)});
                      }) +
           TableBlock("D(b int, m int)", 30,
                      [](int i) {
                        return Line({Number(i), Number(i % 9)});
                      }),
       true},
      {"a chain that gives nothing",
       TableBlock("A(a int)", 50, Number) + TableBlock("B(b int)", 50, Number) + "C(a int)\n-1\n\n",
       true},
      {"zero cells in the result",
       TableBlock("A(b int, a char(2))", 10,
                  [](int i) {
                    return Line({Number(i), "'x'"});
                  }) +
           TableBlock("B(a char(5))", 10, [](int i) { return Quoted(Number(i * 1000)); }),
       true},
      {"a later key on two earlier tables, held by no row",
       TableBlock("A(a int)", 300, Number) + TableBlock("B(b int)", 300, Number) +
           "C(a int, b int)\n5,-7\n\n",
       true},
      {"too costly to count: every pair of A and B is its own state at C",
       TableBlock("A(a int)", 300, Number) + TableBlock("B(b int)", 300, Number) +
           TableBlock("C(a int, b int)", 300,
                      [](int i) {
                        // Row i of C pairs a = i with b = 299 - i, so each of the 300 C rows
                        // matches a different pair of A and B.
                        return Line({Number(i), Number(299 - i)});
                      }),
       false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    Joined joined(c.blocks);
    const std::string block = joined.Block();
    // header is the length of the header line, including its line end.
    const std::size_t header = block.find('\n') + 1;
    // Every row ends with '\n', so the line ends minus the header's one give the row count.
    const auto rows = static_cast<std::uint64_t>(std::count(block.begin(), block.end(), '\n') - 1);
    const std::optional<Tally>& count = joined.chain.count.tally;
    ASSERT_EQ(c.counted, count.has_value());
    if (!c.counted) continue;
    EXPECT_EQ(rows, count->rows);
    EXPECT_EQ(block.size() - header, count->bytes);
  }
}

TEST_P(CountTest, SaturatesAtTheLargestCount) {
  std::string blocks;
  // Ten tables, A to J, each hold one int column named by the small letter ('A' + 32 is 'a' in
  // ASCII). With no shared names the join is a cross product of ten 100-row tables.
  for (char name = 'A'; name < 'K'; ++name)
    blocks += TableBlock(
        std::string(1, name) + "(" + std::string(1, static_cast<char>(name + 32)) + " int)", 100,
        Number);
  Joined joined(blocks);  // 100^10 rows
  ASSERT_TRUE(joined.chain.count.tally.has_value());
  // 100^10 = 10^20 exceeds UINT64_MAX, about 1.8 * 10^19, so both the rows and the bytes must stop
  // at the largest value rather than wrap.
  EXPECT_EQ(UINT64_MAX, joined.chain.count.tally->rows);
  EXPECT_EQ(UINT64_MAX, joined.chain.count.tally->bytes);
}

// KindClash returns the right table's first column whose name the left columns also hold with the
// other kind. Where a name is repeated, only the first column of that name on either side is
// compared, as the commented cases show.
TEST(KindClashTest, FindsASharedNameOfTwoKinds) {
  struct Case {
    std::string blocks;
    int clash;  // the right table's column that clashes; -1 for none
  } cases[] = {
      {"L(a int, b char(3))\n\nR(b int)\n", 0},
      {"L(a int, b char(3))\n\nR(a char(1), c int)\n", 0},
      {"L(a int, b char(3))\n\nR(a int, b char(9))\n", -1},
      {"L(a int)\n\nR(c int, d char(2))\n", -1},
      {"L(a int)\n\nR(c int, a char(2))\n", 1},
      {"L(a int, a char(2))\n\nR(a int)\n", -1},  // the left's first a
      {"L(a int)\n\nR(a int, a char(2))\n", -1},  // the right's first a
      {"L(a char(2))\n\nR(a int, a char(2))\n", 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.blocks);
    Input input("in.txt", "c\n\n" + c.blocks);
    ReadInput(input);
    const Table& right = *input.tables[1];
    const Column* expected = c.clash < 0 ? nullptr : right.ColumnAt(c.clash);
    // The plan holds only the left table, so its Columns are the left's, in name order.
    EXPECT_EQ(expected, KindClash(JoinPlan(*input.tables[0]).Columns(), right));
  }
}

TEST(DirectIndexTest, TakesKeysThatSpanAtMostTheSlotCount) {
  // Four rows get eight slots: keys spanning eight values are dense, nine
  // are not.
  struct Case {
    std::vector<int> keys;
    std::optional<std::uint32_t> base;
  } cases[] = {
      {{0, 3, 5, 7}, 0u},
      {{0, 3, 5, 8}, std::nullopt},
      {{-9, -2, -5, -8}, static_cast<std::uint32_t>(-9)},
      {{INT32_MIN, INT32_MAX, 0, 1}, std::nullopt},
  };
  for (const Case& c : cases) {
    std::string right = "R(k int)\n";
    for (int key : c.keys) right += Number(key) + "\n";
    // The one-row left table exists only so that the plan has a first table. Level 1 is the right
    // table holding the tested keys.
    Input input("in.txt", "c\n\nL(k int)\n1\n\n" + right);
    ReadInput(input);
    JoinPlan plan(*input.tables[0]);
    plan.Add(*input.tables[1]);
    // This asserts the premise of every case: four right rows get eight slots.
    ASSERT_EQ(8u, RowChains::SlotCountFor(4));
    EXPECT_EQ(c.base, DirectIndex::DenseBase(plan, 1)) << right;
  }
}

// Keys far apart, so that they take the int hash index, whose home slot is
// the last of the right table's slots: the second is placed in the first
// slot, and a probe for it, or for a key that no row holds, wraps around.
TEST_P(JoinTest, IntHashProbeWrapsPastTheLastSlot) {
  // The right table has two rows, so the mask here covers its slot count.
  const std::size_t mask = RowChains::SlotCountFor(2) - 1;
  std::vector<int> keys;  // each a multiple of 1000 whose home slot is the last
  // The search keeps every multiple of 1000 whose seeded hash falls in the last slot until three
  // are found. The first two go into R, and the third is only in L, so probing for it has to wrap
  // and then find no row.
  for (int k = 1000; keys.size() < 3; k += 1000)
    if ((Combine(kHashSeed, static_cast<std::uint32_t>(k)) & mask) == mask) keys.push_back(k);
  const std::string left =
      "L(k int)\n" + Number(keys[0]) + "\n" + Number(keys[1]) + "\n" + Number(keys[2]) + "\n\n";
  const std::string right = "R(k int, r int)\n" + Line({Number(keys[0]), "1"}) + "\n" +
                            Line({Number(keys[1]), "2"}) + "\n\n";
  EXPECT_EQ("result (k int, r int)\n" + Line({Number(keys[0]), "1"}) + "\n" +
                Line({Number(keys[1]), "2"}) + "\n",
            JoinedBlock(left + right));
}

TEST_P(JoinTest, FindsDenseKeysAtTheEdgesOfTheirSlots) {
  // Right keys spanning exactly the slot count and one past it; left keys
  // in, just outside and far outside their range.
  const std::string left = TableBlock("L(k int, l int)", 9, [](int i) {
    // Row i's l is i, so the expected l shows which left key matched. For example, 7 is row 2 and
    // 3 is row 7.
    const int keys[] = {-1, 0, 7, 8, 9, INT32_MIN, INT32_MAX, 3, 5};
    return Line({Number(keys[i]), Number(i)});
  });
  struct Case {
    std::string right, result;
  } cases[] = {
      {"R(k int, r int)\n0,1\n7,2\n3,3\n7,4\n\n",
       "result (k int, l int, r int)\n0,1,1\n7,2,2\n7,2,4\n3,7,3\n"},
      {"R(k int, r int)\n0,1\n8,2\n3,3\n8,4\n\n",
       "result (k int, l int, r int)\n0,1,1\n8,3,2\n8,3,4\n3,7,3\n"},
      {"R(k int, r int)\n-1,1\n-2,2\n5,3\n\n", "result (k int, l int, r int)\n-1,0,1\n5,8,3\n"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.right);
    EXPECT_EQ(c.result, JoinedBlock(left + c.right));
  }
}

TEST_P(JoinTest, WritesTextsAsTheirResultColumnsHoldThem) {
  struct Case {
    const char* what;
    std::string blocks, result;
  } cases[] = {
      {"a text cut to a narrower result column between texts",
       "L(a char(5), b char(5), c char(5))\n'x','hello','yz'\n\nR(b char(3), d int)\n'hello',1\n",
       "result (a char(5), b char(3), c char(5), d int)\n'x','hel','yz',1\n"},
      {"empty texts between texts",
       "L(a char(3), b char(3), c char(3), d char(3))\n'x','','z',''\n'','',' ','q'\n\nR(e "
       "int)\n1\n2\n",
       "result (a char(3), b char(3), c char(3), d char(3), e int)\n'x','','z','',1\n"
       "'x','','z','',2\n'','',' ','q',1\n'','',' ','q',2\n"},
      {"a text without its apostrophes before a text",
       "L(a char(4), b char(4))\nab,'cd'\n\nR(c char(4))\n'x'\n''\n",
       "result (a char(4), b char(4), c char(4))\n'','cd','x'\n'','cd',''\n"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    EXPECT_EQ(c.result, JoinedBlock(c.blocks));
  }
}

TEST_P(JoinTest, RepeatsTheLastTablesPiecesAcrossAFanOut) {
  // R's columns fall into two pieces of the line, one short and one past
  // sixteen bytes, and every R row recurs for each of L's rows of its key.
  std::string expected = "result (a int, b char(30), c char(20), d int)\n";
  // b texts are 0, 9 or 18 b's followed by j, so some of R's line pieces are short and some are
  // longer than sixteen bytes.
  auto b_of = [](int j) {
    return Quoted(std::string(static_cast<std::size_t>(j % 3 * 9), 'b') + Number(j));
  };
  auto c_of = [](int i) { return Quoted(std::string(static_cast<std::size_t>(i % 20), 'c')); };
  const std::string left = TableBlock("L(a int, c char(20))", 40, [&](int i) {
    return Line({Number(i % 4), c_of(i)});
  });
  const std::string right = TableBlock("R(a int, b char(30), d int)", 12, [&](int j) {
    return Line({Number(j % 4), b_of(j), Number(j * 11)});
  });
  // Rows are expected left-major in the result's name order a, b, c, d. Each of the 12 R rows
  // recurs for every L row with the same a modulo 4.
  for (int i = 0; i < 40; ++i)
    for (int j = 0; j < 12; ++j)
      if (i % 4 == j % 4)
        expected += Line({Number(i % 4), b_of(j), c_of(i), Number(j * 11)}) + "\n";
  EXPECT_EQ(expected, JoinedBlock(left + right));
}

TEST_P(JoinTest, WalksChainsOfManyBatchesAndPastTheCountsBudget) {
  // 300 first rows: three batches at each level of a chain of three.
  std::string keyed = "result (a int, b int, c int)\n";
  // B maps a to a % 7. C holds, for each b, first c = b and then c = b + 100, because rows j < 7
  // come first. So every a gives those two rows in that order.
  for (int a = 0; a < 300; ++a)
    keyed += Line({Number(a), Number(a % 7), Number(a % 7)}) + "\n" +
             Line({Number(a), Number(a % 7), Number(a % 7 + 100)}) + "\n";
  EXPECT_EQ(keyed, JoinedBlock(TableBlock("A(a int)", 300, Number) +
                               TableBlock("B(a int, b int)", 300,
                                          [](int i) {
                                            return Line({Number(i), Number(i % 7)});
                                          }) +
                               TableBlock("C(b int, c int)", 14, [](int j) {
                                 return Line({Number(j % 7), Number(j % 7 + j / 7 * 100)});
                               })));
  // 72,000 partial rows reach the last level from 142 input rows: more
  // than the counting walk may spend.
  Joined cross(TableBlock("A(x int)", 30, Number) + TableBlock("B(y int)", 30, Number) +
               TableBlock("C(z int)", 80, Number) + TableBlock("D(w int)", 2, Number));
  std::string crossed = "result (w int, x int, y int, z int)\n";
  // The loops run in table order, x, y, z, w, with w innermost, while each line is written in name
  // order, w first.
  for (int x = 0; x < 30; ++x)
    for (int y = 0; y < 30; ++y)
      for (int z = 0; z < 80; ++z)
        for (int w = 0; w < 2; ++w)
          crossed += Line({Number(w), Number(x), Number(y), Number(z)}) + "\n";
  EXPECT_FALSE(cross.chain.count.leaves_kept);
  ASSERT_TRUE(cross.chain.count.tally.has_value());
  EXPECT_EQ(144000u, cross.chain.count.tally->rows);
  EXPECT_EQ(crossed, cross.Block());
}

// The counting walk's budget, 16 for each input row and 65536, against
// what it spends: each last-level row once, each partial row it reaches
// and each leaf. A cross product of A (n rows) and B (m rows) whose pairs
// with one value of a match the one row of C spends 1 + n + n * m + m,
// which is the budget exactly when (n - 15) * (m - 15) = 65776, at n = 31,
// m = 4126; the m leaves are few enough to keep. With a = 0 the last unit
// goes to partial rows, with a = 30 (the last row of A) to a leaf.
TEST_P(CountTest, KeepsTheWalksLeavesUpToTheLastUnitOfItsBudget) {
  // Leaves are expected to be kept only when both speed paths that count and replay by the walk
  // are on.
  const bool by_walk =
      paths_under_test.On(SpeedPath::kCountByWalk) && paths_under_test.On(SpeedPath::kReplay);
  // Worked sum: with n = 31 the spend is 32 + 32m and the budget is 16 * (32 + m) + 65536 = 66048
  // + 16m. These are equal at m = 4126, and m = 4127 is 16 over.
  for (const int a : {0, 30})
    for (const int m : {4126, 4127}) {
      SCOPED_TRACE("a = " + Number(a) + ", m = " + Number(m));
      Joined joined(TableBlock("A(a int)", 31, Number) + TableBlock("B(b int)", m, Number) +
                    "C(a int)\n" + Number(a) + "\n\n");
      EXPECT_EQ(by_walk && m == 4126, joined.chain.count.leaves_kept);
      const std::string block = joined.Block();
      ASSERT_TRUE(joined.chain.count.tally.has_value());
      // C's one row matches one row of A, and that row pairs with each of B's m rows, so the
      // result has m rows.
      EXPECT_EQ(static_cast<std::uint64_t>(m), joined.chain.count.tally->rows);
      EXPECT_EQ(block.size() - block.find('\n') - 1, joined.chain.count.tally->bytes);
      EXPECT_EQ(m, std::count(block.begin(), block.end(), '\n') - 1);
    }
  // The walk runs out of budget among 90,000 pairs of A and B with one
  // leaf kept; the last pair still matches.
  Joined late(TableBlock("A(a int)", 300, Number) + TableBlock("B(b int)", 300, Number) +
              "C(a int, b int)\n0,0\n299,299\n\n");
  EXPECT_FALSE(late.chain.count.leaves_kept);
  ASSERT_TRUE(late.chain.count.tally.has_value());
  EXPECT_EQ(2u, late.chain.count.tally->rows);
  EXPECT_EQ("result (a int, b int)\n0,0\n299,299\n", late.Block());
}

// Tables made by hand, for cells that the reader never makes.
class HandMadeJoinTest : public JoinTest {
 protected:
  // Each table gets one column, a, made with width 5. The expected header shows it as char(5).
  // Each given cell becomes a row of its own.
  Table& TextTable(const std::string& name, const std::vector<Cell>& cells) {
    std::vector<Column*> attributes{&attributes_.emplace_back("a", 5)};
    Table& table = tables_.emplace_back(name, attributes);
    for (Cell cell : cells) table.AddRow(std::vector{cell});
    return table;
  }
  Cell Text(std::string text) {
    // The cell points at a string_view kept in views_, which views a string in texts_. Both must
    // outlive the tables.
    return Cell::FromText(&views_.emplace_back(texts_.emplace_back(std::move(text))));
  }
  // A default Cell is the zero cell that the reader never puts in a text column.
  static Cell Zero() { return Cell(); }

  Arena arena_;
  // std::deque::emplace_back keeps references to existing elements valid. This is why the Column
  // pointers, the views and the texts handed to Table and Cell stay usable as more are added.
  std::deque<std::string> texts_;
  std::deque<std::string_view> views_;
  std::deque<Column> attributes_;
  std::deque<Table> tables_;
};

TEST_P(HandMadeJoinTest, ZeroTextCellEqualsTheEmptyText) {
  // The left zero cell matches both the right empty text and the right zero cell, so it gives two
  // rows. 'x' matches neither, and both rows are written as ''.
  Table& left = TextTable("L", {Zero(), Text("x")});
  Table& right = TextTable("R", {Text(""), Zero()});
  EXPECT_EQ("result (a char(5))\n''\n''\n",
            Pipeline({&left, &right}, arena_, paths_under_test).Block());
}

// Each parameterized suite runs under every speed-path choice and is named by ChoiceName. Every
// choice must produce the same bytes.
INSTANTIATE_TEST_SUITE_P(Paths, JoinTest, testing::ValuesIn(JoinPathChoices()), ChoiceName);
INSTANTIATE_TEST_SUITE_P(Paths, CountTest, testing::ValuesIn(JoinPathChoices()), ChoiceName);
INSTANTIATE_TEST_SUITE_P(Paths, HandMadeJoinTest, testing::ValuesIn(JoinPathChoices()), ChoiceName);

}  // namespace
