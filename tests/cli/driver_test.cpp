// One whole run on bytes in memory: the report, the errors that stop a run
// before anything is written, and the warnings.
#include "driver.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "error.h"
#include "report.h"
#include "test_support.h"

namespace {

// The speed paths that the whole-run tests run with: each choice gives the
// same bytes. Set by the fixture for each of its choices.
SpeedPaths paths_under_test = SpeedPaths::All();

// Builds the options of every Job that the whole-run helpers make, so each of them runs with the
// fixture's current choice of speed paths. Fields that are not named keep their defaults, which
// include the full report form; strict passes through unchanged.
JobOptions Options(bool strict = false) { return {.strict = strict, .paths = paths_under_test}; }

// Fixture run once for each choice of speed paths. The choice lives in the file-level
// paths_under_test rather than in the fixture, so free helpers such as ReportOf and ThrownBy can
// read it without being passed a fixture.
class JobTest : public testing::TestWithParam<PathChoice> {
 protected:
  // Stores this run's choice before the test body builds any Job or Report, because both read the
  // global.
  void SetUp() override { paths_under_test = GetParam().paths; }
  // Puts back SpeedPaths::All(), the value the global starts with, so one run's choice does not
  // leak into code that runs after this test.
  void TearDown() override { paths_under_test = SpeedPaths::All(); }
};

// Runs the whole job on bytes in the full form and returns everything the report received. The
// input is always named "in.txt", so messages read "in.txt:N: ...".
std::string ReportOf(const std::string& bytes) {
  Job job("in.txt", bytes, Options());
  std::string out;
  Report report(&out, paths_under_test);
  job.Write(report);
  // Closed before out is read, so that whatever the report still holds reaches out. The streaming
  // test below writes more than Report::kBufferSize bytes through this helper.
  report.close();
  return out;
}

// The Error that the run throws; nothing when none. Checks that it is an
// input error and that nothing reached the report.
std::optional<Error> ThrownBy(const std::string& bytes) {
  // The report exists before the try and is checked after it, so a run that throws can still be
  // shown to have written nothing.
  std::string out;
  Report report(&out, paths_under_test);
  std::optional<Error> thrown;
  // Building the Job is inside the try as well as Write, since construction itself can throw; the
  // strict test below expects exactly that.
  try {
    Job job("in.txt", bytes, Options());
    job.Write(report);
  } catch (const Error& error) {
    // Copies the caught Error into the optional, so the result outlives the catch block.
    thrown = error;
  }
  // Closed even after a throw, so any bytes the report still held would reach out and fail the
  // emptiness check below.
  report.close();
  if (thrown) {
    // Each refusal must be an input error, and none of the report may have been written. The
    // message is streamed on failure to show which refusal broke the rule.
    EXPECT_EQ(ErrorKind::kInput, thrown->kind) << thrown->message;
    EXPECT_EQ("", out);
  }
  return thrown;
}

// The message of the Error that the run throws; empty when none.
std::string ErrorOf(const std::string& bytes) {
  // A thrown Error with an empty message still gives "", the same as no throw. Callers that must
  // tell the two apart use ThrownBy.
  const std::optional<Error> error = ThrownBy(bytes);
  return error ? error->message : "";
}

// "in.txt:5" of "in.txt:5: text".
std::string Location(const std::string& message) { return message.substr(0, message.find(": ")); }

std::vector<std::string> WarningsOf(const std::string& bytes) {
  // Warnings are read from a Job that is only built and never written, so they are all known once
  // construction ends.
  return Job("in.txt", bytes, Options()).Warnings();
}

// The full form echoes the command line and then each input table, rewritten with a space before
// its column list. Texts are cut to their column's width, so 'abcd' in char(3) becomes 'abc'. A
// short row stays short, and CR LF comes out as LF. The result block comes last. In the
// three-table case, A and B join on b, giving 1,2,5 and 3,4,6; C then joins on a and c, and keeps
// only 1,2,5. A table without columns or rows, R(), leaves its result with no rows.
TEST_P(JobTest, WritesTheInputTablesAndTheResult) {
  struct Case {
    const char* what;
    std::string input, report;
  } cases[] = {
      {"two tables",
       "R * S\n\nR(a int, b char(5))\n1,'alpha'\n2,'beta'\n3,'gamma'\n\n"
       "S(b char(10), c int)\n'alpha',10\n'beta',20\n'beta',21\n",
       "R * S\n\n"
       "R (a int, b char(5))\n1,'alpha'\n2,'beta'\n3,'gamma'\n\n"
       "S (b char(10), c int)\n'alpha',10\n'beta',20\n'beta',21\n\n"
       "result (a int, b char(10), c int)\n1,'alpha',10\n2,'beta',20\n2,'beta',21\n"},
      {"one table, short rows and all", "only R\n\nR(a int, b char(3))\n1,'abcd'\n2\n",
       "only R\n\nR (a int, b char(3))\n1,'abc'\n2\n\nresult (a int, b char(3))\n1,'abc'\n2\n"},
      {"one table without rows", "c\n\nR(a int)\n", "c\n\nR (a int)\n\nresult (a int)\n"},
      {"three tables from the left",
       "A * B * C\n\nA(a int, b int)\n1,2\n3,4\n\nB(b int, c int)\n2,5\n4,6\n\n"
       "C(a int, c int)\n1,5\n3,7\n",
       "A * B * C\n\nA (a int, b int)\n1,2\n3,4\n\nB (b int, c int)\n2,5\n4,6\n\n"
       "C (a int, c int)\n1,5\n3,7\n\nresult (a int, b int, c int)\n1,2,5\n"},
      {"empty command line", "\n\nR(a int)\n1\n\nS(b int)\n2\n",
       "\n\nR (a int)\n1\n\nS (b int)\n2\n\nresult (a int, b int)\n1,2\n"},
      {"CR LF input", "c\r\n\r\nR(a int)\r\n1\r\n\r\nS(a int)\r\n1\r\n",
       "c\n\nR (a int)\n1\n\nS (a int)\n1\n\nresult (a int)\n1\n"},
      {"columns out of order", "c\n\nL(b int, a char(4))\n1,'xy'\n\nR(a char(2))\n'zzz'\n",
       "c\n\nL (b int, a char(4))\n1,'xy'\n\nR (a char(2))\n'zz'\n\n"
       "result (a char(2), b int, a char(4))\n'zz',1,''\n"},
      {"a table without columns", "c\n\nR()\nS(a int)\n1\n",
       "c\n\nR ()\n\nS (a int)\n1\n\nresult (a int)\n"},
  };
  // SCOPED_TRACE names the failing case, since every case shares one EXPECT.
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    EXPECT_EQ(c.report, ReportOf(c.input));
  }
}

// Same as the one-argument ReportOf, but with a chosen report form. Strict mode is left at its
// default.
std::string ReportOf(const std::string& bytes, ReportForm form) {
  Job job("in.txt", bytes, JobOptions{.paths = paths_under_test, .form = form});
  std::string out;
  Report report(&out, paths_under_test);
  job.Write(report);
  report.close();
  return out;
}

// kResultOnly writes the result block alone. kCsv writes a line of column names, then values
// without the text quotes, quoting only where needed. In the fourth case, 'say "hi"' is cut to six
// bytes, say "h, and then quoted with its quote doubled. ' x ' keeps its spaces unquoted, a CR
// forces quotes, and a lone " becomes four quotes. An empty text alone on its row is written as ""
// so that its line is not empty. In the chain, A and B join on a, and C, which shares no column,
// pairs each of their rows with each of its own rows.
TEST_P(JobTest, WritesTheResultAloneInEachForm) {
  const std::string worked =
      "R * S\n\nR(a int, b char(5))\n1,'alpha'\n2,'beta'\n3,'gamma'\n\n"
      "S(b char(10), c int)\n'alpha',10\n'beta',20\n'beta',21\n";
  struct Case {
    const char* what;
    std::string input;
    ReportForm form;
    std::string report;
  } cases[] = {
      {"the result's block alone", worked, ReportForm::kResultOnly,
       "result (a int, b char(10), c int)\n1,'alpha',10\n2,'beta',20\n2,'beta',21\n"},
      {"a result without rows", "c\n\nR(a int)\n1\n\nS(a int)\n2\n", ReportForm::kResultOnly,
       "result (a int)\n"},
      {"CSV of the worked example", worked, ReportForm::kCsv,
       "a,b,c\n1,alpha,10\n2,beta,20\n2,beta,21\n"},
      {"CSV cuts texts to their width and quotes only what needs it",
       "c\n\nR(a int, b char(6), c char(9))\n-7,'say \"hi\"',' x '\n0,'a\rb','\"'\n",
       ReportForm::kCsv, "a,b,c\n-7,\"say \"\"h\", x \n0,\"a\rb\",\"\"\"\"\n"},
      {"CSV of an empty text alone on its row", "c\n\nR(a char(3))\n''\n'x'\n", ReportForm::kCsv,
       "a\n\"\"\nx\n"},
      {"CSV of a short row of a table alone", "c\n\nR(a int, b char(3))\n1\n2,'x'\n",
       ReportForm::kCsv, "a,b\n1\n2,x\n"},
      {"CSV of a chain",
       "c\n\nA(a int)\n1\n2\n\nB(a int, b char(2))\n2,'xy'\n1,'z'\n\nC(c int)\n5\n6\n",
       ReportForm::kCsv, "a,b,c\n1,z,5\n1,z,6\n2,xy,5\n2,xy,6\n"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    EXPECT_EQ(c.report, ReportOf(c.input, c.form));
  }
}

// Size and Measure must both predict the exact byte count and row count of what Write then
// produces, in every form, including inputs with CRs, quotes, empty texts, short rows and empty
// tables. Size is optional, and must be present for each of these inputs.
TEST_P(JobTest, KnowsTheSizeOfTheReportBeforeWritingIt) {
  for (const std::string& input : std::vector<std::string>{
           std::string("R * S\n\nR(a int, b char(5))\n1,'alpha'\n2,'beta'\n3,'gamma'\n\n") +
               "S(b char(10), c int)\n'alpha',10\n'beta',20\n'beta',21\n",
           "only R\n\nR(a int, b char(3))\n1,'abcd'\n2\n-30,''\n",
           std::string("c\r\n\r\nA(a int)\r\n1\r\n2\r\n\r\nB(b int)\r\n-5\r\n\r\n") +
               "C(a int, c char(1))\r\n2,'xy'\r\n",
           "c\n\nL(b int, a char(4))\n1,'xy'\n\nR(a char(2))\n'zzz'\n",
           "c\n\nR(a int)\n1\n\nS(a int)\n2\n",
           "c\n\nR()\nS(a int)\n1\n",
           // A first table without rows, whose cells are none at all, and the
           // int key that a later level takes from it.
           "c\n\nR(a int, k int)\n\nS(a int)\n1\n\nT(k int)\n1\n",
           "c\n\nR(a char(3))\n''\n'x'\n\nS(b int)\n1\n2\n",
           // A joined result of one text column: its empty text is quoted.
           "c\n\nR(a char(3))\n''\n'x\"'\n'y'\n\nS(a char(2))\n''\n'y'\n'x\"'\n",
           "c\n\nR(a char(5), b int)\n'\"q\"',1\n'a\rb',2\n\nS(b int, c char(1))\n1,'\"'\n2,''\n",
       }) {
    // The form's integer value goes into the trace, so a failure names both the input and the
    // form.
    for (ReportForm form : {ReportForm::kFull, ReportForm::kResultOnly, ReportForm::kCsv}) {
      SCOPED_TRACE(input + " in form " + std::to_string(static_cast<int>(form)));
      Job job("in.txt", input, JobOptions{.paths = paths_under_test, .form = form});
      const std::optional<ResultSize> size = job.Size();
      const ResultSize measured = job.Measure();
      std::string out;
      Report report(&out, paths_under_test);
      job.Write(report);
      report.close();
      // Asserted only after writing, so that Write still runs and the byte comparisons below stay
      // meaningful.
      ASSERT_TRUE(size.has_value());
      EXPECT_EQ(out.size(), size->bytes);
      EXPECT_EQ(out.size(), measured.bytes);
      // In the full form, rows are counted from the last "result (" on, because the result block
      // always ends the report. In the other two forms, counting starts at byte 0.
      const std::size_t result = form == ReportForm::kFull ? out.rfind("result (") : 0;
      // Every row ends in one LF, and the block or CSV begins with one header line, hence the
      // minus one. For example, "result (a int)\n" gives 1 - 1 = 0 rows.
      const auto rows = static_cast<std::uint64_t>(
          std::count(out.begin() + static_cast<std::ptrdiff_t>(result), out.end(), '\n') - 1);
      EXPECT_EQ(rows, size->rows);
      EXPECT_EQ(rows, measured.rows);
    }
  }
}

// Tables named A, B, ... with one column each, no two sharing a name: a
// cross product of every table's rows. Each table's rows are ints 0 to
// rows - 1, or, for a text column, the text 'x"' (quoted in the CSV).
std::string CrossProduct(const std::vector<std::pair<int, bool>>& tables) {
  // Columns are named a, b, c, ... and each table gets the upper-case letter of its column, so the
  // first pair gives "A(a int)". No two tables share a column, so every join in the input is a
  // cross product.
  std::string input = "c\n";
  char name = 'a';
  for (const auto& [rows, text] : tables) {
    // name - 'a' + 'A' turns the column's letter into its table's name.
    input += "\n" + std::string(1, static_cast<char>(name - 'a' + 'A')) + "(" + name +
             (text ? " char(3))\n" : " int)\n");
    for (int r = 0; r < rows; ++r) input += text ? "'x\"'\n" : std::to_string(r) + "\n";
    ++name;
  }
  return input;
}

// Ten times more rows than a walk could produce in a test's time: the
// size of each form is counted without producing them, and a byte count
// past 2^64 stays "that many or more".
TEST_P(JobTest, MeasuresAHugeResultInEveryFormWithoutProducingIt) {
  // 1000 rows in each of four tables gives 1000^4 = 10^12 rows.
  const std::uint64_t rows = 1000000000000;  // 10^12
  // Each int column's digits over its 1000 rows: 10 + 2 * 90 + 3 * 900.
  const std::uint64_t digits = 2890 * rows / 1000;
  // In the first CSV case, the header "a,b,c,d\n" takes 8 bytes. Each row then holds the three
  // ints' digits plus 9 more bytes: 'x"' quoted as "x""" takes 5, there are 3 commas and 1 LF. In
  // the result-only case, the header line "result (a int, b char(3), c int, d int)\n" takes 40
  // bytes, and each row holds the digits plus 8 more: 'x"' takes 4, plus 3 commas and an LF. Five
  // tables of 10000 rows give 10^20 rows, more than 2^64 - 1 ≈ 1.8 × 10^19, so both counts
  // saturate.
  struct Case {
    const char* what;
    std::string input;
    ReportForm form;
    ResultSize size;
  } cases[] = {
      {"the CSV of a text that takes quotes",
       CrossProduct({{1000, false}, {1000, true}, {1000, false}, {1000, false}}),
       ReportForm::kCsv,
       {rows, 8 + 3 * digits + 9 * rows}},
      {"the result's block",
       CrossProduct({{1000, false}, {1000, true}, {1000, false}, {1000, false}}),
       ReportForm::kResultOnly,
       {rows, 40 + 3 * digits + 8 * rows}},
      {"the CSV past 2^64 bytes",
       CrossProduct(
           {{10000, false}, {10000, false}, {10000, false}, {10000, false}, {10000, false}}),
       ReportForm::kCsv,
       {UINT64_MAX, UINT64_MAX}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    const Job job("in.txt", c.input, JobOptions{.paths = paths_under_test, .form = c.form});
    // Size must answer without producing any rows, since walking 10^12 rows would never finish
    // within the test.
    const std::optional<ResultSize> size = job.Size();
    ASSERT_TRUE(size.has_value());
    EXPECT_EQ(c.size.rows, size->rows);
    EXPECT_EQ(c.size.bytes, size->bytes);
    // Measure must agree with Size, including the saturated counts.
    const ResultSize measured = job.Measure();
    EXPECT_EQ(c.size.rows, measured.rows);
    EXPECT_EQ(c.size.bytes, measured.bytes);
  }
}

// CrossProducts names each join that shares no column with what came before, and is empty when
// every join shares one. The five-table case has four such joins: three are named in full, and the
// fourth is summarised as "1 more". These Jobs are built with only the name and the bytes, so they
// use the default options.
TEST_P(JobTest, NamesTheJoinsThatShareNoColumn) {
  struct Case {
    std::string input, cause;
  } cases[] = {
      {"c\n\nA(a int)\n1\n\nB(a int)\n1\n", ""},
      {"c\n\nA(a int)\n1\n\nB(b int)\n1\n",
       "tables 'A' and 'B' share no column: every row of one is paired with every row of the "
       "other"},
      {"c\n\nA(a int)\n1\n\nB(a int, b int)\n1,2\n\nC(c int)\n3\n",
       "table 'C' shares no column with the tables before it: each of its rows is paired with "
       "every row of their join"},
      {"c\n\nA(a int)\n\nB(b int)\n\nC(c int)\n\nD(d int)\n\nE(e int)\n",
       "tables 'A' and 'B' share no column: every row of one is paired with every row of the "
       "other; table 'C' shares no column with the tables before it: each of its rows is paired "
       "with every row of their join; table 'D' shares no column with the tables before it: each "
       "of its rows is paired with every row of their join; and 1 more join like these"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.input);
    EXPECT_EQ(c.cause, Job("in.txt", c.input).CrossProducts());
  }
}

// A cross of 100 rows by 90 rows gives 9000 result rows. The callback must be called at least
// three times, with counts that never decrease, and the last call must report the whole result.
TEST_P(JobTest, ReportsProgressInRowsOfTheResult) {
  std::string input = "c\n\nA(a int)\n";
  for (int i = 0; i < 100; ++i) input += std::to_string(i) + "\n";
  input += "\nB(b int)\n";
  for (int i = 0; i < 90; ++i) input += std::to_string(i) + "\n";
  Job job("in.txt", input, Options());
  std::vector<std::uint64_t> calls;
  std::string out;
  Report report(&out, paths_under_test);
  // Write's second argument receives each progress count, in rows of the result written so far.
  job.Write(report, [&](std::uint64_t rows) { calls.push_back(rows); });
  report.close();
  ASSERT_GE(calls.size(), 3u);
  EXPECT_TRUE(std::is_sorted(calls.begin(), calls.end()));
  EXPECT_EQ(9000u, calls.back());
}

// 1000 × 400 = 400000 result rows, so the result must stream through the report's buffer many
// times without losing or repeating a byte.
TEST_P(JobTest, StreamsAResultLargerThanTheReportBuffer) {
  std::string input = "c\n\nL(a int)\n", expected = "c\n\nL (a int)\n";
  for (int a = 0; a < 1000; ++a) {
    input += std::to_string(a) + "\n";
    expected += std::to_string(a) + "\n";
  }
  input += "\nR(b int)\n";
  expected += "\nR (b int)\n";
  for (int b = 0; b < 400; ++b) {
    input += std::to_string(-b) + "\n";
    expected += std::to_string(-b) + "\n";
  }
  expected += "\nresult (a int, b int)\n";
  for (int a = 0; a < 1000; ++a)
    for (int b = 0; b < 400; ++b)
      expected.append(std::to_string(a)).append(1, ',').append(std::to_string(-b)).append(1, '\n');
  // Makes sure the case really does outgrow the buffer, so a smaller kBufferSize could not make
  // this test pass vacuously.
  ASSERT_GT(expected.size(), Report::kBufferSize);

  std::string report = ReportOf(input);
  // Sizes are compared first, so a mismatch shows two lengths. EXPECT_TRUE on the comparison
  // avoids printing both multi-megabyte strings.
  EXPECT_EQ(expected.size(), report.size());
  EXPECT_TRUE(expected == report);
}

// A has 30 columns and no rows, and B has 30 columns and one row of 30 values. A and B share no
// column, so their result would have 60 or more columns. Because A has no rows, the result has
// none either. It is then kept at its first 50 columns, 30 of a and 20 of b, instead of being
// refused.
TEST_P(JobTest, KeepsTheFirst50ColumnsOfAResultWithoutRows) {
  std::string report = ReportOf("c\n\nA(" + IntColumns("a", 30) + ")\n\nB(" + IntColumns("b", 30) +
                                ")\n" + std::string(29, ',') + "1\n\nC(c int)\n1\n");
  // rfind("\n\n") + 1 starts at the blank line before the result header, because a result without
  // rows ends the report with its header line.
  EXPECT_EQ("\nresult (" + IntColumns("a", 30) + ", " + IntColumns("b", 20) + ")\n",
            report.substr(report.rfind("\n\n") + 1));
}

TEST_P(JobTest, RefusesInputThatCannotBeJoined) {
  // line: the input line that the error names, 0 for the file as a whole.
  struct Case {
    const char* what;
    std::string input;
    long line;
  } cases[] = {
      {"no table", "", 0},
      {"only the command line", "c\n\n\n", 0},
      {"header as the last line", "c\n\nR(a int)", 0},
      {"too many values", "c\n\nR(a int, b int)\n1,2\n3,4,5\n\nS(c int)\n", 5},
      {"too many values, one table", "c\n\nR(a int)\n1,2\n", 4},
      {"int out of range", "c\n\nR(a int)\n\nS(b int)\n1\n2147483648\n", 7},
      {"a name twice as int and char", "c\n\nR(a int)\n1\n\nS(b int, b char(2))\n1,'x'\n", 6},
      {"a short row", "c\n\nR(a int, b int)\n1,2\n3\n4\n\nS(c int)\n1\n", 5},
      {"a short row in a later table", "c\n\nR(a int)\n1\n\n\nS(a int, b char(3))\n1,'x'\n2\n3\n",
       9},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    const std::optional<Error> error = ThrownBy(c.input);
    ASSERT_TRUE(error.has_value());
    // The message is streamed on failure so the wrong line can be told from the wrong wording.
    EXPECT_EQ(c.line, error->line) << error->message;
    // A file-wide refusal is located by the file name alone, with no ":0".
    EXPECT_EQ(c.line == 0 ? "in.txt" : "in.txt:" + std::to_string(c.line),
              Location(error->message));
  }
}

// Messages give the value count against the declared columns, along with the header's line, and
// for an integer out of range they quote the field and the 32-bit range.
TEST_P(JobTest, NamesTheProblemInItsMessage) {
  struct Case {
    std::string input, message;
  } cases[] = {
      {"", "in.txt: no table found"},
      {"c\n\nR(a int, b int)\n1,2,3\n\nS(c int)\n",
       "in.txt:4: 3 values for table 'R' with 2 columns, declared at line 3"},
      {"c\n\nR(a int)\n-2147483649\n",
       "in.txt:4: integer out of range in column 'a' of table 'R': '-2147483649'"
       " is not within -2147483648 to 2147483647"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.input);
    EXPECT_EQ(c.message, ErrorOf(c.input));
  }
}

// A column name used both as int and as char across joined tables is refused, even when neither
// table has rows. In the third case, C clashes with A over a, although C's b matches B's. In the
// fourth, a joins fine but z clashes.
TEST_P(JobTest, RefusesJoinedColumnsOfTwoKinds) {
  for (std::string input : {"c\n\nR(a int)\n1\n\nS(a char(2))\n'x'\n",
                            "c\n\nR(a int)\n\nS(a char(2))\n",  // even without rows
                            "c\n\nA(a int)\n1\n\nB(b int)\n2\n\nC(a char(2), b int)\n'x',2\n",
                            "c\n\nA(a int, z char(3))\n1,'q'\n\nB(a int, z int)\n1,7\n"}) {
    SCOPED_TRACE(input);
    std::string message = ErrorOf(input);
    // Only the "in.txt:" prefix is checked, which shows that the refusal names a line rather than
    // the whole file.
    EXPECT_EQ("in.txt:", message.substr(0, 7)) << message;
  }
}

TEST_P(JobTest, RefusesTooManyColumnsOnlyWhenARowMatches) {
  // L and R each have 30 columns of their own plus k, so their result would have 61 columns. Each
  // table has one row whose 31st value is k. L's k is 1, so R's k decides whether a row matches.
  const std::string left = "c\n\nL(" + IntColumns("a", 30) + ", k int)\n" + std::string(30, ',') +
                           "1\n\nR(" + IntColumns("b", 30) + ", k int)\n" + std::string(30, ',');
  // With matching k values, a row of more than 50 columns would be produced, so the run is
  // refused.
  EXPECT_NE("", ErrorOf(left + "1\n"));
  // With no matching row, the result has no rows and is accepted. As the 50-column test above
  // shows, it is then cut to its first 50 columns.
  EXPECT_EQ("", ErrorOf(left + "2\n"));
}

// With a single table there is no join, so a short row, a name used for both kinds, and 60 columns
// are all accepted.
TEST_P(JobTest, AcceptsWhatOnlyAJoinWouldRefuse) {
  for (const std::string& input :
       {std::string("c\n\nR(a int, b int)\n1\n"), std::string("c\n\nR(a int, a char(2))\n1,'x'\n"),
        "c\n\nR(" + IntColumns("a", 60) + ")\n1\n"}) {
    SCOPED_TRACE(input);
    EXPECT_EQ("", ErrorOf(input));
  }
}

TEST_P(JobTest, WarnsAboutWhatItDropsOrDoubts) {
  std::string many_rows = "c\n\nR(a int)\n";
  // kMaxRows + 3 rows, so the rows past the limit are dropped and warned about.
  for (int r = 0; r < kMaxRows + 3; ++r) many_rows += "1\n";
  struct Case {
    const char* what;
    std::string input;
    std::vector<std::string> locations;
  } cases[] = {
      {"nothing to say", "c\n\nR(a int, b int)\n1,2\n\nS(b int, c int)\n2,3\n", {}},
      {"columns out of order", "c\n\nR(b int, a int)\n1,2\n\nS(a int)\n2\n", {"in.txt:3"}},
      {"a name twice", "c\n\nR(a int)\n1\n\n\nS(a int, a int)\n1,1\n", {"in.txt:7"}},
      {"out of order, one table", "c\n\nR(b int, a int)\n1,2\n", {}},
      {"more than 50 columns", "c\n\nR(" + IntColumns("a", 51) + ")\n", {"in.txt:3"}},
      {"more than 10000 rows", many_rows, {"in.txt:" + std::to_string(3 + kMaxRows + 1)}},
      {"columns without a space, once per table",
       "c\n\nR(a)\n1\n\nS(b)\n1\n",
       {"in.txt:3", "in.txt:6"}},
      {"a column without a space, one table", "c\n\nR(a int,,b int)\n", {"in.txt:3"}},
      {"a last header without a line end", "c\n\nR(a int)\n1\n\nS(b int)", {"in.txt:6"}},
      {"in input order, whatever the kind",
       "c\n\nR(b int, a text)\n1,2\n\n" + many_rows.substr(3) + "\nS(a int, b char)\nx,1\n",
       {"in.txt:3", "in.txt:3", "in.txt:" + std::to_string(6 + kMaxRows + 1),
        "in.txt:" + std::to_string(6 + kMaxRows + 5),
        "in.txt:" + std::to_string(6 + kMaxRows + 6)}},
      {"once per column, at its first doubtful value",
       "c\n\nR(a int, b char(2))\n1,'x'\nx,'xyz'\ny,'abcd'\n2,\n3,z\n",
       {"in.txt:5", "in.txt:5", "in.txt:8"}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    std::vector<std::string> locations;
    for (const std::string& warning : WarningsOf(c.input)) {
      // ASSERT ends this case at once, since cutting off nine bytes of a warning that lacks the
      // prefix would give a meaningless location.
      ASSERT_EQ("warning: ", warning.substr(0, 9));
      locations.push_back(Location(warning.substr(9)));
    }
    EXPECT_EQ(c.locations, locations);
  }
}

// Under strict, building the Job throws WarningsRefused. Its all holds each warning without the
// "warning: " prefix, in the same order as Warnings(), and its message is the first of them.
TEST_P(JobTest, RefusesUnderStrictWhatItWouldWarnAbout) {
  const std::string doubtful = "c\n\nR(a int, b text)\n1,x\n\nS(b int)\n2\n";
  // "text" is not a recognised kind, and b has two kinds across the tables, which gives two
  // warnings.
  EXPECT_EQ(2u, WarningsOf(doubtful).size());
  // The throw has to come from the constructor, since Write is never reached here.
  try {
    Job job("in.txt", doubtful, Options(true));
    ADD_FAILURE() << "accepted";
  } catch (const WarningsRefused& refused) {
    // Every warning, in input order; the first as the message.
    std::vector<std::string> warnings;
    for (const std::string& error : refused.all) warnings.push_back("warning: " + error);
    EXPECT_EQ(WarningsOf(doubtful), warnings);
    EXPECT_EQ("warning: " + refused.message, WarningsOf(doubtful).front());
    EXPECT_EQ(ErrorKind::kInput, refused.kind);
  }
  // An input refused anyway is refused for its own reason.
  const std::string clash = "c\n\nR(a int, b text)\n1,2\n\nS(b char(2))\n'x'\n";
  try {
    Job job("in.txt", clash, Options(true));
    ADD_FAILURE() << "accepted";
  } catch (const Error& error) {
    EXPECT_EQ(ErrorOf(clash), error.message);
    EXPECT_EQ(6, error.line);
  }
  // An input that draws no warnings passes strict mode.
  EXPECT_NO_THROW(Job("in.txt", "c\n\nR(a int)\n1\n", Options(true)));
}

// Each test runs once for each choice in JoinPathChoices, and ChoiceName names each run.
INSTANTIATE_TEST_SUITE_P(Paths, JobTest, testing::ValuesIn(JoinPathChoices()), ChoiceName);

}  // namespace
