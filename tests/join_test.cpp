// The natural join: the merged columns, which pairs of rows match, the cells
// of the result rows and their order.
#include "join.h"

#include <algorithm>
#include <deque>
#include <string>
#include <string_view>
#include <vector>

#include <gtest/gtest.h>

#include "reader.h"
#include "report.h"
#include "test_support.h"

using namespace std::string_literals;

namespace {


// Reads "c\n\n" + blocks and joins its tables from the left.
struct Joined {
  // Prefixing a title line and an empty line makes blocks start where tables are read. Each step
  // joins the result so far with the next table, so three tables A, B, C give Join(Join(A, B), C).
  explicit Joined(const std::string& blocks) : input("in.txt", "c\n\n" + blocks) {
    Beolvas(input);
    // With a single table, result stays that input table itself; at throws when the reader found
    // no table at all.
    result = input.Tablak.at(0);
    for (std::size_t i = 1; i < input.Tablak.size(); ++i)
      result = Join(*result, *input.Tablak[i], input.arena).IntoTable();
  }
  // result points at input's first table or at a table from a Join given input.arena, so it is
  // read only while this Joined lives.
  Input input;
  Tabla* result;
};

// The temporary Joined lives until the end of the full expression, so Written reads its result
// before the Joined is destroyed.
std::string JoinedBlock(const std::string& blocks) {
  return Written(*Joined(blocks).result);
}


// Whether table holds that very attribute object.
bool Holds(const Tabla& table, const TAttributum* attribute) {
  // Compares pointers, so a different column object with the same name and kind still counts as
  // not held.
  const std::vector<TAttributum*>& attributes = table.Attributumok();
  return std::find(attributes.begin(), attributes.end(), attribute) != attributes.end();
}

// A data line of `count` values, all empty (0) but the last.
std::string Values(int count, const std::string& last) {
  // Gives count - 1 commas and then last, so Values(3, "1") is ",,1\n": three values, the first
  // two empty. count must be at least 1.
  return std::string(count - 1, ',') + last + "\n";
}

// The cases pin the merged header, which lists columns by the byte order of their names (a prefix
// first, capitals before '_' before small letters, bytes from 0x80 last) and gives a shared column
// the right table's kind. They also pin the rows: paired left-major with right rows in file order,
// duplicate matches kept, and texts compared whole and exactly, past the declared width.
TEST(JoinTest, JoinsTwoTablesOnTheirSharedNames) {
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
      {"capitals, underscore, small letters",
       "L(Z int, a int)\n1,3\n\nR(_ int)\n2\n", "result (Z int, _ int, a int)\n1,2,3\n"},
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
      {"three tables from the left",
       "A(a int, b int)\n1,2\n3,4\n\nB(b int, c int)\n2,5\n4,6\n\nC(a int, c int)\n1,5\n3,7\n",
       "result (a int, b int, c int)\n1,2,5\n"},
  };
  // Each case reads and joins its own fresh input; the trace names the failing case.
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    EXPECT_EQ(c.result, JoinedBlock(c.blocks));
  }
}

// The expected headers follow a merge that takes the smaller front name at each step: for L(b, a)
// and R(a), the right a comes before the left b, and the left a, reached only after R is used up,
// is never compared with it and is left empty.
TEST(JoinTest, ColumnsOutOfOrderAreMergedAsWritten) {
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

// Each result cell equals the cell of the matching input row, while every result column is a new
// object held by neither input.
TEST(JoinTest, ResultRowsHoldTheInputCells) {
  Joined joined("L(a int, b char(3))\n1,'x'\n\nR(a int, c int)\n1,5\n");
  const Tabla& left = *joined.input.Tablak[0];
  const Tabla& right = *joined.input.Tablak[1];
  const Tabla& result = *joined.result;
  ASSERT_EQ(1, result.SorSzam());
  EXPECT_EQ("result", result.nev());
  EXPECT_EQ(left.Sor(0, 0), result.Sor(0, 0));   // a: the left row's cell
  EXPECT_EQ(left.Sor(0, 1), result.Sor(0, 1));   // b
  EXPECT_EQ(right.Sor(0, 1), result.Sor(0, 2));  // c
  for (int i = 0; i < result.AttributumSzam(); ++i) {
    EXPECT_FALSE(Holds(left, result.Attributum(i)));
    EXPECT_FALSE(Holds(right, result.Attributum(i)));
  }
}

// Left keys i % 150 - 20 run from -20 to 129, each twice; right keys j * 7 % 260 - 20 run from -20
// to 239. The expected text comes from a brute-force loop in the order Join must keep: left row 0,
// key -20, pairs with right rows 0 and 260, the only j below 400 with j * 7 % 260 == 0.
TEST(JoinTest, IndexFindsEveryMatchAmongManyKeys) {
  std::string left = "L(k int, l int)\n", right = "R(k int, r int)\n";
  const int left_rows = 300, right_rows = 400;
  for (int i = 0; i < left_rows; ++i)
    left += std::to_string(i % 150 - 20) + "," + std::to_string(i) + "\n";
  for (int j = 0; j < right_rows; ++j)
    right += std::to_string(j * 7 % 260 - 20) + "," + std::to_string(j) + "\n";
  std::string expected = "result (k int, l int, r int)\n";
  for (int i = 0; i < left_rows; ++i)
    for (int j = 0; j < right_rows; ++j)
      if (i % 150 - 20 == j * 7 % 260 - 20)
        expected += std::to_string(i % 150 - 20) + "," + std::to_string(i) + "," +
                    std::to_string(j) + "\n";
  EXPECT_EQ(expected, JoinedBlock(left + "\n" + right));
}

// MergedCount counts every merged column, while the result keeps AttrMax of them. By the expected
// names, 30 a columns and 30 b columns merge to 60 and the result ends at b19; the shared k sorts
// after every a and b, so it is cut from the result yet still decides whether a pair matches.
TEST(JoinTest, KeepsTheFirst50MergedColumns) {
  struct Case {
    const char* what;
    std::string blocks;
    std::size_t merged;
    bool any_match;
  } cases[] = {
      {"no left rows",
       "L(" + IntColumns("a", 30) + ")\n\nR(" + IntColumns("b", 30) + ")\n" + Values(30, "1"),
       60, false},
      {"no right rows",
       "L(" + IntColumns("a", 30) + ")\n" + Values(30, "1") + "\nR(" + IntColumns("b", 30) + ")\n",
       60, false},
      {"no pair agrees",
       "L(" + IntColumns("a", 30) + ", k int)\n" + Values(31, "1") + "\n"
       "R(" + IntColumns("b", 30) + ", k int)\n" + Values(31, "2"),
       61, false},
      {"a pair agrees",
       "L(" + IntColumns("a", 30) + ", k int)\n" + Values(31, "1") + "\n"
       "R(" + IntColumns("b", 30) + ", k int)\n" + Values(31, "1"),
       61, true},
      {"exactly 50",
       "L(" + IntColumns("a", 25) + ")\n" + Values(25, "1") + "\n"
       "R(" + IntColumns("b", 25) + ")\n" + Values(25, "2"),
       50, true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    Input input("in.txt", "c\n\n" + c.blocks);
    Beolvas(input);
    ASSERT_EQ(2u, input.Tablak.size());
    Join join(*input.Tablak[0], *input.Tablak[1], input.arena);
    EXPECT_EQ(c.merged, join.MergedCount());
    EXPECT_EQ(c.any_match, join.AnyMatch());
    const Tabla& result = join.Result();
    ASSERT_EQ(AttrMax, result.AttributumSzam());
    EXPECT_EQ("a00", result.Attributum(0)->Name);
    EXPECT_EQ(c.merged == 50 ? "b24" : "b19", result.Attributum(AttrMax - 1)->Name);
    // Only without a match is the row count known here: zero.
    if (!c.any_match) {
      EXPECT_EQ(0, join.IntoTable()->SorSzam());
    }
  }
}

// A shared value gives a match; with no shared column any pair of rows matches, so only an empty
// side gives none; texts differing in letter case do not match.
TEST(JoinTest, AnyMatchTellsWhetherAPairAgrees) {
  struct Case {
    std::string blocks;
    bool any_match;
  } cases[] = {
      {"L(a int)\n1\n2\n\nR(a int)\n3\n2\n", true},
      {"L(a int)\n1\n2\n\nR(a int)\n3\n4\n", false},
      {"L(a int)\n1\n\nR(b int)\n3\n", true},
      {"L(a int)\n1\n\nR(b int)\n", false},
      {"L(a char(2))\n'x'\n\nR(a char(2))\n'X'\n", false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.blocks);
    Input input("in.txt", "c\n\n" + c.blocks);
    Beolvas(input);
    EXPECT_EQ(c.any_match, Join(*input.Tablak[0], *input.Tablak[1], input.arena).AnyMatch());
  }
}

// The sink returns false on its third call, when ++calls reaches 3, so only three of the six pairs
// are visited; streaming rows leaves Result without rows.
TEST(JoinTest, ForEachRowStopsWhenTheSinkSaysSo) {
  Input input("in.txt", "c\n\nL(a int)\n1\n2\n3\n\nR(b int)\n1\n2\n");
  Beolvas(input);
  Join join(*input.Tablak[0], *input.Tablak[1], input.arena);
  int calls = 0;
  join.ForEachRow([&](Row row) {
    EXPECT_EQ(2u, row.size());
    return ++calls < 3;
  });
  EXPECT_EQ(3, calls);
  EXPECT_EQ(0, join.Result().SorSzam());
}

// KindClash gives the right table's column whose name the left also has with the other kind, or
// nullptr. With a repeated name, the cases show that only the first column of that name on each
// side is compared.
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
      {"L(a int, a char(2))\n\nR(a int)\n", -1},          // the left's first a
      {"L(a int)\n\nR(a int, a char(2))\n", -1},          // the right's first a
      {"L(a char(2))\n\nR(a int, a char(2))\n", 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.blocks);
    Input input("in.txt", "c\n\n" + c.blocks);
    Beolvas(input);
    const Tabla& right = *input.Tablak[1];
    // The expected column is taken from the right table itself, since the check compares pointers.
    const TAttributum* expected = c.clash < 0 ? nullptr : right.Attributum(c.clash);
    EXPECT_EQ(expected, KindClash(*input.Tablak[0], right));
  }
}

// Tables made by hand, for cells that the reader never makes.
class HandMadeJoinTest : public ::testing::Test {
 protected:
  // Each table gets its own new column a of width 5 and one single-cell row per given cell.
  Tabla& TextTable(const std::string& name, std::vector<DataType> cells) {
    std::vector<TAttributum*> attributes{&attributes_.emplace_back("a", 5)};
    Tabla& table = tables_.emplace_back(name, attributes);
    for (DataType cell : cells) table.betesz(std::vector{cell});
    return table;
  }
  // The text and its view live in deques, whose emplace_back keeps earlier elements in place, so
  // the view pointer handed to the cell stays valid while more texts are made.
  DataType Text(std::string text) {
    return DataType::FromText(&views_.emplace_back(texts_.emplace_back(std::move(text))));
  }
  // A default cell, which the reader never makes.
  static DataType Zero() { return DataType(); }

  // Deques keep columns and tables at fixed addresses, as the tables hold column pointers and the
  // tests hold table references.
  Arena arena_;
  std::deque<std::string> texts_;
  std::deque<std::string_view> views_;
  std::deque<TAttributum> attributes_;
  std::deque<Tabla> tables_;
};

// The left zero cell matches both the right empty text and the right zero cell, while the left 'x'
// matches nothing, so two rows result and both are written as the empty text.
TEST_F(HandMadeJoinTest, ZeroTextCellEqualsTheEmptyText) {
  Tabla& left = TextTable("L", {Zero(), Text("x")});
  Tabla& right = TextTable("R", {Text(""), Zero()});
  EXPECT_EQ("result (a char(5))\n''\n''\n",
            Written(*Join(left, right, arena_).IntoTable()));
}

}  // namespace
