// The warnings an input draws: what each says about its cause and its fix,
// and the type names that count as an integer type.
#include "warnings.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

// Each warning of text as "LINE: text".
std::vector<std::string> WarningsOf(const std::string& text) {
  // Each test here calls ReadInput on an Input before FindWarnings, and this helper keeps that
  // order.
  Input input("in.txt", text);
  ReadInput(input);
  std::vector<std::string> lines;
  // The line number goes in front of each text, so a case compares the whole list: the order, the
  // lines and the count of warnings must all match.
  for (const InputWarning& warning : FindWarnings(input))
    lines.push_back(std::to_string(warning.line) + ": " + warning.text);
  return lines;
}

// Each case puts one row more than the limit into a single table, so exactly one warning about
// dropped rows is expected.
TEST(FindWarningsTest, NamesTheRowLimitAndTheOption) {
  struct Case {
    // The row limit, copied into input.max_rows before the input is read.
    std::int64_t limit;
    // How the warning writes the limit: "1 row" in the singular, every other count with "rows".
    const char* most;
    // The limit as an ordinal: 11, 12 and 112 take "th" but 1, 21, 2 and 3 take "st", "nd" and
    // "rd", so the cases cover the teen endings.
    const char* ordinal;
  } cases[] = {{1, "1 row", "1st"},     {2, "2 rows", "2nd"},      {3, "3 rows", "3rd"},
               {4, "4 rows", "4th"},    {11, "11 rows", "11th"},   {12, "12 rows", "12th"},
               {21, "21 rows", "21st"}, {112, "112 rows", "112th"}};
  for (const Case& c : cases) {
    std::string text = "c\n\nR(a int)\n";
    // The loop runs from 0 to limit inclusive, which adds limit + 1 rows of "1".
    for (std::int64_t r = 0; r <= c.limit; ++r) text += "1\n";
    Input input("in.txt", text);
    // The limit is set after the Input is built but before ReadInput reads it.
    input.max_rows = c.limit;
    ReadInput(input);
    const std::vector<InputWarning> warnings = FindWarnings(input);
    // ASSERT stops the case before warnings[0] is read from an empty vector.
    ASSERT_EQ(1u, warnings.size());
    EXPECT_EQ(4 + c.limit, warnings[0].line);
    EXPECT_EQ(std::string("table 'R' has more than ") + c.most + "; the rows after the " +
                  c.ordinal + " are dropped (--max-rows sets the limit)",
              warnings[0].text);
  }
}

TEST(FindWarningsTest, NamesTheCauseAndTheFix) {
  struct Case {
    // The label that SCOPED_TRACE puts on any failure of this case.
    const char* what;
    std::string input;
    // Every warning expected for the input, in order and formatted as by WarningsOf; an empty list
    // means the input must draw no warning.
    std::vector<std::string> warnings;
  } cases[] = {
      {"columns out of order, and what the join loses",
       "c\n\nR(b int, a char(2))\n1,'x'\n\nS(a char(3), c int)\n'x',2\n",
       {"3: columns of table 'R' are not in ascending name order or repeat a name ('a' after "
        "'b'); in the join with table 'S', 'a' is not matched although both sides hold it and "
        "joined column 3 'a' holds only 0 or empty texts; declare it as (a char(2), b int), "
        "with the values of its data lines in that order"}},
      {"a repeated name, later in a chain of three",
       "c\n\nA(a int)\n1\n\nB(b int)\n2\n\nC(c int, c int, a int)\n3,3,1\n",
       {"9: columns of table 'C' are not in ascending name order or repeat a name ('c' twice, "
        "'a' after 'c'); in the join with the tables before it, 'a' is not matched although "
        "both sides hold it and joined columns 4 'c', 5 'a' hold only 0 or empty texts; "
        "rename one of the two columns 'c' (columns 1 and 2), and declare its columns in "
        "ascending name order, with the values of its data lines in that order"}},
      {"columns out of order in a table joined with nothing lost",
       "c\n\nR(b int, a int)\n1,2\n\nS(c int)\n3\n",
       {"3: columns of table 'R' are not in ascending name order or repeat a name ('a' after "
        "'b'); declare it as (a int, b int), with the values of its data lines in that order"}},
      {"a tab between name and type, and one in front of a name",
       "c\n\nR(a\tint, b int,\tc int)\n1,2,3\n",
       {"3: table 'R' has a column without a space between name and type; its name is empty",
        "3: the column 'a\\tint' of table 'R' holds a tab; name and type are parted at spaces "
        "only, so the column's name is ''",
        "3: the column '\\tc int' of table 'R' holds a tab; name and type are parted at spaces "
        "only, so the column's name is '\\tc'"}},
      {"a tab in a type is no cause", "c\n\nR(a int, b char(2)\t)\n1,'x'\n", {}},
      {"lines of white space among rows",
       "c\n\nR(a char(1))\n'x'\n \t\n\n\nS(a char(1))\n \n",
       {"5: column 'a' of table 'R' holds a value without a pair of apostrophes; it is read as "
        "the empty text",
        "5: table 'R' has a line of white space only among its rows; it is read as a data "
        "line, not as the empty line that ends the table",
        "9: column 'a' of table 'S' holds a value without a pair of apostrophes; it is read as "
        "the empty text",
        "9: table 'S' has a line of white space only among its rows; it is read as a data "
        "line, not as the empty line that ends the table"}},
      {"names cut to 30 bytes, two of them to one name",
       "c\n\nA_table_name_that_is_much_too_long(a int)\n1\n\n"
       "S(abcdefghijklmnopqrstuvwxyz0123 int)\n1\n\n"
       "T(abcdefghijklmnopqrstuvwxyz01234 int, z int)\n1,2\n",
       {"3: table name 'A_table_name_that_is_much_too_long' is longer than 30 bytes; it is cut "
        "to 'A_table_name_that_is_much_too_'",
        "9: column name 'abcdefghijklmnopqrstuvwxyz01234' of table 'T' is longer than 30 "
        "bytes; it is cut to 'abcdefghijklmnopqrstuvwxyz0123', as is "
        "'abcdefghijklmnopqrstuvwxyz0123' of table 'S' (line 6): the two are now joined as "
        "one name"}},
      {"a comma inside a type's parentheses",
       "c\n\nP(id int, price decimal(10,2))\n1,5,0\n",
       {"3: table 'P' has a column without a space between name and type; its name is empty",
        "3: column 'price' of table 'P' is read as int: its type 'decimal(10' has no width",
        "3: column 'price' of table 'P' has a comma inside the parentheses of its type "
        "'decimal(10,2)'; a column list is cut at every comma, so what follows the comma, "
        "'2)', is read as a column of its own"}},
      {"a comma inside the parentheses of an item without a space",
       "c\n\nP(decimal(1,2))\n1,2\n",
       {"3: table 'P' has a column without a space between name and type; its name is empty",
        "3: column '' of table 'P' has a comma inside the parentheses of its type "
        "'decimal(1,2)'; a column list is cut at every comma, so what follows the comma, "
        "'2)', is read as a column of its own"}},
      {"a ')' missing is no comma inside parentheses",
       "c\n\nP(a char(5, b char(3))\n1,'y'\n",
       {"3: column 'a' of table 'P' is read as int: its type 'char(5' has no width"}},
      {"values of one kind in one column: one warning with the count and the first lines",
       "c\n\nT(a int, b char(2))\n1.5,'x'\n2,'xyz'\nx,'abc'\n3,y\n4a,'q'\n-,'r'\n,'s'\n",
       {"4: column 'a' of table 'T': 5 values are not whole numbers (lines 4, 6, 8, 9 and 1 "
        "more); each is read as its leading digits",
        "5: column 'b' of table 'T': 2 values are longer than its width, 2 (lines 5, 6); each "
        "is written cut to 2 bytes",
        "7: column 'b' of table 'T' holds a value without a pair of apostrophes; it is read as "
        "the empty text"}},
  };
  for (const Case& c : cases) {
    // The trace names the failing case, since all cases share a single EXPECT_EQ.
    SCOPED_TRACE(c.what);
    EXPECT_EQ(c.warnings, WarningsOf(c.input));
  }
}

// Every type string but the empty one starts with a space, the form a type has after the name in
// an item such as "a int".
TEST(NamesIntTypeTest, TakesIntegerTypesWithOrWithoutAWidth) {
  // The accepted forms cover any letter case, "integer", "bigint", a leading "unsigned", a spaced
  // "small int", and a width in parentheses, even with spaces inside them.
  for (const char* type : {" int", " INT", " Integer", " bigint", " unsigned int", " int(11)",
                           " INTEGER ( 5 )", " small int"}) {
    SCOPED_TRACE(type);
    EXPECT_TRUE(NamesIntType(type));
  }
  // Other type names are rejected, and so are words after "int", an empty or non-numeric width, a
  // "(" that is never closed, a width with no name, and the empty string. "decimal(10" is the
  // piece left when a column list is cut at the comma inside "decimal(10,2)".
  for (const char* type : {" text", " date", " char", " varchar", " real", " char(0)",
                           " int not null", " int()", " int(x)", " decimal(10", " (10)", ""}) {
    SCOPED_TRACE(type);
    EXPECT_FALSE(NamesIntType(type));
  }
}

}  // namespace
