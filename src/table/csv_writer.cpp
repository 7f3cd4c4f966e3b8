// Writing the result as CSV.
#include "csv_writer.h"

#include <algorithm>
#include <cstdint>
#include <cstring>

#include "report.h"
#include "speed_paths.h"

namespace {

// The bytes of text as a field, quoted when quoted is set.
std::size_t FieldLength(std::string_view text, bool quoted) {
  if (!quoted) return text.size();
  // Quoting adds the two quotes and one byte per inner quote: a"b becomes "a""b", 3 + 2 + 1 = 6
  // bytes.
  return text.size() + 2 + static_cast<std::size_t>(std::count(text.begin(), text.end(), '"'));
}

void WriteQuotable(Report& out, std::string_view text, bool quoted) {
  if (!quoted) return out.put(text);
  out.put('"');
  // Each pass writes through the next quote and then one more quote; at npos the length argument
  // is npos, so the rest goes out and the loop ends.
  for (std::size_t at = 0;;) {
    const std::size_t quote = text.find('"', at);
    out.put(text.substr(at, quote == std::string_view::npos ? quote : quote + 1 - at));
    if (quote == std::string_view::npos) break;
    out.put('"');
    at = quote + 1;
  }
  out.put('"');
}

// Whether text is written between double quotes; alone: the only field of
// its row.
bool InQuotes(std::string_view text, bool alone) {
  // An empty field alone would leave a bare line end, so it is written as two quotes.
  return CsvWriter::NeedsQuotes(text) || (alone && text.empty());
}

std::string_view UpToNul(const std::string& name) {
  return std::string_view(name).substr(0, name.find('\0'));
}

// The text of cell, cut to the width size.
std::string_view Cut(Cell cell, int size) {
  return cell.Text().substr(0, static_cast<std::size_t>(size));
}

// Nonzero when some byte of word is b, so that a text is looked at eight
// bytes at a time.
constexpr std::uint64_t kOnes = 0x0101010101010101, kHighs = 0x8080808080808080;
inline std::uint64_t BytesEqual(std::uint64_t word, char b) {
  // x has a zero byte exactly where word holds b; the subtract-and-mask step sets a high bit in
  // such a byte, so the result is nonzero exactly when one exists.
  const std::uint64_t x = word ^ (kOnes * static_cast<unsigned char>(b));
  return (x - kOnes) & ~x & kHighs;
}

}  // namespace

bool CsvWriter::NeedsQuotes(std::string_view text) {
  std::size_t at = 0;
  for (; at + 8 <= text.size(); at += 8) {
    std::uint64_t word;
    // memcpy reads the eight bytes whatever their alignment; the loop below checks the last 0 to 7
    // bytes one by one.
    std::memcpy(&word, text.data() + at, sizeof word);
    if ((BytesEqual(word, ',') | BytesEqual(word, '"') | BytesEqual(word, '\r') |
         BytesEqual(word, '\n')) != 0)
      return true;
  }
  for (; at < text.size(); ++at) {
    const char byte = text[at];
    if (byte == ',' || byte == '"' || byte == '\r' || byte == '\n') return true;
  }
  return false;
}

std::size_t CsvWriter::CellLength(Cell cell, int size, bool alone) {
  // Int fields are never quoted, so their length is the written value's.
  if (size == 0) return ValueLength(cell, 0);
  const std::string_view text = Cut(cell, size);
  return FieldLength(text, InQuotes(text, alone));
}

void CsvWriter::WriteHeader(Report& out) const {
  const int count = columns_.ColumnCount();
  for (int k = 0; k < count; ++k) {
    if (k > 0) out.put(',');
    const std::string_view name = UpToNul(columns_.ColumnAt(k)->name);
    WriteQuotable(out, name, InQuotes(name, count == 1));
  }
  out.put('\n');
}

std::size_t CsvWriter::HeaderLength() const {
  const int count = columns_.ColumnCount();
  // count is the commas plus the line end; a header with no columns is just the line end.
  std::size_t length = count == 0 ? 1 : static_cast<std::size_t>(count);
  for (int k = 0; k < count; ++k) {
    const std::string_view name = UpToNul(columns_.ColumnAt(k)->name);
    length += FieldLength(name, InQuotes(name, count == 1));
  }
  return length;
}

void CsvWriter::WriteRow(Report& out, Row row) const {
  if (row.empty()) return;
  const bool eight_digits = out.paths().On(SpeedPath::kEightDigits);
  for (std::size_t k = 0; k < row.size(); ++k) {
    if (k > 0) out.put(',');
    const int size = columns_.ColumnAt(static_cast<int>(k))->size;
    // Each field gets its worst case as room: a text of size 3 made of quotes becomes eight bytes,
    // 2 * 3 + 2.
    char* start = out.reserve(FieldBound(size));
    out.commit(WriteField(start, row[k], size, row.size() == 1, eight_digits));
  }
  out.put('\n');
}

char* CsvWriter::WriteField(char* out, Cell cell, int size, bool alone, bool eight_digits) {
  // eight_digits picks WriteValue, which may store past the value's end within 11 bytes; the plain
  // writer stores no extra byte.
  if (size == 0) return eight_digits ? WriteValue(out, cell, 0) : WritePlainValue(out, cell, 0);
  const std::string_view text = Cut(cell, size);
  if (!InQuotes(text, alone)) {
    if (!text.empty()) std::memcpy(out, text.data(), text.size());
    return out + text.size();
  }
  *out++ = '"';
  for (const char byte : text) {
    *out++ = byte;
    if (byte == '"') *out++ = '"';
  }
  *out++ = '"';
  return out;
}

std::size_t CsvWriter::RowLength(Row row) const {
  // An empty row gives 0 here, as WriteRow writes nothing for it.
  std::size_t length = row.size();  // the commas and the line end
  for (std::size_t k = 0; k < row.size(); ++k)
    length += CellLength(row[k], columns_.ColumnAt(static_cast<int>(k))->size, row.size() == 1);
  return length;
}
