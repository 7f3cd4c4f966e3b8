// The table model: limits on names and attributes, lookup by name, rows, and
// the table block that Write writes.
#include "table.h"

#include <gtest/gtest.h>

#include <climits>
#include <cstdint>
#include <deque>
#include <stdexcept>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "report.h"
#include "test_support.h"

using namespace std::string_literals;
using namespace std::string_view_literals;

namespace {

// Builds tables by hand and keeps alive everything they point at.
class Tables {
 public:
  // Deques keep their elements' addresses when emplace_back adds more, so the Column pointers
  // handed to tables stay valid while later attributes and tables are made.
  Column* Attribute(std::string name, int size) {
    return &attributes_.emplace_back(std::move(name), size);
  }
  // The returned Table reference points into tables_ and stays valid for as long as this Tables
  // object lives.
  Table& Make(std::string name, const std::vector<std::pair<std::string, int>>& columns) {
    std::vector<Column*> attributes;
    for (const auto& [column, size] : columns) attributes.push_back(Attribute(column, size));
    return tables_.emplace_back(std::move(name), attributes);
  }
  static Cell Int(std::int32_t value) { return Cell::FromInt(value); }
  // The text is stored first and then its view, both in deques. A view that Cell::Fits is held by
  // value. A longer one is held through a pointer to the stored view, so that view must keep its
  // address.
  Cell Text(std::string text) {
    const std::string_view& view = views_.emplace_back(texts_.emplace_back(std::move(text)));
    return Cell::Fits(view) ? Cell::FromText(view) : Cell::FromText(&view);
  }
  // The default cell, which CellTest shows equals both Int 0 and the empty text.
  static Cell Zero() { return Cell(); }

 private:
  std::deque<std::string> texts_;
  std::deque<std::string_view> views_;
  std::deque<Column> attributes_;
  std::deque<Table> tables_;
};

// For example, -3 gives 3 and 101 gives 100. INT_MIN, whose absolute value has no int, still gives
// 100.
TEST(ColumnTest, SizeIsTheAbsoluteWidthCappedAt100) {
  struct Case {
    int size, expected;
  } cases[] = {
      {0, 0},     {-3, 3},     {1, 1},         {100, 100},     {-100, 100},
      {101, 100}, {-250, 100}, {INT_MAX, 100}, {INT_MIN, 100},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.size);
    EXPECT_EQ(c.expected, Column("a", c.size).size);
  }
}

// Names are cut to their first 30 bytes. Shorter names, including the empty one, are kept whole.
TEST(TableTest, CutsTheTableNameTo30Bytes) {
  const std::string thirty(30, 'n');
  struct Case {
    std::string name, expected;
  } cases[] = {
      {"", ""},
      {thirty, thirty},
      {thirty + "x", thirty},
      {thirty + std::string(15, 'y'), thirty},
  };
  Tables tables;
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(c.expected, tables.Make(c.name, {}).name());
  }
}

// The Table constructor cuts names through the pointers it is given, so the Column objects
// themselves change: 31 b's become 30. The size is left as it was.
TEST(TableTest, CutsEachKeptAttributeNameInPlace) {
  Tables tables;
  const std::string thirty(30, 'a');
  Column* exact = tables.Attribute(thirty, 0);
  Column* longer = tables.Attribute(std::string(31, 'b'), 5);
  Table table("T", {exact, longer});

  EXPECT_EQ(thirty, exact->name);
  EXPECT_EQ(std::string(30, 'b'), longer->name);
  EXPECT_EQ(longer, table.ColumnAt(1));
  EXPECT_EQ(5, longer->size);
}

// Names are the index plus 40 x's, so every kept one is longer than 30 bytes and gets cut. With 60
// given, attributes 50 to 59 stay outside the table with their full names.
TEST(TableTest, KeepsTheFirst50AttributesAndLeavesTheRestUntouched) {
  for (int given : {0, 1, 50, 51, 60}) {
    SCOPED_TRACE(given);
    Tables tables;
    std::vector<Column*> attributes;
    for (int i = 0; i < given; ++i)
      attributes.push_back(tables.Attribute(std::to_string(i) + std::string(40, 'x'), 0));
    Table table("T", attributes);

    // The expected count is the smaller of given and kMaxColumns: 0, 1, 50, 50 and 50 for the five
    // given counts.
    ASSERT_EQ(given < kMaxColumns ? given : kMaxColumns, table.ColumnCount());
    for (int i = 0; i < table.ColumnCount(); ++i) {
      EXPECT_EQ(attributes[i], table.ColumnAt(i));
      EXPECT_EQ(30u, attributes[i]->name.size());
    }
    for (int i = kMaxColumns; i < given; ++i)
      EXPECT_EQ(std::to_string(i) + std::string(40, 'x'), attributes[i]->name);
    EXPECT_THROW(table.ColumnAt(table.ColumnCount()), std::out_of_range);
    EXPECT_THROW(table.ColumnAt(-1), std::out_of_range);
  }
}

// Table T's names by index are x 0, y 1, a 2, q 3, r 4, a 5 and the empty name 6. Only names are
// compared, byte for byte, and the first equal one wins. So "A" and "ab" find nothing, and the
// empty name finds 6.
TEST(TableTest, ColumnIndexFindsTheFirstColumnWithAnEqualName) {
  Tables tables;
  Table& table =
      tables.Make("T", {{"x", 0}, {"y", 0}, {"a", 0}, {"q", 5}, {"r", 0}, {"a", 7}, {"", 0}});
  Table& other = tables.Make("U", {{"a", 3}, {"y", 0}, {"r ", 0}});
  struct Case {
    const Column* attribute;
    int expected;
  } cases[] = {
      {table.ColumnAt(5), 2},  // the second a gives the first
      {other.ColumnAt(0), 2},  // another table's attribute, by name alone
      {other.ColumnAt(1), 1},
      {other.ColumnAt(2), -1},  // a trailing space makes another
                                // name
      {tables.Attribute("A", 0), -1},
      {tables.Attribute("ab", 0), -1},
      {tables.Attribute("", 0), 6},
      {tables.Attribute("z", 0), -1},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE("'" + c.attribute->name + "'");
    EXPECT_EQ(c.expected, table.ColumnIndex(c.attribute));
  }
}

// AddRow copies the cells, so the later writes to row, the push_back and the clear leave the
// stored rows unchanged. Each row keeps its own length, and CellAt past a row's length throws.
TEST(TableTest, BeteszCopiesTheCells) {
  Tables tables;
  Table& table = tables.Make("T", {{"a", 0}, {"b", 0}});
  const Cell one = tables.Int(1), two = tables.Int(2), three = tables.Int(3);
  std::vector<Cell> row{one, two};
  table.AddRow(row);
  row[0] = two;
  row.push_back(one);
  table.AddRow(std::vector<Cell>{one});  // shorter than the table
  table.AddRow(std::vector<Cell>{two, three});
  row.clear();

  ASSERT_EQ(3, table.RowCount());
  EXPECT_EQ(one, table.CellAt(0, 0));
  EXPECT_EQ(two, table.CellAt(0, 1));
  EXPECT_EQ(one, table.CellAt(1, 0));
  EXPECT_EQ(three, table.CellAt(2, 1));
  EXPECT_EQ(1u, table.RowAt(1).size());
  EXPECT_THROW(table.CellAt(1, 1), std::out_of_range);
  EXPECT_THROW(table.CellAt(3, 0), std::out_of_range);
  EXPECT_THROW(table.CellAt(-1, 0), std::out_of_range);
}

// kMaxRows does not limit AddRow: kMaxRows + 5 rows are all kept.
TEST(TableTest, TakesRowsBeyondTheRowLimit) {
  Tables tables;
  Table& table = tables.Make("T", {{"a", 0}});
  for (int r = 0; r < kMaxRows + 5; ++r) table.AddRow(std::vector{tables.Int(r)});
  EXPECT_EQ(kMaxRows + 5, table.RowCount());
}

TEST(CellTest, ZeroCellIsTheInt0AndTheEmptyText) {
  Cell cell;
  EXPECT_EQ(0, cell.IntValue());
  EXPECT_EQ("", cell.Text());
  EXPECT_EQ(Cell::FromInt(0), cell);
  EXPECT_EQ(Cell::FromText(nullptr), cell);
}

// A text of up to (1 << 15) - 1 bytes fits in the cell. One of 1 << 15 bytes does not, so it is
// passed by pointer to its view. In both cases the same data pointer and size come back.
TEST(CellTest, HoldsEveryIntAndTheTextGiven) {
  for (std::int32_t value : {0, 1, -1, INT32_MAX, INT32_MIN})
    EXPECT_EQ(value, Cell::FromInt(value).IntValue());
  const std::string longest((1 << 15) - 1, 'x'), longer(1 << 15, 'y');
  for (std::string_view text : {std::string_view("it's"), std::string_view(longest)}) {
    ASSERT_TRUE(Cell::Fits(text));
    EXPECT_EQ(text.data(), Cell::FromText(text).Text().data());
    EXPECT_EQ(text.size(), Cell::FromText(text).Text().size());
  }
  const std::string_view view(longer);
  EXPECT_FALSE(Cell::Fits(view));
  EXPECT_EQ(view.data(), Cell::FromText(&view).Text().data());
  EXPECT_EQ(view.size(), Cell::FromText(&view).Text().size());
  EXPECT_EQ(Cell(), Cell::FromText(std::string_view()));
}

// Writing a table block, by each choice of speed paths.
class WriteTableTest : public testing::TestWithParam<PathChoice> {
 protected:
  // Reads the current test parameter, so each instance writes with its own speed paths.
  static SpeedPaths paths() { return GetParam().paths; }
};

// Johnson-Miller is cut to name's 10 bytes. The quote in O'Neil is written as it is, with no
// escaping.
TEST_P(WriteTableTest, WritesTheHeaderAndOneLinePerRow) {
  Tables tables;
  Table& emp = tables.Make("EMP", {{"id", 0}, {"name", 10}});
  emp.AddRow(std::vector{tables.Int(1), tables.Text("Smith")});
  emp.AddRow(std::vector{tables.Int(2), tables.Text("Johnson-Miller")});
  emp.AddRow(std::vector{tables.Int(-7), tables.Text("O'Neil")});

  EXPECT_EQ(
      "EMP (id int, name char(10))\n"
      "1,'Smith'\n"
      "2,'Johnson-Mi'\n"
      "-7,'O'Neil'\n",
      Written(emp, paths()));
}

// Texts are cut to the column's size but never padded. A zero cell is written as '' in a char
// column and as 0 in an int column. The ints sit on either side of digit-count boundaries, such as
// 99999999 and 100000000, and at both int32 limits.
TEST_P(WriteTableTest, WritesEachValueInItsColumnsForm) {
  Tables tables;
  struct Case {
    int size;
    Cell cell;
    std::string expected;
  } cases[] = {
      {5, tables.Text("abcde"), "'abcde'"},
      {5, tables.Text("abcdefgh"), "'abcde'"},
      {5, tables.Text("ab"), "'ab'"},
      {1, tables.Text("abc"), "'a'"},
      {5, tables.Text(""), "''"},
      {5, tables.Zero(), "''"},
      {9, tables.Text("it's,ok"), "'it's,ok'"},
      {9, tables.Text(" x "), "' x '"},
      {3, tables.Text("\xE9t\xE9s"), "'\xE9t\xE9'"},
      {0, tables.Int(0), "0"},
      {0, tables.Zero(), "0"},
      {0, tables.Int(-7), "-7"},
      {0, tables.Int(9), "9"},
      {0, tables.Int(10), "10"},
      {0, tables.Int(1000001), "1000001"},
      {0, tables.Int(99999999), "99999999"},
      {0, tables.Int(100000000), "100000000"},
      {0, tables.Int(-100000007), "-100000007"},
      {0, tables.Int(999999999), "999999999"},
      {0, tables.Int(1000000000), "1000000000"},
      {0, tables.Int(-1234567890), "-1234567890"},
      {0, tables.Int(INT32_MAX), "2147483647"},
      {0, tables.Int(INT32_MIN), "-2147483648"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.expected);
    // Each case gets its own one-column table T, sized as that case's column.
    Table& table = tables.Make("T", {{"v", c.size}});
    table.AddRow(std::vector{c.cell});
    std::string header =
        c.size == 0 ? "T (v int)\n" : "T (v char(" + std::to_string(c.size) + "))\n";
    EXPECT_EQ(header + c.expected + "\n", Written(table, paths()));
  }
}

// The loop runs in int64 because the step past 1,000,000,000 to 10^10 would overflow int32. Each
// power p adds p-1, p and p+1 and their negatives, skipping any value beyond INT32_MAX. The
// 16-byte buffer holds the 11 characters of INT32_MIN.
TEST(ValueTest, ValueLengthIsTheLengthWrittenByBothWriters) {
  Tables tables;
  std::vector<std::int32_t> ints = {0, -1, INT32_MAX, INT32_MIN, INT32_MIN + 1};
  for (std::int64_t power = 1; power <= INT32_MAX; power *= 10)
    for (std::int64_t near : {power - 1, power, power + 1})
      if (near <= INT32_MAX) {
        ints.push_back(static_cast<std::int32_t>(near));
        ints.push_back(static_cast<std::int32_t>(-near));
      }
  char out[16];
  for (const std::int32_t value : ints) {
    SCOPED_TRACE(value);
    EXPECT_EQ(std::to_string(value).size(), ValueLength(tables.Int(value), 0));
    EXPECT_EQ(std::to_string(value), std::string(out, WriteValue(out, tables.Int(value), 0)));
    EXPECT_EQ(std::to_string(value), std::string(out, WritePlainValue(out, tables.Int(value), 0)));
  }
  // UINT32_MAX, 4294967295, has 10 decimal digits.
  EXPECT_EQ(1u, DecimalLength(0));
  EXPECT_EQ(10u, DecimalLength(UINT32_MAX));
}

// Sizes are normalised in the header, so 250 becomes 100 and -4 becomes 4. Empty names leave an
// empty slot before the type. A name holding a NUL byte is written only up to that byte, so
// "EM\0P" gives "EM".
TEST_P(WriteTableTest, WritesTheHeaderInNormalisedForm) {
  Tables tables;
  struct Case {
    std::string name;
    std::vector<std::pair<std::string, int>> columns;
    std::string expected;
  } cases[] = {
      {"R", {{"a", 0}, {"b", 5}}, "R (a int, b char(5))\n"},
      {"", {{"a", 0}}, " (a int)\n"},
      {"T", {}, "T ()\n"},
      {"W", {{"w", 250}}, "W (w char(100))\n"},
      {"N", {{"n", -4}}, "N (n char(4))\n"},
      {"E", {{"", 0}, {"", 1}}, "E ( int,  char(1))\n"},
      {"EM\0P"s, {{"na\0me"s, 10}}, "EM (na char(10))\n"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.expected);
    EXPECT_EQ(c.expected, Written(tables.Make(c.name, c.columns), paths()));
  }
}

// A size of 101 becomes 100, so the 150-byte text is written as its first 100 bytes.
TEST_P(WriteTableTest, CutsAWideColumnsValuesAt100Bytes) {
  Tables tables;
  Table& table = tables.Make("W", {{"w", 101}});
  table.AddRow(std::vector{tables.Text(std::string(150, 'v'))});
  EXPECT_EQ("W (w char(100))\n'" + std::string(100, 'v') + "'\n", Written(table, paths()));
}

// A row shorter than the table writes only its own cells, with no trailing commas: the second row
// is just "2".
TEST_P(WriteTableTest, WritesOnlyTheCellsThatARowHas) {
  Tables tables;
  Table& table = tables.Make("T", {{"a", 0}, {"b", 3}, {"c", 0}});
  table.AddRow(std::vector{tables.Int(1), tables.Text("xyzw")});
  table.AddRow(std::vector{tables.Int(2)});
  table.AddRow(std::vector{tables.Int(3), tables.Text("u"), tables.Int(4)});
  EXPECT_EQ("T (a int, b char(3), c int)\n1,'xyz'\n2\n3,'u',4\n", Written(table, paths()));
}

// A row with no cells gives no line at all, not even a newline.
TEST_P(WriteTableTest, RowWithoutCellsWritesNothing) {
  Tables tables;
  Table& table = tables.Make("T", {{"a", 0}});
  table.AddRow(std::vector{tables.Int(1)});
  table.AddRow(std::vector<Cell>{});
  table.AddRow(std::vector{tables.Int(2)});
  EXPECT_EQ("T (a int)\n1\n2\n", Written(table, paths()));
}

// Each of the 50 texts is written as its 100 bytes in quotes; the "tail" is cut off because the
// size is 100.
TEST_P(WriteTableTest, WritesRowsBeyondOneReportBuffer) {
  Tables tables;
  std::vector<std::pair<std::string, int>> columns;
  for (int i = 0; i < kMaxColumns; ++i) columns.push_back({std::to_string(i), 100});
  Table& table = tables.Make("T", columns);
  std::vector<Cell> row;
  std::string line;
  for (int i = 0; i < kMaxColumns; ++i) {
    std::string text(100, static_cast<char>('A' + i % 26));
    row.push_back(tables.Text(text + "tail"));
    if (i > 0) line += ',';
    line.append(1, '\'').append(text).append(1, '\'');
  }
  // The division rounds down, so the rows written exceed twice Report::kBufferSize by more than
  // five lines. The output therefore runs past the buffer at least twice.
  const int rows = 2 * static_cast<int>(Report::kBufferSize / line.size()) + 7;
  for (int r = 0; r < rows; ++r) table.AddRow(row);

  std::string written = Written(table, paths());
  std::string expected_rows;
  for (int r = 0; r < rows; ++r) expected_rows += line + "\n";
  std::size_t header_end = written.find('\n') + 1;
  EXPECT_EQ(expected_rows.size(), written.size() - header_end);
  // Only the part after the header line is compared, and the size is checked first so that a
  // missing or extra line shows up plainly.
  EXPECT_TRUE(written.compare(header_end, std::string::npos, expected_rows) == 0);
}

// ReaderAndWriterChoices gives the path choices, and ChoiceName names each instance.
INSTANTIATE_TEST_SUITE_P(Paths, WriteTableTest, testing::ValuesIn(ReaderAndWriterChoices()),
                         ChoiceName);

}  // namespace
