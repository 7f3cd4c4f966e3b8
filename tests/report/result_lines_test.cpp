// The result's lines as the report's data lines and as the CSV's rows, by
// every choice of the line writer's paths: runs of fields copied from
// input lines as written beside fields that are not, and the rows that
// the CSV writes its own way.
#include <gtest/gtest.h>

#include <string>
#include <string_view>

#include "join_plan.h"
#include "level_index.h"
#include "reader.h"
#include "report.h"
#include "result_count.h"
#include "result_writer.h"
#include "test_support.h"

namespace {

// The result of the tables of "c\n\n" + blocks, joined from the left and
// written by paths: the report's result block, or the CSV.
std::string ResultOf(const std::string& blocks, bool csv, SpeedPaths paths) {
  // The blocks go behind "c\n\n" so that ReadInput reads them as the input's tables. tables.at(0)
  // throws if no table was read.
  Input input("in.txt", Bytes(std::string_view("c\n\n" + blocks)), paths);
  ReadInput(input);
  // The first table starts the plan. Each later table is added in input order, and its level index
  // is built right after, from the plan as it stands then and with that table's number i.
  JoinPlan plan(*input.tables.at(0));
  LevelIndexes levels;
  for (std::size_t i = 1; i < input.tables.size(); ++i) {
    plan.Add(*input.tables[i]);
    levels.emplace_back(plan, i, paths);
  }
  // Finish comes only after every table and its level index are in place. The line form must match
  // the writer called below: CSV form for WriteCsvResult and report form for WriteResult.
  plan.Finish(input.arena, csv ? LineForm::kCsv : LineForm::kReport);
  // The count is taken once, before writing, and both writers get the same value.
  const ResultCount count = CountResult(plan, levels, false, paths);
  std::string out;
  // The report writes into the string out with the same speed paths, so the paths under test shape
  // what the writer produces.
  Report report(&out, paths);
  if (csv)
    WriteCsvResult(report, plan, levels, count);
  else
    WriteResult(report, plan, levels, count);
  // out is returned only after close, once the report has finished writing.
  report.close();
  return out;
}

// Every case runs with GetParam().paths, so each choice of speed paths must produce exactly the
// same report and CSV text.
class ResultLinesTest : public testing::TestWithParam<PathChoice> {};

TEST_P(ResultLinesTest, WritesEachShapeOfLineAsItsTwinsDo) {
  // For example, in the narrower-text case, L's 'hello' rows match R's 'hello' and are written cut
  // to 3 bytes as 'hel'. 007 is written as 7. 'help' and R's 'hel',2 match nothing, so they give
  // no line.
  struct Case {
    const char* what;
    std::string blocks, report, csv;
  } cases[] = {
      {"whole lines, and the fields after a key to the line's end",
       "L(a int, b char(5))\n1,'alpha'\n-22,''\n3,'gamma'\n\nR(a int, c int, d "
       "char(3))\n3,-1000000000,'x'\n1,0,''\n-22,2147483647,'yz'\n",
       "result (a int, b char(5), c int, d "
       "char(3))\n1,'alpha',0,''\n-22,'',2147483647,'yz'\n3,'gamma',-1000000000,'x'\n",
       "a,b,c,d\n1,alpha,0,\n-22,,2147483647,yz\n3,gamma,-1000000000,x\n"},
      {"runs in the middle of their lines, each found from where the one before ends",
       "L(a int, k int)\n7,1\n-8,2\n\nR(b char(4), c int, k int, z "
       "int)\n'bb',10,2,-5\n'',11,1,123456789\n",
       "result (a int, b char(4), c int, k int, z int)\n7,'',11,1,123456789\n-8,'bb',10,2,-5\n",
       "a,b,c,k,z\n7,,11,1,123456789\n-8,bb,10,2,-5\n"},
      {"the fields of two tables in turn",
       "L(a int, c char(2), e int)\n1,'p',5\n2,'q',6\n\nR(b int, c char(2), d char(5), f "
       "int)\n9,'q','dd',-1\n8,'p','',0\n7,'p','d',3\n",
       "result (a int, b int, c char(2), d char(5), e int, f "
       "int)\n1,8,'p','',5,0\n1,7,'p','d',5,3\n2,9,'q','dd',6,-1\n",
       "a,b,c,d,e,f\n1,8,p,,5,0\n1,7,p,d,5,3\n2,9,q,dd,6,-1\n"},
      {"a shared text declared narrower later, and a line not as written",
       "L(a int, b char(5))\n1,'hello'\n2,'help'\n007,'hello'\n\nR(b char(3), c "
       "int)\n'hello',1\n'hel',2\n",
       "result (a int, b char(3), c int)\n1,'hel',1\n7,'hel',1\n", "a,b,c\n1,hel,1\n7,hel,1\n"},
      {"wide texts before the fields copied",
       "L(a char(100), k int)\n'" + std::string(100, 'a') + "',1\n'" + std::string(60, 'b') +
           "',2\n\nR(a char(100), k int, m int, w char(100))\n'" + std::string(60, 'b') +
           "',2,-3,'" + std::string(99, 'w') + "'\n'" + std::string(100, 'a') + "',1,44,''\n",
       "result (a char(100), k int, m int, w char(100))\n'" + std::string(100, 'a') +
           "',1,44,''\n'" + std::string(60, 'b') + "',2,-3,'" + std::string(99, 'w') + "'\n",
       "a,k,m,w\n" + std::string(100, 'a') + ",1,44,\n" + std::string(60, 'b') + ",2,-3," +
           std::string(99, 'w') + "\n"},
      {"wide texts before the fields that are not",
       "L(k int, z int)\n1,2\n3,-4\n\nR(a char(100), b char(100), k int, z int)\n'" +
           std::string(100, 'a') + "','" + std::string(60, 'b') + "',3,-4\n'','x',1,2\n",
       "result (a char(100), b char(100), k int, z int)\n'','x',1,2\n'" + std::string(100, 'a') +
           "','" + std::string(60, 'b') + "',3,-4\n",
       "a,b,k,z\n,x,1,2\n" + std::string(100, 'a') + "," + std::string(60, 'b') + ",3,-4\n"},
      {"texts that a CSV quotes, and rows that fan out",
       "L(a int, b char(6))\n1,'say \"hi\"'\n1,'a\rb'\n2,''\n\nR(a int, c int, d "
       "char(3))\n1,5,'\"'\n1,-6,'x'\n2,7,''\n1,8,'yy'\n",
       "result (a int, b char(6), c int, d char(3))\n1,'say \"h',5,'\"'\n1,'say "
       "\"h',-6,'x'\n1,'say "
       "\"h',8,'yy'\n1,'a\rb',5,'\"'\n1,'a\rb',-6,'x'\n1,'a\rb',8,'yy'\n2,'',7,''\n",
       "a,b,c,d\n1,\"say \"\"h\",5,\"\"\"\"\n1,\"say \"\"h\",-6,x\n1,\"say "
       "\"\"h\",8,yy\n1,\"a\rb\",5,\"\"\"\"\n1,\"a\rb\",-6,x\n1,\"a\rb\",8,yy\n2,,7,\n"},
      {"a key twice on each side, among rows that match nothing",
       "L(k int, v int)\n1,10\n1,11\n\nR(k int, w int, x "
       "int)\n1,-1,-2\n2,0,0\n1,-3,-4\n3,0,0\n4,0,0\n5,0,0\n",
       "result (k int, v int, w int, x int)\n1,10,-1,-2\n1,10,-3,-4\n1,11,-1,-2\n1,11,-3,-4\n",
       "k,v,w,x\n1,10,-1,-2\n1,10,-3,-4\n1,11,-1,-2\n1,11,-3,-4\n"},
      {"an empty text alone on its row", "L(a char(3))\n''\n'x'\n\nR(a char(3))\n''\n'x'\n",
       "result (a char(3))\n''\n'x'\n", "a\n\"\"\nx\n"},
      {"columns out of order",
       "L(b int, a char(4))\n1,'xy'\n2,''\n\nR(a char(2), c int)\n'',5\n'xy',6\n",
       "result (a char(2), b int, a char(4), c "
       "int)\n'',1,'',5\n'xy',1,'',6\n'',2,'',5\n'xy',2,'',6\n",
       "a,b,a,c\n,1,,5\nxy,1,,6\n,2,,5\nxy,2,,6\n"},
      {"CR LF lines among lone LFs", "L(a int, b int)\n1,2\r\n3,4\n\nR(a int, c int)\n3,5\n1,6\r\n",
       "result (a int, b int, c int)\n1,2,6\n3,4,5\n", "a,b,c\n1,2,6\n3,4,5\n"},
  };
  // In the quoting case, char(6) cuts 'say "hi"' to say "h. The CSV then wraps it in quotes and
  // doubles the inner quote, giving "say ""h". A lone quote becomes four quote characters. An
  // empty text alone on its row is written as "" so that the row is not an empty line.
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    // Each call builds its own input from the same blocks, so the report form and the CSV form of
    // one case share no state.
    EXPECT_EQ(c.report, ResultOf(c.blocks, false, GetParam().paths));
    EXPECT_EQ(c.csv, ResultOf(c.blocks, true, GetParam().paths));
  }
}

// PathChoices builds one test instance per choice over these five speed paths, and ChoiceName
// gives each instance its name.
INSTANTIATE_TEST_SUITE_P(
    Paths, ResultLinesTest,
    testing::ValuesIn(PathChoices({SpeedPath::kRunsAsWritten, SpeedPath::kCsvLines,
                                   SpeedPath::kTextsAsWritten, SpeedPath::kPaddedMoves,
                                   SpeedPath::kEightDigits})),
    ChoiceName);

}  // namespace
