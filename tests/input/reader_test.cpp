// The input reader: column lists, data lines, and the layout of a whole input
// file read from memory.
#include "reader.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <deque>
#include <string>
#include <string_view>
#include <vector>

#include "column_list.h"
#include "data_line.h"
#include "error.h"
#include "line_reader.h"
#include "memory.h"
#include "report.h"
#include "table_writer.h"
#include "test_support.h"

using namespace std::string_literals;

namespace {

// Attributes as "'name' size", joined by ", ".
std::string Described(const std::vector<Column*>& attributes) {
  // Makes attribute lists comparable as one string. A size of 0 stands for an int column.
  std::string described;
  for (const Column* attribute : attributes) {
    if (!described.empty()) described += ", ";
    described += "'" + attribute->name + "' " + std::to_string(attribute->size);
  }
  return described;
}

// Every table of the input, each as Write writes it.
std::string WrittenTables(const Input& input) {
  // Written renders each table as its header line followed by its rows, so this returns all tables
  // joined in input order.
  std::string out;
  for (const Table* table : input.tables) out += Written(*table, input.paths);
  return out;
}

// A column list of `count` int columns c100, c101, ... in ascending order.
std::string IntColumns(int count) {
  // c100 to c1xx all have three digits, so their names sort in the same order they are listed, up
  // to 900 columns.
  std::string list;
  for (int i = 0; i < count; ++i) {
    if (i > 0) list += ", ";
    list.append(1, 'c').append(std::to_string(100 + i)).append(" int");
  }
  return list;
}

// The message of the Error that reading bytes by paths throws, which must
// be an input error; empty when none.
std::string ReadError(const std::string& bytes, SpeedPaths paths) {
  // The Input is built outside the try, so only ReadInput is under test. Its errors must be input
  // errors.
  Input input("in.txt", bytes, paths);
  try {
    ReadInput(input);
  } catch (const Error& error) {
    EXPECT_EQ(ErrorKind::kInput, error.kind);
    return error.message;
  }
  return "";
}

// The cases show these rules. A name ends at its first space after leading spaces, and a tab does
// not end it. An item with no space, such as "id", has an empty name. The width comes from digits,
// with blanks and signs skipped and any other byte ending the number. Without a closing ')', the
// width is 0. Widths above 100 are cut to 100. Some spellings, such as "int", "text", lower-case
// "string(10)" and "char(10) not null", give width 0.
TEST(ParseColumnsTest, TurnsEachItemIntoOneAttribute) {
  struct Case {
    std::string item, name;
    int size;
  } cases[] = {
      {"id int", "id", 0},
      {"name char(20)", "name", 20},
      {"  id   int  ", "id", 0},
      {"title char(10)", "title", 10},
      {"name char", "name", 0},
      {"name char()", "name", 0},
      {"name char(0)", "name", 0},
      {"name char(-5)", "name", 5},
      {"name char(200)", "name", 100},
      {"name char( 2 0 )", "name", 20},
      {"name char(\t7)", "name", 7},
      {"name char(- 5)", "name", 5},
      {"name char(1x)", "name", 1},
      {"name char(x)", "name", 0},
      {"name char(10", "name", 0},
      {"name char(3)(4)", "name", 3},
      {"name (10)", "name", 10},
      {"name 10)", "name", 10},
      {"name varchar(10)", "name", 10},
      {"name CHAR(10)", "name", 10},
      {"name STRING(10)", "name", 10},
      {"name INT", "name", 0},
      {"name integer", "name", 0},
      {"name text", "name", 0},
      {"name date", "name", 0},
      {"name float", "name", 0},
      {"name string(10)", "name", 0},
      {"name char(10) not null", "name", 0},
      {"name\tchar(5)", "", 0},
      {"\tname char(5)", "\tname", 5},
      {"id", "", 0},
      {"id ", "id", 0},
      {"   ", "", 0},
      {"n\xE9v char(4)", "n\xE9v", 4},
      {std::string(40, 'x') + " int", std::string(40, 'x'), 0},
      // Widths beyond the 32-bit range count as 100.
      {"w char(2147483647)", "w", 100},
      {"w char(2147483648)", "w", 100},
      {"w char(-2147483648)", "w", 100},
      {"w char(-2147483649)", "w", 100},
      {"w char(99999999999999999999)", "w", 100},
      {"w char(0000000000000000000007)", "w", 7},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE("'" + c.item + "'");
    Arena arena;
    // The third argument caps how many items are read, and 100 is well above one.
    std::vector<Column*> attributes = ParseColumns(c.item, arena, 100);
    // Every single item, even blank or nameless, must give exactly one attribute.
    ASSERT_EQ(1u, attributes.size());
    EXPECT_EQ(c.name, attributes[0]->name);
    EXPECT_EQ(c.size, attributes[0]->size);
  }
}

// A trailing comma adds no item, but an empty item elsewhere gives a nameless attribute of width
// 0. A comma inside parentheses still cuts, so decimal(10,2) splits in two. A repeated name is
// kept as given.
TEST(ParseColumnsTest, CutsTheListAtEveryComma) {
  struct Case {
    std::string list, attributes;
  } cases[] = {
      {"", ""},
      {"id int, name char(20)", "'id' 0, 'name' 20"},
      {"id int,", "'id' 0"},
      {"id int,,x int", "'id' 0, '' 0, 'x' 0"},
      {",id int", "'' 0, 'id' 0"},
      {",", "'' 0"},
      {"a int , b char(3)", "'a' 0, 'b' 3"},
      {"price decimal(10,2)", "'price' 0, '' 0"},
      {"b int, a int, b char(2)", "'b' 0, 'a' 0, 'b' 2"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE("'" + c.list + "'");
    Arena arena;
    EXPECT_EQ(c.attributes, Described(ParseColumns(c.list, arena, 100)));
  }
}

// Items past the cap are not parsed at all, so c never appears.
TEST(ParseColumnsTest, StopsAfterTheItemsAsked) {
  Arena arena;
  EXPECT_EQ("'a' 0, 'b' 0", Described(ParseColumns("a int, b int, c int", arena, 2)));
}

// One table whose columns have the given sizes, fed data lines by ReadDataLine.
class ReadDataLineTest : public ::testing::Test {
 protected:
  // A column list of `dropped` more items than the columns kept.
  Table* MakeTable(const std::vector<int>& sizes, std::size_t dropped = 0) {
    // Columns are named a, b, c, ... in order. They live in the deque attributes_, so the Column
    // pointers stay valid as later calls add more.
    std::vector<Column*> attributes;
    for (std::size_t i = 0; i < sizes.size(); ++i)
      attributes.push_back(
          &attributes_.emplace_back(std::string(1, static_cast<char>('a' + i)), sizes[i]));
    // declared_columns counts the dropped items too. Value-count errors are checked against this
    // count, as the refusal cases below show.
    source_.declared_columns = sizes.size() + dropped;
    source_.header_line = 7;
    // tables_ is a deque too, so the returned Table pointer outlives later calls.
    return &tables_.emplace_back("R", attributes);
  }
  // The cells of the table's last row, as "1;'abc'"; "none" for no row.
  static std::string LastRow(const Table& table) {
    // "none" tells a line that added no row from a row with empty cells.
    if (table.RowCount() == 0) return "none";
    std::string described;
    Row row = table.RowAt(table.RowCount() - 1);
    for (std::size_t k = 0; k < row.size(); ++k) {
      if (k > 0) described += ';';
      // A width of 0 marks an int column. Any other width is shown as text between quotes.
      if (table.ColumnAt(static_cast<int>(k))->size == 0) {
        described += std::to_string(row[k].IntValue());
      } else {
        described.append(1, '\'').append(row[k].Text()).append(1, '\'');
      }
    }
    return described;
  }

  // Input is only needed for the file name in messages, so no bytes are given.
  Input input_{"in.txt", ""};
  TableSource source_;
  std::deque<Column> attributes_;
  std::deque<Table> tables_;
};

// Ints skip blanks and a leading tab, accept a sign, and stop at any other byte, so "4\t2" gives
// 4, "3.7" gives 3, and "'12'" gives 0. A text takes what lies between its first and last quotes
// on the field, and is not cut at reading. An unquoted or unclosed text is empty. A comma inside
// quotes still splits fields, so "'a,b',2" gives '', '' and 2. An empty line adds no row, and "1"
// for two columns gives a short row of one cell.
TEST_F(ReadDataLineTest, MakesOneCellPerField) {
  struct Case {
    std::string line;
    std::vector<int> sizes;
    std::string row;
  } cases[] = {
      {"1,'abc'", {0, 5}, "1;'abc'"},
      {"", {0}, "none"},
      {"1,2,", {0, 0}, "1;2"},
      {",1", {0, 0}, "0;1"},
      {"1,,3", {0, 0, 0}, "1;0;3"},
      {"1", {0, 0}, "1"},
      {"'abcdef'", {3}, "'abcdef'"},
      {"abc", {5}, "''"},
      {"'abc", {5}, "''"},
      {"''", {5}, "''"},
      {"'it''s'", {9}, "'it''s'"},
      {"'a' 'b'", {5}, "'a' 'b'"},
      {"x'abc'y", {5}, "'abc'"},
      {" 'x' ", {5}, "'x'"},
      {"' x '", {5}, "' x '"},
      {"'a,b',2", {5, 5, 0}, "'';'';2"},
      {"12", {5}, "''"},
      {"1 2", {0}, "12"},
      {"- 5", {0}, "-5"},
      {"+7", {0}, "7"},
      {"'12'", {0}, "0"},
      {"12abc", {0}, "12"},
      {"\t42", {0}, "42"},
      {"4\t2", {0}, "4"},
      {"3.7", {0}, "3"},
      {"0x1A", {0}, "0"},
      {"   ", {5}, "''"},
      {"   ", {0}, "0"},
      {",", {0}, "0"},
      {"2147483647,-2147483648", {0, 0}, "2147483647;-2147483648"},
      {"'\xE9t\xE9'", {5}, "'\xE9t\xE9'"},
      {"'ab\0cd'"s, {5}, "'ab'"},
      {"1\0"
       "2"s,
       {0},
       "1"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE("'" + c.line + "'");
    Table* table = MakeTable(c.sizes);
    // The 4 is the line number that errors and first_short_row record.
    ReadDataLine(c.line, table, input_, source_, 4);
    EXPECT_EQ(c.row, LastRow(*table));
    // A fresh table per case, so at most the one row from this line.
    EXPECT_LE(table->RowCount(), 1);
  }
}

// The table keeps columns a and b but declares two more. Values of the dropped columns are skipped
// without being read, so neither "x" nor an out-of-range int raises an error.
TEST_F(ReadDataLineTest, DropsTheValuesOfDroppedColumns) {
  struct Case {
    std::string line, row;
  } cases[] = {
      {"1,'ab',3,4", "1;'ab'"},
      {"1,'ab',x,99999999999", "1;'ab'"},  // dropped values are not read
      {"1,'ab',,", "1;'ab'"},
      {"1,'ab'", "1;'ab'"},
      {"1", "1"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE("'" + c.line + "'");
    Table* table = MakeTable({0, 5}, 2);
    ReadDataLine(c.line, table, input_, source_, 4);
    EXPECT_EQ(c.row, LastRow(*table));
  }
  EXPECT_EQ(4, source_.first_short_row);  // fewer values than the kept columns
}

TEST_F(ReadDataLineTest, RecordsTheFirstShortRow) {
  Table* table = MakeTable({0, 5});
  ReadDataLine("1,'a'", table, input_, source_, 4);
  EXPECT_EQ(0, source_.first_short_row);
  ReadDataLine("2", table, input_, source_, 5);
  ReadDataLine("3,'c'", table, input_, source_, 6);
  ReadDataLine("", table, input_, source_, 7);
  ReadDataLine("4", table, input_, source_, 8);
  EXPECT_EQ(5, source_.first_short_row);
  EXPECT_EQ(4, table->RowCount());
}

// A line is as written when it holds exactly the bytes that WriteTableRow writes
// for its row: then, and only then, copying it gives the same report.
TEST_F(ReadDataLineTest, TellsWhetherTheLineIsAsWritten) {
  // ReadDataLine returns whether the line is already canonical. That holds only when it equals
  // WriteTableRow's output for the row it produced. Ints with a sign other than a leading minus,
  // leading zeros, -0 or blanks are not canonical, and neither is a text wider than its column,
  // since the writer cuts it. A trailing comma, a value of a dropped column and a final CR all
  // make a line non-canonical too.
  struct Case {
    std::string line;
    std::vector<int> sizes;
    bool written;
    std::size_t dropped = 0;
  } cases[] = {
      {"1,'abc'", {0, 5}, true},  {"0,-7,2147483647,-2147483648", {0, 0, 0, 0}, true},
      {"''", {5}, true},          {"'abcde'", {5}, true},
      {"'it''s'", {9}, true},     {"'a' 'b'", {5}, true},
      {"' x '", {5}, true},       {"'x\ry'", {5}, true},
      {"'\xE9t\xE9'", {5}, true}, {"1", {0, 0}, true},  // a short row writes its values alone
      {"1,2,", {0, 0}, false},    {"1,'ab',3", {0, 5}, false, 1},  // a value of a dropped column
      {"1,,3", {0, 0, 0}, false}, {",", {0}, false},
      {"-0", {0}, false},         {"007", {0}, false},
      {"00", {0}, false},         {"+7", {0}, false},
      {" 7", {0}, false},         {"7 ", {0}, false},
      {"1 2", {0}, false},        {"\t42", {0}, false},
      {"12abc", {0}, false},      {"1\0"s, {0}, false},
      {"-", {0}, false},          {"'12'", {0}, false},
      {"12", {5}, false},         {"'abcdef'", {5}, false},
      {"'ab\0cd'"s, {5}, false},  {"x'abc'", {5}, false},
      {"'abc'y", {5}, false},     {" 'x'", {5}, false},
      {"'a'\r", {5}, false},      {"abc", {5}, false},
      {"'abc", {5}, false},       {"'", {5}, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE("'" + c.line + "'");
    Table* table = MakeTable(c.sizes, c.dropped);
    EXPECT_EQ(c.written, ReadDataLine(c.line, table, input_, source_, 4));
    // Every case here produces exactly one row, so RowAt(0) is safe to use below.
    ASSERT_EQ(1, table->RowCount());
    std::string out;
    // The report uses its default speed paths, since only the bytes of the row matter here.
    Report report(&out);
    WriteTableRow(report, *table, table->RowAt(0));
    report.close();
    // Writing the row back must reproduce the line exactly when, and only when, ReadDataLine
    // called it canonical.
    EXPECT_EQ(c.written, out == c.line + "\n") << out;
  }
}

// Values are counted against the declared items, kept or dropped, and one empty value after a
// final comma is not counted. So "1,2,3," and "1,,," both give 3 values. In the fifth case, 2 kept
// plus 3 dropped columns make 5 declared, against 6 values.
TEST_F(ReadDataLineTest, RefusesMoreValuesThanColumnsAndIntsOutOfRange) {
  struct Case {
    std::string line;
    std::vector<int> sizes;
    std::string message;
    std::size_t dropped = 0;
  } cases[] = {
      {"1,2,3", {0, 0}, "in.txt:9: 3 values for table 'R' with 2 columns, declared at line 7"},
      {"1,2,3,", {0, 0}, "in.txt:9: 3 values for table 'R' with 2 columns, declared at line 7"},
      {"1,,,", {0, 0}, "in.txt:9: 3 values for table 'R' with 2 columns, declared at line 7"},
      {"1,2,3", {0}, "in.txt:9: 3 values for table 'R' with 2 columns, declared at line 7", 1},
      {"1,2,3,4,5,6",
       {0, 5},
       "in.txt:9: 6 values for table 'R' with 5 columns, declared at line 7",
       3},
      {"2147483648",
       {0},
       "in.txt:9: integer out of range in column 'a' of table 'R': '2147483648'"
       " is not within -2147483648 to 2147483647"},
      {"'x',-2147483649",
       {5, 0},
       "in.txt:9: integer out of range in column 'b' of table 'R': "
       "'-2147483649' is not within -2147483648 to 2147483647"},
      {"99999999999999999999",
       {0},
       "in.txt:9: integer out of range in column 'a' of table 'R': '99999999999999999999'"
       " is not within -2147483648 to 2147483647"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE("'" + c.line + "'");
    Table* table = MakeTable(c.sizes, c.dropped);
    try {
      ReadDataLine(c.line, table, input_, source_, 9);
      ADD_FAILURE() << "no error";
    } catch (const Error& error) {
      EXPECT_EQ(ErrorKind::kInput, error.kind);
      EXPECT_EQ(9, error.line);
      EXPECT_EQ(c.message, error.message);
    }
    // A refused line adds no partial row.
    EXPECT_EQ(0, table->RowCount());
  }
}

// Blocks of short lines whose LFs, empty lines and lines of a CR alone fall
// at and around each 64-byte step of the masks: they count the rows that
// the plain count counts, at several limits.
TEST(BlockLengthTest, CountsByMasksWhatItCountsLineByLine) {
  // Lines as written for R(t char(100)) of 3 to 66 bytes.
  auto lines = [](std::initializer_list<std::size_t> lengths) {
    // Each length counts both quotes but not the LF, so {20, 20, 20} takes 3 × 21 = 63 bytes and
    // {21, 20, 20} takes 64.
    std::string block;
    for (std::size_t length : lengths) block.append(1, '\'').append(length - 2, 'x').append("'\n");
    return block;
  };
  // Lines that fill a mask but for its last byte, and the whole mask.
  const std::string sixty_three = lines({20, 20, 20}), sixty_four = lines({21, 20, 20});
  const struct {
    const char* what;
    std::string block;
  } cases[] = {
      {"lines of every length up to a mask's",
       lines({3,  4,  5,  6,  7,  8,  9,  10, 11, 12, 13, 14, 15, 16,
              17, 18, 19, 20, 30, 40, 50, 60, 62, 63, 3,  63, 62, 5})},
      {"an empty line as the mask's last byte", sixty_three + "\n\nS(u int)\n1\n"},
      {"an empty line as the next mask's first byte", sixty_four + "\n\nS(u int)\n1\n"},
      {"an empty line just past the mask", sixty_three + "'x'\n\nS(u int)\n1\n"},
      {"a CR alone across the mask's end", sixty_three + "\r\n'y'\n"},
      {"a CR alone as the next mask's first byte", sixty_four + "\r\n'y'\n"},
      {"a CR that starts a line", sixty_three + "\r'x'\n\r\n'y'\n"},
      {"a tab that starts a line", lines({10, 10}) + "\t'x'\n'y'\n"},
      {"a CR alone without a line end", lines({10, 10}) + "\r"},
      {"a last line without a line end", sixty_three + "'x'"},
      {"CR LF line ends", "'ab'\r\n'cd'\r\n\r\n'e'\n"},
      {"a first line of one byte", "1\n'x'\n"},
      {"a first line longer than a mask", lines({66, 3, 4}) + "\n'y'\n"},
      {"an empty block", "\nS(u int)\n1\n"},
  };
  // BlockLength counts line by line and MaskedBlockLength counts 64 bytes at a time by masks. They
  // must agree at each limit, including limits that fall inside a mask.
  for (const auto& [what, block] : cases) {
    SCOPED_TRACE(what);
    const Bytes bytes(block);
    const LineReader reader(bytes);
    // most = 0 asks for nothing, and kMaxRows stands above every block here.
    for (const std::int64_t most : {0, 1, 2, 3, 5, 29, kMaxRows}) {
      SCOPED_TRACE(most);
      EXPECT_EQ(BlockLength(reader, most), MaskedBlockLength(reader, most));
    }
  }
  // The count ahead of a reader that has reached the end is none.
  const Bytes bytes(std::string_view("'x'"));
  // "'x'" has no line end, so one Read consumes the whole input.
  LineReader reader(bytes);
  reader.Read();
  EXPECT_EQ(0u, MaskedBlockLength(reader, kMaxRows));
}

// Reading the whole input, by each choice of speed paths.
class ReadInputTest : public testing::TestWithParam<PathChoice> {
 protected:
  // The choice of speed paths under test, read by each test in this suite.
  static SpeedPaths paths() { return GetParam().paths; }
};

// The title is the first line, with a CR before its LF removed. Each table is shown as Written
// renders it. A header without a line end is left unread rather than made into a table. Spaces
// inside a name are dropped, but a tab is kept. The list runs up to the last ')'. A line right
// after data is read as data, so "S(b int)" gives 0. The cases also show that a header whose list
// is empty takes no data lines, so the next line is read as a header.
TEST_P(ReadInputTest, ReadsTheLayoutOfTheInputFile) {
  struct Case {
    const char* what;
    std::string bytes, command, tables;
  } cases[] = {
      {"two blocks",
       "R * S\n\nR(a int, b char(5))\n1,'alpha'\n2,'beta'\n\nS(b char(10), c int)\n'alpha',10\n",
       "R * S", "R (a int, b char(5))\n1,'alpha'\n2,'beta'\nS (b char(10), c int)\n'alpha',10\n"},
      {"CR LF line ends",
       "R * S\r\n\r\nR(a int, b char(5))\r\n1,'alpha'\r\n2,'beta'\r\n\r\n"
       "S(b char(10), c int)\r\n'alpha',10\r\n",
       "R * S", "R (a int, b char(5))\n1,'alpha'\n2,'beta'\nS (b char(10), c int)\n'alpha',10\n"},
      {"a CR not before LF stays", "c\r\r\n\nR(a char(5))\n'x\ry'\n'z'\r", "c\r",
       "R (a char(5))\n'x\ry'\n'z'\n"},
      {"no final line end", "c\n\nR(a int)\n1\n2", "c", "R (a int)\n1\n2\n"},
      {"header last, with line end", "c\n\nR(a int)\n", "c", "R (a int)\n"},
      {"header last, without line end", "c\n\nR(a int)", "c", ""},
      {"header last after a block", "c\n\nR(a int)\n1\n\nS(b int)", "c", "R (a int)\n1\n"},
      {"runs of empty lines", "c\n\n\n\nR(a int)\n1\n\n\n\nS(b int)\n2\n\n\n", "c",
       "R (a int)\n1\nS (b int)\n2\n"},
      {"empty file", "", "", ""},
      {"file ends within line 1", "command", "command", ""},
      {"command line only", "c\n", "c", ""},
      {"command line and empty lines", "c\n\n\n\n", "c", ""},
      {"empty command line", "\n\nR(a int)\n1\n", "", "R (a int)\n1\n"},
      {"second line last, without line end", "c\nR(a int)", "c", ""},
      {"second line a header", "c\nR(a int)\n1\n", "c", "R (a int)\n1\n"},
      {"line of spaces as header", "c\n\n   \nR(a int)\n1\n\nS(b int)\n", "c",
       " ()\nR (a int)\n1\nS (b int)\n"},
      {"spaces in the table name", "c\n\n My Table (a int)\n", "c", "MyTable (a int)\n"},
      {"tab in the table name", "c\n\nMy\tT(a int)\n", "c", "My\tT (a int)\n"},
      {"text after the last ')'", "c\n\nR(a int) trailing\n1\n", "c", "R (a int)\n1\n"},
      {"list up to the last ')'", "c\n\nR(a char(3), b int))x\n'p',2\n", "c",
       "R (a char(3), b int)\n'p',2\n"},
      {"header without '('", "c\n\nRa int)\n1\n", "c", " (Ra int)\n1\n"},
      {"empty list, then headers", "c\n\nR()\nS(a int)\n1\n", "c", "R ()\nS (a int)\n1\n"},
      {"no ')' after '('", "c\n\nR(a int\nS(b int)\n2\n", "c", "R ()\nS (b int)\n2\n"},
      {"')' before '('", "c\n\nR)(a int\nS(b int)\n", "c", "R) ()\nS (b int)\n"},
      {"every line a header", "c\n\nA()\nB()\nC()\n\nD(d int)\n", "c",
       "A ()\nB ()\nC ()\nD (d int)\n"},
      {"header right after data", "c\n\nR(a int)\n1\nS(b int)\n2\n", "c", "R (a int)\n1\n0\n2\n"},
      {"line of spaces in a block", "c\n\nR(a int, b char(3))\n1,'x'\n   \n2,'y'\n", "c",
       "R (a int, b char(3))\n1,'x'\n0\n2,'y'\n"},
      {"empty line as CR LF", "c\r\n\r\nR(a int)\r\n1\r\n\r\nS(b int)\r\n2\r\n", "c",
       "R (a int)\n1\nS (b int)\n2\n"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    Input input("in.txt", c.bytes, paths());
    ReadInput(input);
    EXPECT_EQ(c.command, input.title);
    EXPECT_EQ(c.tables, WrittenTables(input));
    // tables and sources are parallel, with one source for each table.
    EXPECT_EQ(input.tables.size(), input.sources.size());
  }
}

// Every row of table, as "1;'abc'", one row a line.
std::string Rows(const Table& table) {
  // Same format as LastRow, with every row and an LF after each.
  std::string rows;
  for (std::int64_t r = 0; r < table.RowCount(); ++r) {
    Row row = table.RowAt(r);
    for (std::size_t k = 0; k < row.size(); ++k) {
      if (k > 0) rows += ';';
      if (table.ColumnAt(static_cast<int>(k))->size == 0)
        rows += std::to_string(row[k].IntValue());
      else
        rows.append(1, '\'').append(row[k].Text()).append(1, '\'');
    }
    rows += '\n';
  }
  return rows;
}

// Lines as the writer writes them are read apart from the others, in runs:
// a run must give the rows, and the report, that reading them one by one
// gives, whatever lines stand around it.
TEST_P(ReadInputTest, ReadsLinesAsWrittenAsItReadsOthers) {
  // The writer's canonical lines are read apart from other lines, in runs. Each block below puts a
  // line between canonical lines, or after one at the end of the input, so every seam between the
  // two readings is crossed.
  const std::string sixteen = "abcdefghijklmnop";
  const std::vector<std::string> lines = {
      "0,'',0",
      "-2147483648,'" + sixteen + "qrst',2147483647",  // the widest text, the limits
      "12345678,'" + sixteen + "',123456789",
      "1234567890,'" + sixteen.substr(0, 15) + "',-1234567890",
      "7,'" + sixteen + "q',-7",
      "1,'it''s',2",
      "1,'a' 'b',2",
      "1,'x\ry',2",
      "-0,'x',1",
      "007,'x',1",
      "00,'x',1",
      "+1,'x',1",
      "1 ,'x',1",
      "1, 'x',1",
      "1,'x' ,1",
      "1,'x',1 ",
      "1,'x',1,",
      "1,'" + sixteen + "qrstu',1",  // one byte too long
      "1,'x'y,1",
      "1,x'x',1",
      "1,'x,1",
      "1,'x\0y',1"s,
      "1\0,'x',1"s,
      "1,'x'",  // a short row, as written
      "2,'y',3\r",
      "1,12,1",
      "'1','x',1",
      // Ints of 1 to 11 digits, at the edges of the range and of each path.
      "0,0,-9",
      "10,-10,99999999",
      "-99999999,100000000,-100000000",
      "999999999,-999999999,1000000000",
      "-1000000000,2147483647,-2147483648",
      "1,-0,1",
      "1,00,1",
      "1,012345678,1",
      "1,-0123456789,1",
      "1,'1234567890123456',1",
      "1,-,1",
      "1,--1,1",
      "1,1-,1",
      "1,1a,1",
      "1,2,3",
  };
  // Columns of ints alone are read by a loop of their own. Each header
  // with five lines as written for it.
  const struct {
    // The second header has ints alone. Lines with texts fail to be canonical for it, so the same
    // lines test the int-only reader.
    std::string header;
    std::vector<std::string> written;
  } tables[] = {
      {"R(a int, b char(20), c int)", {lines[0], lines[1], lines[2], lines[4], lines[5]}},
      {"R(a int, b int, c int)",
       {"0,0,-9", "10,-10,99999999", "-99999999,100000000,-100000000",
        "999999999,-999999999,1000000000", "-1000000000,2147483647,-2147483648"}},
  };
  for (const auto& [header, written] : tables) {
    SCOPED_TRACE(header);
    // All as written, then each other line between lines as written, then
    // each line last, without a line end.
    std::vector<std::vector<std::string>> blocks = {written};
    // Each line gives two blocks: one in the middle of canonical lines, and one as the last line
    // after written[4].
    for (const std::string& line : lines) {
      blocks.push_back({written[1], line, written[2], written[3]});
      blocks.push_back({written[4], line});
    }
    for (std::size_t b = 0; b < blocks.size(); ++b) {
      std::string bytes = "c\n\n" + header + "\n";
      for (const std::string& line : blocks[b]) bytes += line + "\n";
      // Even blocks, including the all-canonical block 0, lose their final LF, so each line is
      // also tried at the very end of the input.
      if (b % 2 == 0) bytes.pop_back();  // no line end after the last line
      SCOPED_TRACE(bytes);
      Input input("in.txt", bytes, paths());
      ReadInput(input);
      ASSERT_EQ(1u, input.tables.size());

      Input one_by_one("in.txt", "");
      // substr(2, size - 3) drops "R(" and the final ')', leaving the column list.
      Table* expected = &one_by_one.arena.tables.emplace_back(
          "R", ParseColumns(header.substr(2, header.size() - 3), one_by_one.arena, kMaxColumns));
      TableSource source;
      // Both headers declare three columns.
      source.declared_columns = 3;
      std::deque<std::string> texts;  // what the cells point into
      for (const std::string& line : blocks[b]) {
        std::string& text = texts.emplace_back(line);
        // Removes a final CR, as the reader does before an LF, so both readings see the same
        // bytes.
        if (!text.empty() && text.back() == '\r') text.pop_back();
        // The deque keeps each earlier string at its place as more are added, so cells that point
        // into the text stay valid.
        ReadDataLine(text, expected, one_by_one, source, 4);
      }
      // Rows compare the cell values. Written compares the bytes the writer produces, which depend
      // on whether lines were kept as canonical.
      EXPECT_EQ(Rows(*expected), Rows(*input.tables[0]));
      EXPECT_EQ(Written(*expected, paths()), Written(*input.tables[0], paths()));
      EXPECT_EQ(source.first_short_row != 0, input.sources[0].first_short_row != 0);
    }
  }
}

// Lines: c(1), blanks(2-3), R(4), 1,2(5), 3(6, short), 4(7), blank(8), S(9), 5(10), blank(11),
// T(12). T's header ends with an LF, so it becomes a table.
TEST_P(ReadInputTest, NotesWhereEachTableStands) {
  Input input("in.txt",
              "c\n\n\nR(a int, b int)\n1,2\n3\n4\n\nS(b int)\n5\n\nT(" +
                  IntColumns(kMaxColumns + 1) + ")\n",
              paths());
  ReadInput(input);
  ASSERT_EQ(3u, input.sources.size());
  EXPECT_EQ(4, input.sources[0].header_line);
  EXPECT_EQ(6, input.sources[0].first_short_row);
  EXPECT_EQ(2u, input.sources[0].declared_columns);
  EXPECT_EQ(9, input.sources[1].header_line);
  EXPECT_EQ(0, input.sources[1].first_short_row);
  EXPECT_EQ(12, input.sources[2].header_line);
  // The declared count keeps every item, one past kMaxColumns, while the table keeps kMaxColumns.
  EXPECT_EQ(std::size_t{kMaxColumns} + 1, input.sources[2].declared_columns);
  EXPECT_EQ(kMaxColumns, input.tables[2]->ColumnCount());
}

// Rows past max_rows are dropped, and the first dropped line is noted. The following table starts
// over from zero.
TEST_P(ReadInputTest, KeepsTheFirstMaxRowsRowsOfABlock) {
  struct Case {
    std::int64_t limit;
    int rows;
  } cases[] = {{kMaxRows, kMaxRows},
               {kMaxRows, kMaxRows + 1},
               {kMaxRows, kMaxRows + 25},
               {3, 2},
               {3, 4},
               {1, 2},
               {kMaxRows + 5, kMaxRows + 5},
               {kMaxRows + 5, kMaxRows + 9}};
  for (const Case& c : cases) {
    SCOPED_TRACE(std::to_string(c.limit) + " " + std::to_string(c.rows));
    std::string bytes = "c\n\nR(a int)\n";
    for (int r = 1; r <= c.rows; ++r) bytes += std::to_string(r) + "\n";
    // Two blank lines between the blocks, so the cut must not upset where the next block is found.
    bytes += "\n\nS(b int)\n7\n";
    Input input("in.txt", bytes, paths());
    // Set after construction and before ReadInput, so the limit is in place when the blocks are
    // read.
    input.max_rows = c.limit;
    ReadInput(input);

    ASSERT_EQ(2u, input.tables.size());
    const Table& r = *input.tables[0];
    const std::int64_t kept = std::min<std::int64_t>(c.limit, c.rows);
    ASSERT_EQ(kept, r.RowCount());
    // The values are the row numbers, so both edge cells prove which rows were kept.
    EXPECT_EQ(1, r.CellAt(0, 0).IntValue());
    EXPECT_EQ(kept, r.CellAt(kept - 1, 0).IntValue());
    std::string block = "R (a int)\n";
    for (int k = 1; k <= kept; ++k) block += std::to_string(k) + "\n";
    EXPECT_EQ(block, Written(r, paths()));
    // Line 3 is the header, so the first data line dropped is line 3 + limit + 1.
    EXPECT_EQ(c.rows > c.limit ? 3 + c.limit + 1 : 0, input.sources[0].first_dropped_row);
    // Checks that the next table is read whole after the cut.
    EXPECT_EQ("S (b int)\n7\n", Written(*input.tables[1], paths()));
    EXPECT_EQ(0, input.sources[1].first_dropped_row);
  }
}

// Errors name the line of the failing value, with CR LF input counted the same way. The last case
// has "S(b int)" right after data, which is read as a one-value row. A short row is not an error
// while reading.
TEST_P(ReadInputTest, ReportsBadDataLinesAtTheirLine) {
  struct Case {
    std::string bytes, message;
  } cases[] = {
      {"c\n\nR(a int, b int)\n1,2\n3,4,5\n",
       "in.txt:5: 3 values for table 'R' with 2 columns, declared at line 3"},
      {"c\r\n\r\nR(a int, b int)\r\n1,2\r\n3,4,5",
       "in.txt:5: 3 values for table 'R' with 2 columns, declared at line 3"},
      {"c\n\nR(a int)\n1\n\n\n\nS(x char(2), yy int)\n'a',1\n'b',-2147483649\n",
       "in.txt:10: integer out of range in column 'yy' of table 'S': '-2147483649'"
       " is not within -2147483648 to 2147483647"},
      {"c\nR(a int)\n2147483648\n",
       "in.txt:3: integer out of range in column 'a' of table 'R': '2147483648'"
       " is not within -2147483648 to 2147483647"},
      {"c\n\nR(a int, b int)\n1,2\n3,-2147483649\n",
       "in.txt:5: integer out of range in column 'b' of table 'R': '-2147483649'"
       " is not within -2147483648 to 2147483647"},
      {"c\n\nR(a int, b int)\n1,2\n9999999999,4\n",
       "in.txt:5: integer out of range in column 'a' of table 'R': '9999999999'"
       " is not within -2147483648 to 2147483647"},
      {"c\n\nR(a int, b int)\n1,2\n3,12345678901\n",
       "in.txt:5: integer out of range in column 'b' of table 'R': '12345678901'"
       " is not within -2147483648 to 2147483647"},
      {"c\n\nR(a int, b int)\n1,2\nS(b int)\n", ""},  // one value, one short row
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.bytes);
    // An empty message here means ReadInput threw nothing.
    EXPECT_EQ(c.message, ReadError(c.bytes, paths()));
  }
}

// The values 0, 1, ... count - 1, one per column.
std::string Values(int count) {
  // Each value equals its column's index, so the last kept cell shows how many were kept.
  std::string values = "0";
  for (int i = 1; i < count; ++i) values.append(1, ',').append(std::to_string(i));
  return values;
}

// Values are checked against the declared items, not the kept columns. 51 values for 51 items
// pass, and only the first 50 are kept. 49 values for 60 items make a short row, since 49 is fewer
// than the 50 kept.
TEST_P(ReadInputTest, ChecksTheValuesAgainstTheItemsOfTheColumnList) {
  struct Case {
    int columns, values;
    std::string message;
  } cases[] = {
      {kMaxColumns + 1, kMaxColumns + 1, ""},
      {60, 60, ""},
      {60, kMaxColumns - 1, ""},  // a short row
      {60, 61, "in.txt:4: 61 values for table 'R' with 60 columns, declared at line 3"},
      {kMaxColumns, kMaxColumns + 1,
       "in.txt:4: 51 values for table 'R' with 50 columns, declared at line 3"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::to_string(c.values) + " of " + std::to_string(c.columns));
    std::string bytes = "c\n\nR(" + IntColumns(c.columns) + ")\n" + Values(c.values) + "\n";
    EXPECT_EQ(c.message, ReadError(bytes, paths()));
    // Refused inputs have no table to inspect.
    if (!c.message.empty()) continue;
    Input input("in.txt", bytes, paths());
    ReadInput(input);
    const Table& table = *input.tables.at(0);
    ASSERT_EQ(1, table.RowCount());
    int kept = std::min(c.values, kMaxColumns);
    EXPECT_EQ(kept, static_cast<int>(table.RowAt(0).size()));
    EXPECT_EQ(kept - 1, table.CellAt(0, kept - 1).IntValue());
    // A row is short only when it has fewer cells than the kept columns, so 60 values, cut to 50,
    // are not short.
    EXPECT_EQ(kept < kMaxColumns ? 4 : 0, input.sources[0].first_short_row);
  }
}

// empty_name marks a kept attribute whose name came out empty. That happens for an item without a
// space, such as "a" or "a\tint", and for an empty item between commas. A final comma adds no
// item, and an item past kMaxColumns is not kept, so neither one is noted.
TEST_P(ReadInputTest, NotesAColumnWithoutASpace) {
  struct Case {
    std::string list;
    bool empty_name;
  } cases[] = {
      {"a", true},
      {"a,,b int", true},
      {"a int,,b int", true},
      {",a int", true},
      {"   a", true},
      {"a\tint", true},
      {"price decimal(10,2)", true},
      {"a int, b char(2)", false},
      {"  a int", false},
      {"a int,", false},
      {"", false},
      {IntColumns(kMaxColumns) + ", x", false},  // x is not kept
      {IntColumns(kMaxColumns - 1) + ", x", true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE("'" + c.list + "'");
    Input input("in.txt", "c\n\nR(" + c.list + ")\n", paths());
    ReadInput(input);
    ASSERT_EQ(1u, input.sources.size());
    EXPECT_EQ(c.empty_name, input.sources[0].empty_name);
  }
}

// unread_header_line is the line of a final line, without a line end, that would have been a
// header. That includes a line of spaces after a blank line. A final data line or a header with
// its line end gives 0.
TEST_P(ReadInputTest, NotesALastHeaderLineWithoutALineEnd) {
  struct Case {
    const char* what;
    std::string bytes;
    long line;
  } cases[] = {
      {"a header", "c\n\nR(a int)", 3},
      {"a header after a block", "c\n\nR(a int)\n1\n\n\nS(b int)", 7},
      {"a header after an empty column list", "c\n\nR()\nS(a int)", 4},
      {"an empty column list", "c\n\nR()", 3},
      {"line 2", "c\nR(a int)", 2},
      {"a line of spaces", "c\n\nR(a int)\n1\n\n  ", 6},
      {"a header with its line end", "c\n\nR(a int)\n", 0},
      {"a data line", "c\n\nR(a int)\n1", 0},
      {"empty lines at the end", "c\n\nR(a int)\n1\n\n", 0},
      {"the command line", "c", 0},
      {"an empty file", "", 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    Input input("in.txt", c.bytes, paths());
    ReadInput(input);
    EXPECT_EQ(c.line, input.unread_header_line);
  }
}

// All that reading bytes by paths gives, as text: the title; each table as
// written, its rows, its kept lines, where it stands and what was doubted;
// the last header line left unread; or the error alone.
// "COUNT(LINE LINE ...)" of what sightings kept.
std::string Sighted(const Sightings& sightings) {
  // The count of sightings, then the lines kept, which number at most Sightings::kKept.
  std::string text = std::to_string(sightings.count) + "(";
  // Only min(count, kKept) lines are stored, so reading further would go past them.
  for (std::size_t i = 0; i < std::min(sightings.count, Sightings::kKept); ++i) {
    if (i > 0) text += ' ';
    text += std::to_string(sightings.lines[i]);
  }
  text += ')';
  return text;
}

// An error replaces all the other output. Rows and kept lines are included, so paths that differ
// only in which lines they kept still fail the comparison.
std::string Everything(const std::string& bytes, SpeedPaths paths,
                       std::int64_t max_rows = kMaxRows) {
  Input input("in.txt", bytes, paths);
  // Set before ReadInput, like the limit test above.
  input.max_rows = max_rows;
  try {
    ReadInput(input);
  } catch (const Error& error) {
    return "error: " + error.message;
  }
  std::string all = "title: " + std::string(input.title) + "\n";
  for (std::size_t t = 0; t < input.tables.size(); ++t) {
    const Table& table = *input.tables[t];
    const TableSource& source = input.sources[t];
    all += Written(table, paths) + Rows(table);
    // KeptLines is appended as given, so a difference in its bytes shows up directly.
    all.append("kept: ").append(table.KeptLines()).append("\n");
    all += "lines: " + std::to_string(source.header_line) + " " +
           std::to_string(source.first_short_row) + " " + std::to_string(source.first_dropped_row) +
           "\n";
    // Each table's doubts are shown in the order the source holds them. Each shows not-whole
    // values with the first field seen, unquoted texts, and texts that were too long.
    for (const ValueDoubts& doubts : source.doubts)
      all.append("doubts: ")
          .append(Sighted(doubts.not_whole) + " '")
          .append(doubts.not_whole_field)
          .append("' " + Sighted(doubts.unquoted) + " " + Sighted(doubts.too_long) + "\n");
  }
  // unread is printed even when 0, so a path that wrongly reads or skips the final header still
  // differs.
  return all + "unread: " + std::to_string(input.unread_header_line) + "\n";
}

// Lines of ints as written at every digit count, both signs, and at the
// 32-bit edges: "v,-v" with one more column of each between, when given.
std::string EveryDigitCount(const std::string& between) {
  // The first two lines cover 0 and the 32-bit edges.
  std::string lines = "0," + between + "0\n2147483647," + between + "-2147483648\n";
  // For powers 1 to 10^9, both the smallest and the largest value of each digit count, so every
  // width from 1 to 10 digits appears. At 10^9 the largest, 9999999999, is cut to INT32_MAX.
  for (std::int64_t power = 1; power <= 1000000000; power *= 10)
    for (std::int64_t value : {power, std::min<std::int64_t>(10 * power - 1, INT32_MAX)})
      lines += std::to_string(value) + "," + between + std::to_string(-value) + "\n";
  return lines;
}

// A block of as written lines longer than a report's buffer.
std::string LongBlock() {
  std::string block = "c\n\nR(a int, t char(60))\n";
  const std::string text(60, 't');
  // r × 7919 spreads the ints over many digit counts, and the 60-byte text makes the block outgrow
  // the report's buffer.
  for (int r = 0; r < kMaxRows; ++r) block += std::to_string(r * 7919) + ",'" + text + "'\n";
  return block;
}

// Every choice of speed paths must read each input as the plain reader
// does, and write what the plain writer writes.
TEST_P(ReadInputTest, GivesWhatThePlainReaderAndWriterGive) {
  // The cases mix canonical lines with ones that break runs: -0, leading zeros, blanks, a NUL,
  // CRs, short rows, too many values, ints out of range, and blocks of one to five columns.
  const struct {
    const char* what;
    std::string bytes;
  } cases[] = {
      {"every digit count, ints alone", "c\n\nR(a int, b int)\n" + EveryDigitCount("")},
      {"every digit count, beside a text",
       "c\n\nR(a int, t char(3), b int)\n" + EveryDigitCount("'x',")},
      {"ints at the end of the input, without a line end", "c\n\nR(a int)\n1\n-2147483648"},
      {"a long int at the end of the input", "c\n\nR(a int)\n1\n1234567890"},
      {"-0 and leading zeros between lines as written",
       "c\n\nR(a int, b int)\n1,2\n-0,2\n3,4\n00,5\n6,7\n007,-007\n8,9\n00000000001,1\n0,-1\n"},
      {"runs broken by lines not as written",
       "c\n\nR(a int, t char(4))\n1,'ab'\n2,'cd'\n3, 'x'\n4,'ef'\n5,'gh'\n6,'toolong'\n"
       "7,'ij'\n8,''\n9,x\n10,'k'\n"},
      {"a value that is not a whole number", "c\n\nR(a int, b int)\n1,2\n1.5,3\n4,5\n"},
      {"CR LF line ends",
       "c\r\n\r\nR(a int, t char(4))\r\n1,'ab'\r\n2,'cd'\r\n3, 'x'\r\n4,'ef'\r\n"},
      {"CR LF and LF mixed", "c\n\nR(a int, b int)\n1,2\n3,4\r\n5,6\n7,8\n9,10\r\n"},
      {"an all-int table beside text tables",
       "c\n\nP(t char(2))\n'p'\n\nR(a int, b int)\n1,2\n3,4\n\nS(b int, t char(2))\n2,'x'\n"
       "4,'yy'\n\nT(c int)\n5\n"},
      {"a NUL in a line", "c\n\nR(a int)\n1\n2\0\n3\n"s},
      {"short rows", "c\n\nR(a int, b int)\n1,2\n3\n4,5\n"},
      {"an int out of range among lines as written",
       "c\n\nR(a int, b int)\n1,2\n3,4\n5,2147483648\n6,7\n"},
      {"a negative int out of range", "c\n\nR(a int)\n1\n-2147483649\n"},
      {"eleven digits", "c\n\nR(a int)\n1\n12345678901\n2\n"},
      {"too many values after lines as written", "c\n\nR(a int, b int)\n1,2\n3,4\n5,6,7\n"},
      {"a block longer than the report's buffer", LongBlock()},
      {"one column of ints", "c\n\nR(a int)\n1\n-2\n03\n4\n5\r\n6\n7\n8,\n9\n"},
      {"one column of texts", "c\n\nR(t char(2))\n'a'\n''\n'abc'\n'b'\n'c'\r\n'd'\n'e',\n"},
      {"four columns, the most read across lines",
       "c\n\nR(a int, b char(3), c int, d char(1))\n1,'x',2,'y'\n3,'x',4\n5,'x',6,'y',7\n"
       "8,'x',9,'y'\r\n10,'x',11,'z'\n12,'x',13,'z'\n"},
      {"five columns, read line by line",
       "c\n\nR(a int, b char(3), c int, d char(1), e int)\n1,'x',2,'y',3\n4,'x',5,'y'\n"
       "6,'x',7,'y',8\r\n9,'x',10,'z',11\n"},
      {"a short row at the end of the input", "c\n\nR(a int, b int)\n1,2\n3"},
      {"a short row ended by CR LF",
       "c\n\nR(a int, t char(1), b int)\n1,'x',2\n3,'y'\r\n4,'z',5\n"},
  };
  for (const auto& [what, bytes] : cases) {
    SCOPED_TRACE(what);
    // The plain reader and writer are the reference that each choice of paths must match.
    const std::string expected = Everything(bytes, SpeedPaths::Plain());
    const std::string got = Everything(bytes, paths());
    // EXPECT_TRUE keeps failures to the first 2000 bytes of each side.
    EXPECT_TRUE(expected == got) << expected.substr(0, 2000) << "\n----\n" << got.substr(0, 2000);
  }
}

// Runs every test of the suite once for each reader and writer choice.
INSTANTIATE_TEST_SUITE_P(Paths, ReadInputTest, testing::ValuesIn(ReaderAndWriterChoices()),
                         ChoiceName);

}  // namespace
