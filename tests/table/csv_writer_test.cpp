// The CSV's fields: which texts are quoted, and how a field is written.
#include "csv_writer.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "table.h"

namespace {

TEST(CsvWriterTest, QuotesATextForEachByteThatNeedsItWhereverItStands) {
  // Bytes that need quotes, and bytes one away from them or from them
  // with the high bit set, at every place of texts across two words.
  for (const char byte : {',', '"', '\r', '\n', '+', '-', '!', '#', '\x0b', '\t', '\xac', '\xa2'}) {
    const bool quoted = byte == ',' || byte == '"' || byte == '\r' || byte == '\n';
    for (std::size_t length = 1; length <= 17; ++length) {
      for (std::size_t at = 0; at < length; ++at) {
        std::string text(length, 'a');
        text[at] = byte;
        SCOPED_TRACE(testing::Message()
                     << "byte " << int(byte) << " at " << at << " of " << length);
        EXPECT_EQ(quoted, CsvWriter::NeedsQuotes(text));
      }
    }
  }
  EXPECT_FALSE(CsvWriter::NeedsQuotes(""));
}

TEST(CsvWriterTest, WritesAFieldAsItsRowWouldHoldIt) {
  const std::string texts[] = {"say \"hi\"", "plain", ""};
  struct Case {
    Cell cell;
    int size;
    bool alone;
    std::string field;
  } cases[] = {
      {Cell::FromInt(-2147483647 - 1), 0, false, "-2147483648"},
      {Cell::FromText(texts[0]), 6, false, "\"say \"\"h\""},
      {Cell::FromText(texts[1]), 100, false, "plain"},
      {Cell::FromText(texts[1]), 3, true, "pla"},
      {Cell(), 3, false, ""},
      {Cell(), 3, true, "\"\""},
  };
  for (const Case& c : cases) {
    for (const bool eight_digits : {true, false}) {
      std::vector<char> out(CsvWriter::FieldBound(c.size));
      char* end = CsvWriter::WriteField(out.data(), c.cell, c.size, c.alone, eight_digits);
      EXPECT_EQ(c.field, std::string(out.data(), static_cast<std::size_t>(end - out.data())));
    }
  }
}

}  // namespace
