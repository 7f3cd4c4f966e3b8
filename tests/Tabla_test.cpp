// The table model: limits on names and attributes, lookup by name, rows, and
// the table block that Kiir writes.
#include "Tabla.h"

#include <climits>
#include <cstdint>
#include <deque>
#include <stdexcept>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include <gtest/gtest.h>

#include "report.h"
#include "test_support.h"

using namespace std::string_literals;
using namespace std::string_view_literals;

namespace {

// Builds tables by hand and keeps alive everything they point at.
class Tables {
 public:
  // The attribute lives in a deque, whose emplace_back never moves earlier elements, so the
  // returned pointer stays valid while more attributes, texts and tables are added.
  TAttributum* Attribute(std::string name, int size) {
    return &attributes_.emplace_back(std::move(name), size);
  }
  // Each column gets a fresh attribute owned by this builder, so two tables never share an
  // attribute object, even for equal names. The table also sits in a deque, so the returned
  // reference survives later calls to Make.
  Tabla& Make(std::string name,
              const std::vector<std::pair<std::string, int>>& columns) {
    std::vector<TAttributum*> attributes;
    for (const auto& [column, size] : columns)
      attributes.push_back(Attribute(column, size));
    return tables_.emplace_back(std::move(name), attributes);
  }
  static DataType Int(std::int32_t value) { return DataType::FromInt(value); }
  // The cell holds a pointer to a string_view. The view and the string it looks at are both stored
  // here, so the cell points at the stored copy and not at the argument, which dies on return.
  DataType Text(std::string text) {
    return DataType::FromText(&views_.emplace_back(texts_.emplace_back(std::move(text))));
  }
  // This is a default-constructed cell, which DataTypeTest shows equals both the int 0 and the
  // empty text.
  static DataType Zero() { return DataType(); }

 private:
  // Deques rather than vectors, so that growth keeps every earlier element in place and every
  // pointer handed out stays valid for the builder's lifetime.
  std::deque<std::string> texts_;
  std::deque<std::string_view> views_;
  std::deque<TAttributum> attributes_;
  std::deque<Tabla> tables_;
};


// A negative size counts by its absolute value, and anything above 100 becomes 100, for example
// -250 gives 100 and -3 gives 3. INT_MIN, whose absolute value has no int, is expected to give 100
// as well.
TEST(TAttributumTest, SizeIsTheAbsoluteWidthCappedAt100) {
  struct Case {
    int size, expected;
  } cases[] = {
      {0, 0},     {-3, 3},     {1, 1},         {100, 100},    {-100, 100},
      {101, 100}, {-250, 100}, {INT_MAX, 100}, {INT_MIN, 100},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.size);
    EXPECT_EQ(c.expected, TAttributum("a", c.size).Size);
  }
}

// Names are cut to their first 30 bytes, and a name of 30 bytes or fewer, including the empty one,
// is kept whole.
TEST(TablaTest, CutsTheTableNameTo30Bytes) {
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
    EXPECT_EQ(c.expected, tables.Make(c.name, {}).nev());
  }
}

// The Tabla constructor shortens the names of the attribute objects it is given, so the caller's
// own pointers see the cut name. The size is left as it was, and the table keeps the same pointer.
TEST(TablaTest, CutsEachKeptAttributeNameInPlace) {
  Tables tables;
  const std::string thirty(30, 'a');
  TAttributum* exact = tables.Attribute(thirty, 0);
  TAttributum* longer = tables.Attribute(std::string(31, 'b'), 5);
  Tabla table("T", {exact, longer});

  EXPECT_EQ(thirty, exact->Name);
  EXPECT_EQ(std::string(30, 'b'), longer->Name);
  EXPECT_EQ(longer, table.Attributum(1));
  EXPECT_EQ(5, longer->Size);
}

// Each name is its index followed by 40 'x', so every name is longer than 30 bytes and every name
// differs. The kept ones must come out cut to 30 bytes, and those past AttrMax must keep their
// full length.
TEST(TablaTest, KeepsTheFirst50AttributesAndLeavesTheRestUntouched) {
  for (int given : {0, 1, 50, 51, 60}) {
    SCOPED_TRACE(given);
    Tables tables;
    std::vector<TAttributum*> attributes;
    for (int i = 0; i < given; ++i)
      attributes.push_back(tables.Attribute(std::to_string(i) + std::string(40, 'x'), 0));
    Tabla table("T", attributes);

    ASSERT_EQ(given < AttrMax ? given : AttrMax, table.AttributumSzam());
    for (int i = 0; i < table.AttributumSzam(); ++i) {
      EXPECT_EQ(attributes[i], table.Attributum(i));
      EXPECT_EQ(30u, attributes[i]->Name.size());
    }
    for (int i = AttrMax; i < given; ++i)
      EXPECT_EQ(std::to_string(i) + std::string(40, 'x'), attributes[i]->Name);
    // Attributum checks its index, so both one past the last kept attribute and -1 throw.
    EXPECT_THROW(table.Attributum(table.AttributumSzam()), std::out_of_range);
    EXPECT_THROW(table.Attributum(-1), std::out_of_range);
  }
}

// Columns 2 and 5 are both named "a", and column 6 has the empty name. GetIndex compares names
// only, byte for byte, and returns the first match, or -1 when there is none.
TEST(TablaTest, GetIndexFindsTheFirstColumnWithAnEqualName) {
  Tables tables;
  Tabla& table = tables.Make(
      "T", {{"x", 0}, {"y", 0}, {"a", 0}, {"q", 5}, {"r", 0}, {"a", 7}, {"", 0}});
  Tabla& other = tables.Make("U", {{"a", 3}, {"y", 0}, {"r ", 0}});
  struct Case {
    const TAttributum* attribute;
    int expected;
  } cases[] = {
      {table.Attributum(5), 2},  // the second a gives the first
      {other.Attributum(0), 2},  // another table's attribute, by name alone
      {other.Attributum(1), 1},
      {other.Attributum(2), -1},  // a trailing space makes another name
      {tables.Attribute("A", 0), -1},
      {tables.Attribute("ab", 0), -1},
      {tables.Attribute("", 0), 6},
      {tables.Attribute("z", 0), -1},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE("'" + c.attribute->Name + "'");
    EXPECT_EQ(c.expected, table.GetIndex(c.attribute));
  }
}

// Changing, growing or clearing the source vector after betesz must leave the stored rows alone.
// Each row keeps its own cell count, so the one-cell row 1 throws on column 1 even though the
// table has two columns.
TEST(TablaTest, BeteszCopiesTheCells) {
  Tables tables;
  Tabla& table = tables.Make("T", {{"a", 0}, {"b", 0}});
  const DataType one = tables.Int(1), two = tables.Int(2), three = tables.Int(3);
  std::vector<DataType> row{one, two};
  table.betesz(row);
  row[0] = two;
  row.push_back(one);
  table.betesz(std::vector<DataType>{one});  // shorter than the table
  table.betesz(std::vector<DataType>{two, three});
  row.clear();

  ASSERT_EQ(3, table.SorSzam());
  EXPECT_EQ(one, table.Sor(0, 0));
  EXPECT_EQ(two, table.Sor(0, 1));
  EXPECT_EQ(one, table.Sor(1, 0));
  EXPECT_EQ(three, table.Sor(2, 1));
  EXPECT_EQ(1u, table.SorCellak(1).size());
  EXPECT_THROW(table.Sor(1, 1), std::out_of_range);
  EXPECT_THROW(table.Sor(3, 0), std::out_of_range);
  EXPECT_THROW(table.Sor(-1, 0), std::out_of_range);
}

// SorMax does not cap the row count: all SorMax + 5 inserted rows are kept.
TEST(TablaTest, TakesRowsBeyondSorMax) {
  Tables tables;
  Tabla& table = tables.Make("T", {{"a", 0}});
  for (int r = 0; r < SorMax + 5; ++r) table.betesz(std::vector{tables.Int(r)});
  EXPECT_EQ(SorMax + 5, table.SorSzam());
}

// The default cell reads as 0 and as the empty text, and it compares equal to FromInt(0) and to
// FromText(nullptr).
TEST(DataTypeTest, ZeroCellIsTheInt0AndTheEmptyText) {
  DataType cell;
  EXPECT_EQ(0, cell.IntValue());
  EXPECT_EQ("", cell.Text());
  EXPECT_EQ(DataType::FromInt(0), cell);
  EXPECT_EQ(DataType::FromText(nullptr), cell);
}

// FromText keeps the given pointer instead of copying the bytes: the text's data is the very
// address of the view's data, so the view must outlive the cell.
TEST(DataTypeTest, HoldsEveryIntAndTheTextGiven) {
  for (std::int32_t value : {0, 1, -1, INT32_MAX, INT32_MIN})
    EXPECT_EQ(value, DataType::FromInt(value).IntValue());
  const std::string_view text = "it's";
  EXPECT_EQ(text.data(), DataType::FromText(&text).Text().data());
  EXPECT_EQ(text, DataType::FromText(&text).Text());
}

// The header lists each column as "name int" for size 0 and "name char(n)" otherwise. Rows are
// comma-separated and texts are quoted with apostrophes and not escaped. Texts are cut to the
// column width, so "Johnson-Miller" in char(10) becomes "Johnson-Mi".
TEST(KiirTest, WritesTheHeaderAndOneLinePerRow) {
  Tables tables;
  Tabla& emp = tables.Make("EMP", {{"id", 0}, {"name", 10}});
  emp.betesz(std::vector{tables.Int(1), tables.Text("Smith")});
  emp.betesz(std::vector{tables.Int(2), tables.Text("Johnson-Miller")});
  emp.betesz(std::vector{tables.Int(-7), tables.Text("O'Neil")});

  EXPECT_EQ(
      "EMP (id int, name char(10))\n"
      "1,'Smith'\n"
      "2,'Johnson-Mi'\n"
      "-7,'O'Neil'\n",
      Written(emp));
}

// Texts are cut by bytes, not characters: the case "\xE9t\xE9s" in width 3 keeps three bytes. The
// zero cell is written as '' in a char column and as 0 in an int column. A comma or apostrophe
// inside a text is written unchanged.
TEST(KiirTest, WritesEachValueInItsColumnsForm) {
  Tables tables;
  struct Case {
    int size;
    DataType cell;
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
      {0, tables.Int(INT32_MAX), "2147483647"},
      {0, tables.Int(INT32_MIN), "-2147483648"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.expected);
    // Each case gets its own one-column table, so the header names that case's width.
    Tabla& table = tables.Make("T", {{"v", c.size}});
    table.betesz(std::vector{c.cell});
    std::string header = c.size == 0 ? "T (v int)\n"
                                     : "T (v char(" + std::to_string(c.size) + "))\n";
    EXPECT_EQ(header + c.expected + "\n", Written(table));
  }
}

// Width -4 is written as char(4) and 250 as char(100). An empty name leaves only its separating
// space. The s suffix keeps the embedded NUL in the name, and the expected header stops at it.
TEST(KiirTest, WritesTheHeaderInNormalisedForm) {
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
    EXPECT_EQ(c.expected, Written(tables.Make(c.name, c.columns)));
  }
}

// Width 101 is capped to 100 both in the header and in the cut of the 150-byte value.
TEST(KiirTest, CutsAWideColumnsValuesAt100Bytes) {
  Tables tables;
  Tabla& table = tables.Make("W", {{"w", 101}});
  table.betesz(std::vector{tables.Text(std::string(150, 'v'))});
  EXPECT_EQ("W (w char(100))\n'" + std::string(100, 'v') + "'\n", Written(table));
}

// A short row writes only the cells it has, with no trailing commas for the missing ones.
TEST(KiirTest, WritesOnlyTheCellsThatARowHas) {
  Tables tables;
  Tabla& table = tables.Make("T", {{"a", 0}, {"b", 3}, {"c", 0}});
  table.betesz(std::vector{tables.Int(1), tables.Text("xyzw")});
  table.betesz(std::vector{tables.Int(2)});
  table.betesz(std::vector{tables.Int(3), tables.Text("u"), tables.Int(4)});
  EXPECT_EQ("T (a int, b char(3), c int)\n1,'xyz'\n2\n3,'u',4\n", Written(table));
}

// The empty row produces no line at all, not even a newline.
TEST(KiirTest, RowWithoutCellsWritesNothing) {
  Tables tables;
  Tabla& table = tables.Make("T", {{"a", 0}});
  table.betesz(std::vector{tables.Int(1)});
  table.betesz(std::vector<DataType>{});
  table.betesz(std::vector{tables.Int(2)});
  EXPECT_EQ("T (a int)\n1\n2\n", Written(table));
}

// Every column is 100 wide and each text is 100 copies of a letter plus "tail", so each value is
// cut back to the letter run. The expected line is built here alongside the row.
TEST(KiirTest, WritesRowsBeyondOneReportBuffer) {
  Tables tables;
  std::vector<std::pair<std::string, int>> columns;
  for (int i = 0; i < AttrMax; ++i) columns.push_back({std::to_string(i), 100});
  Tabla& table = tables.Make("T", columns);
  std::vector<DataType> row;
  std::string line;
  for (int i = 0; i < AttrMax; ++i) {
    std::string text(100, static_cast<char>('A' + i % 26));
    row.push_back(tables.Text(text + "tail"));
    if (i > 0) line += ',';
    line.append(1, '\'').append(text).append(1, '\'');
  }
  // Twice the rows that fit in one buffer, plus seven, so the rows run across several buffer
  // fills.
  const int rows = 2 * static_cast<int>(Report::kBufferSize / line.size()) + 7;
  for (int r = 0; r < rows; ++r) table.betesz(row);

  std::string written = Written(table);
  std::string expected_rows;
  for (int r = 0; r < rows; ++r) expected_rows += line + "\n";
  // Only the part after the header line is compared. EXPECT_TRUE over compare avoids printing two
  // huge strings when the check fails.
  std::size_t header_end = written.find('\n') + 1;
  EXPECT_EQ(expected_rows.size(), written.size() - header_end);
  EXPECT_TRUE(written.compare(header_end, std::string::npos, expected_rows) == 0);
}

}  // namespace
