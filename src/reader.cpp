// The input reader: file layout, column lists and data lines, each cut in
// one pass over views of the input bytes.
#include "reader.h"

#include <algorithm>
#include <bit>
#include <cassert>
#include <cstring>
#include <optional>

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

#include "error.h"
#include "string_helpers.h"

namespace {

// The index of the first LF in text; text.size() when there is none.
// REQUIRES: 16 bytes may be read from text's start.
inline std::size_t FindLineEnd(std::string_view text) {
#if defined(__SSE2__)
  // Most lines are short: the first 16 bytes are looked at together.
  const __m128i bytes = _mm_loadu_si128(reinterpret_cast<const __m128i*>(text.data()));
  if (const int found = _mm_movemask_epi8(_mm_cmpeq_epi8(bytes, _mm_set1_epi8('\n'))))
    return std::min<std::size_t>(
        static_cast<std::size_t>(std::countr_zero(static_cast<unsigned>(found))), text.size());
  if (text.size() <= 16) return text.size();
#endif
  const void* lf = std::memchr(text.data(), '\n', text.size());
  return lf != nullptr ? static_cast<std::size_t>(static_cast<const char*>(lf) - text.data())
                       : text.size();
}

// Delivers the input's lines one by one: the bytes up to the next LF, less a
// CR directly before it. The read that reaches the end of the bytes sets
// eof() and delivers what was left, possibly nothing.
class LineReader {
 public:
  // REQUIRES: Bytes::kPadding bytes may be read beyond the end of bytes.
  explicit LineReader(std::string_view bytes) : rest_(bytes) {}

  std::string_view Read() {
    ++number_;
    const std::size_t length = FindLineEnd(rest_);
    std::string_view line = rest_.substr(0, length);
    if (length == rest_.size()) {
      eof_ = true;
      rest_.remove_prefix(length);
      return line;
    }
    rest_.remove_prefix(length + 1);
    if (!line.empty() && line.back() == '\r') line.remove_suffix(1);
    return line;
  }
  // Takes the next `lines` lines at once, up to `next`, the start of the
  // line after them, and returns them, less the last one's line end.
  // REQUIRES: they hold no CR LF but that line end, and next > Next().
  std::string_view Skip(std::size_t lines, const char* next) {
    number_ += static_cast<long>(lines);
    const std::size_t taken = static_cast<std::size_t>(next - rest_.data());
    std::string_view run = rest_.substr(0, taken - (next[-2] == '\r' ? 2 : 1));
    rest_.remove_prefix(taken);
    return run;
  }
  // The first byte of the next line.
  const char* Next() const { return rest_.data(); }
  // The bytes from the next line on.
  std::string_view Rest() const { return rest_; }
  bool eof() const { return eof_; }
  long number() const { return number_; }  // of the line last read

 private:
  std::string_view rest_;
  bool eof_ = false;
  long number_ = 0;
};

// How many rows the data lines ahead of reader will give at most: the
// lines up to the next empty one, and no more than kMaxRows.
std::size_t BlockLength(const LineReader& reader) {
  if (reader.eof()) return 0;
  std::string_view rest = reader.Rest();
  std::size_t lines = 0;
  for (; lines < kMaxRows; ++lines) {
    const std::size_t length = FindLineEnd(rest);
    if (length == rest.size()) return lines + (length > 0);
    if (length == 0 || (length == 1 && rest[0] == '\r')) break;
    rest.remove_prefix(length + 1);
  }
  return lines;
}

// The stretch of input bytes that a block's rows were read from, as long as
// every row's line holds what the writer writes for it and each line before
// the last ends in a lone LF: the stretch is then the block as written.
class RowLines {
 public:
  // Takes the next line of the block and whether ReadDataLine found it written.
  void Add(std::string_view line, bool written) {
    if (line.empty()) return;
    if (!written || (end_ != nullptr && line.data() != end_ + 1)) copyable_ = false;
    if (start_ == nullptr) start_ = line.data();
    end_ = line.data() + line.size();
  }
  // The lines, less the last line end; empty when they are not as written.
  std::string_view Copyable() const {
    if (!copyable_ || start_ == nullptr) return {};
    return std::string_view(start_, static_cast<std::size_t>(end_ - start_));
  }

 private:
  const char* start_ = nullptr;
  const char* end_ = nullptr;
  bool copyable_ = true;
};

// The first ',', LF or NUL at or after at. REQUIRES: one of them follows
// within the bytes that may be read, and 16 bytes may be read beyond it.
inline const char* FindFieldEnd(const char* at) {
#if defined(__SSE2__)
  const __m128i comma = _mm_set1_epi8(','), lf = _mm_set1_epi8('\n');
  const __m128i nul = _mm_setzero_si128();
  for (;; at += 16) {
    const __m128i bytes = _mm_loadu_si128(reinterpret_cast<const __m128i*>(at));
    const __m128i ends =
        _mm_or_si128(_mm_or_si128(_mm_cmpeq_epi8(bytes, comma), _mm_cmpeq_epi8(bytes, lf)),
                     _mm_cmpeq_epi8(bytes, nul));
    if (const int found = _mm_movemask_epi8(ends); found != 0)
      return at + std::countr_zero(static_cast<unsigned>(found));
  }
#else
  while (*at != ',' && *at != '\n' && *at != '\0') ++at;
  return at;
#endif
}

// How many of the 16 bytes at `at` are digits before the first other one;
// 16 when all are.
inline unsigned LeadingDigits(const char* at) {
#if defined(__SSE2__)
  const __m128i bytes = _mm_loadu_si128(reinterpret_cast<const __m128i*>(at));
  // A digit, less '0', is below 10; moved down by 128, below -118.
  const __m128i digits = _mm_cmplt_epi8(
      _mm_add_epi8(bytes, _mm_set1_epi8(static_cast<char>(-128 - '0'))), _mm_set1_epi8(-128 + 10));
  return static_cast<unsigned>(std::countr_one(static_cast<unsigned>(_mm_movemask_epi8(digits))));
#else
  unsigned count = 0;
  while (count < 16 && at[count] >= '0' && at[count] <= '9') ++count;
  return count;
#endif
}

// The least value of an int of d digits as written, up to eight, at
// 2 * d + (1 for a sign): none for no digit, 1 for "-" and one digit (no
// "-0"), a power of ten from two digits on (no leading zero).
constexpr std::array<std::uint64_t, 18> kLeastWritten = [] {
  std::array<std::uint64_t, 18> least{};
  least[0] = least[1] = ~std::uint64_t{0};
  least[3] = 1;
  for (std::uint64_t d = 2, power = 10; d <= 8; ++d, power *= 10)
    least[2 * d] = least[2 * d + 1] = power;
  return least;
}();

// The eight bytes at `at`, the first in the low byte.
inline std::uint64_t LoadWord(const char* at) {
  std::uint64_t word;
  std::memcpy(&word, at, sizeof word);
  if constexpr (std::endian::native == std::endian::big) word = __builtin_bswap64(word);
  return word;
}

// The value of eight digits, each a byte of word from 0 to 9, the first in
// the low byte.
inline std::uint64_t EightDigits(std::uint64_t word) {
  word = ((word * (10 * 256 + 1)) >> 8) & 0x00FF00FF00FF00FF;
  word = ((word * (100 * 65536 + 1)) >> 16) & 0x0000FFFF0000FFFF;
  return (word * (10000 * (std::uint64_t{1} << 32) + 1)) >> 32;
}

// How far past the start of an int field ReadWrittenInt may read: a sign,
// then 16 bytes looked at together.
constexpr std::size_t kIntWordReach = 17;
// A field may start at the input's last byte, so the padding after the
// bytes must cover the reach.
static_assert(Bytes::kPadding >= kIntWordReach);

// Reads a field that starts with an int as WriteValue writes it into
// *cell: returns the byte after the int, nullptr when the field does not
// start so.
//
// Speed path (kIntWords). Holds: kIntWordReach bytes from the field's start
// may be read (past the input's last byte, its padding): the sign and the
// 16 bytes looked at together, which hold both words of a 9 or 10 digit
// int; more digits are refused before a word is read. Faster: the digits among the first 16 bytes
// are found together and converted by word arithmetic, without a branch per digit; the least value
// for their count rules out a leading zero and "-0" at once. Gain, against ReadPlainWrittenInt, by
// callgrind over a whole run of one table of 10,000 lines: 29% fewer instructions for 50 int
// columns (108 to 77 million), 15% for two ints and a text (6.8 to 5.7 million).
inline const char* ReadWrittenInt(const char* at, Cell* cell) {
  constexpr std::uint64_t kDigitBits = 0x0F0F0F0F0F0F0F0F;
  const unsigned negative = *at == '-';
  at += negative;
  const unsigned digits = LeadingDigits(at);
  const std::uint64_t first = LoadWord(at) & kDigitBits;
  std::uint64_t value;
  if (digits <= 8) {
    // The digits in the high bytes, zeros below: a number of eight digits.
    value = EightDigits(first << ((0 - 8 * digits) & 63));
    if (value < kLeastWritten[2 * digits + negative]) return nullptr;
  } else {
    if (digits > 10) return nullptr;
    // One or two digits, then the eight that end the int.
    const std::uint64_t lead = first & 0x0F;
    const std::uint64_t two = (((first & 0x0F0F) * (10 * 256 + 1)) >> 8) & 0xFF;
    value = (digits == 9 ? lead : two) * 100000000 +
            EightDigits(LoadWord(at + digits - 8) & kDigitBits);
    // No leading zero, and within the 32-bit range.
    if (lead == 0 || value - negative > 0x7FFFFFFF) return nullptr;
  }
  *cell = Cell::FromInt(static_cast<std::int32_t>(
      static_cast<std::uint32_t>((value ^ (0 - std::uint64_t{negative})) + negative)));
  return at + digits;
}

// The plain twin of ReadWrittenInt: the same fields taken and refused, the
// digits read one at a time up to the first other byte.
inline const char* ReadPlainWrittenInt(const char* at, Cell* cell) {
  const bool negative = *at == '-';
  at += negative;
  const char* digit = at;
  std::uint64_t value = 0;
  // An eleventh digit is refused at once: no value is read that large.
  for (; *digit >= '0' && *digit <= '9' && digit - at <= 10; ++digit)
    value = 10 * value + static_cast<std::uint64_t>(*digit - '0');
  const std::size_t digits = static_cast<std::size_t>(digit - at);
  if (digits == 0 || digits > 10) return nullptr;
  // No leading zero, no "-0".
  if (*at == '0' && (digits > 1 || negative)) return nullptr;
  if (value > std::uint64_t{0x7FFFFFFF} + negative) return nullptr;
  const std::uint64_t magnitude = negative ? 0 - value : value;
  *cell = Cell::FromInt(static_cast<std::int32_t>(static_cast<std::uint32_t>(magnitude)));
  return digit;
}

// Reads a field that is a text as WriteValue writes it for a column of that
// width into *cell: returns the field's end, nullptr for any other field.
inline const char* ReadWrittenText(const char* at, int width, Cell* cell) {
  if (*at != '\'') return nullptr;
  const char* end = FindFieldEnd(at + 1);
  if (end[-1] != '\'') {
    // The field may end where a CR LF line end starts.
    if (end[-1] != '\r' || *end != '\n' || end[-2] != '\'') return nullptr;
    --end;
  }
  const std::size_t length = static_cast<std::size_t>(end - at) - 1;
  if (length == 0 || length - 1 > static_cast<std::size_t>(width)) return nullptr;
  *cell = Cell::FromText(std::string_view(at + 1, length - 1));
  return end;
}

// Reads a field as WriteValue writes it for a column of that width into
// *cell: returns the byte after it, nullptr for any other field. Its ints
// by word arithmetic when kIntWords, else by the plain digit loop.
template <bool kIntsOnly, bool kIntWords>
inline const char* ReadWrittenField(const char* at, int width, Cell* cell) {
  if (kIntsOnly || width == 0)
    return kIntWords ? ReadWrittenInt(at, cell) : ReadPlainWrittenInt(at, cell);
  return ReadWrittenText(at, width, cell);
}

// Reads the data line at `at` into row when it is exactly what WriteRow
// writes for a row of one value per field, for columns of the given widths
// (all 0 when kIntsOnly), ended by LF or CR LF: returns the next line's
// start, nullptr for any other line. REQUIRES: count > 0.
template <bool kIntsOnly, bool kIntWords>
inline const char* ReadWrittenLine(const char* at, const int* widths, std::size_t count,
                                   Cell* row) {
  const std::size_t last = count - 1;
  for (std::size_t k = 0; k < last; ++k) {
    at = ReadWrittenField<kIntsOnly, kIntWords>(at, widths[k], row + k);
    if (at == nullptr || *at != ',') return nullptr;
    ++at;
  }
  at = ReadWrittenField<kIntsOnly, kIntWords>(at, widths[last], row + last);
  if (at == nullptr) return nullptr;
  at += *at == '\r';
  return *at == '\n' ? at + 1 : nullptr;
}

// Reads the data lines of a table that are exactly what WriteRow writes for
// a row of one value per column, ended by a lone LF, in runs.
//
// Speed path (kLinesAsWritten). Holds: a line is taken only when each field
// is exactly what WriteValue writes for its cell, so ReadDataLine would give
// the same cells and note no doubt; no more lines are taken than the block
// has rows to give (BlockLength, within kMaxRows); every text fits a cell
// (Cell::Fits) where it lies; a run ends at its first CR LF, so that the
// stretch it covers is the block as written. Faster: no field is cut, no
// doubt checked, no row copied: the cells are written where the table keeps
// them, many lines in one loop. Gain, against ReadDataLine for every line,
// by callgrind on 10,000 lines of two ints and a text: the reader's
// instructions down by two thirds (6.8 to 2.3 million); with the copy of
// the kept lines (Table::Write), a whole run of that table 54% fewer (12.4
// to 5.7 million), of 50 int columns 53% (164 to 77 million).
//
// Speed path (kAllIntLoop), within it. Holds: every column is an int
// column, so no width need be looked at. Faster: no width is loaded or
// tested for a field, and the loop holds the int reading alone. Gain,
// against the general loop on the same lines, by callgrind over a whole
// run of one table of 50 int columns and 10,000 lines: 4% fewer
// instructions (80.2 to 77.0 million).
class WrittenLines {
 public:
  // Takes the paths' choice of loop and of int reading for the table.
  // REQUIRES: table has columns, and Cell::Fits holds for every text that
  // will be read.
  WrittenLines(Table& table, SpeedPaths paths) : table_(table), count_(table.Columns().size()) {
    bool ints_only = true;
    for (std::size_t k = 0; k < count_; ++k) {
      widths_[k] = table.Columns()[k]->size;
      if (widths_[k] != 0) ints_only = false;
    }
    int_loop_ = ints_only && paths.On(SpeedPath::kAllIntLoop);
    if (ints_only) CountPath(SpeedPath::kAllIntLoop, int_loop_);
    int_words_ = paths.On(SpeedPath::kIntWords);
    CountPath(SpeedPath::kIntWords, int_words_);
  }

  // Reads such lines at `at`, at most `most` of them, the last of them
  // perhaps ended by CR LF: appends their rows to the table and returns how
  // many it read, the start of the line after them in *next. Reads no
  // further than the first NUL.
  std::size_t Read(const char* at, std::size_t most, const char** next) {
    Cell* row = table_.RowRoom(most);
    // Direct calls, so that each loop is compiled for its one caller.
    const std::size_t lines = int_loop_
                                  ? (int_words_ ? ReadLines<true, true>(at, most, row, next)
                                                : ReadLines<true, false>(at, most, row, next))
                                  : (int_words_ ? ReadLines<false, true>(at, most, row, next)
                                                : ReadLines<false, false>(at, most, row, next));
    assert(lines <= most && (lines == 0 || (*next)[-1] == '\n'));
    table_.KeepRows(lines);
    return lines;
  }

 private:
  // Read's loop, into row on; out of line, so that it has the registers to
  // itself.
  template <bool kIntsOnly, bool kIntWords>
  [[gnu::noinline]] std::size_t ReadLines(const char* at, std::size_t most, Cell* row,
                                          const char** next) const {
    const int* widths = widths_.data();
    const std::size_t count = count_;
    std::size_t lines = 0;
    while (lines < most) {
      const char* after = ReadWrittenLine<kIntsOnly, kIntWords>(at, widths, count, row);
      if (after == nullptr) break;
      ++lines;
      row += count;
      at = after;
      // The copy of a run holds lone LFs alone.
      if (after[-2] == '\r') break;
    }
    *next = at;
    return lines;
  }

  Table& table_;
  std::size_t count_;
  bool int_loop_;   // the loop of ints alone
  bool int_words_;  // ints by word arithmetic
  std::array<int, kMaxColumns> widths_;
};

// When to look for lines as written again after one that was not: at
// once, then after 1, 2, 4, ... other lines, up to kLongest, while none is
// found, so that a block whose lines are all read otherwise costs little
// more than reading them so.
class Retry {
 public:
  bool Now() {
    if (wait_ == 0) return true;
    --wait_;
    return false;
  }
  void Missed() {
    wait_ = pause_;
    pause_ = pause_ == 0 ? 1 : std::min(2 * pause_, kLongest);
  }
  void Found() { pause_ = 0; }

 private:
  static constexpr unsigned kLongest = 64;
  unsigned pause_ = 0;
  unsigned wait_ = 0;
};

// The doubts of source's column `index`, made for every column of the
// table at the first doubt.
ValueDoubts& DoubtsOf(TableSource& source, const Table& table, std::size_t index) {
  if (source.doubts.empty()) source.doubts.resize(table.ColumnCount());
  return source.doubts[index];
}

// Whether an int field, less its spaces, is white space, a sign and digits
// and nothing more: an integer as written, which the conversion reads whole.
bool IsWholeNumber(std::string_view field) {
  // Spaces are skipped where they stand: no copy of the field without them.
  std::size_t at = field.find_first_not_of(" \t\n\v\f\r");
  if (at == std::string_view::npos) return false;
  if (field[at] == '+' || field[at] == '-') ++at;
  bool digits = false;
  for (; at < field.size(); ++at) {
    if (field[at] == ' ') continue;
    if (field[at] < '0' || field[at] > '9') return false;
    digits = true;
  }
  return digits;
}

// Notes an int field of column `index` that is not as the writer writes it,
// when it is not a whole number either.
void DoubtInt(std::string_view field, const Table& table, std::size_t index, TableSource& source,
              long line_number) {
  if (IsWholeNumber(field)) return;
  ValueDoubts& doubts = DoubtsOf(source, table, index);
  if (doubts.not_whole.count == 0) doubts.not_whole_field = field;
  doubts.not_whole.Add(line_number);
}

// Notes a char field of column `index` that is not as the writer writes it,
// read as text (cut at its first NUL), when it lacks its apostrophes or the
// text is too long for the column.
void DoubtText(std::string_view field, std::string_view text, const Table& table, std::size_t index,
               TableSource& source, long line_number) {
  const bool unquoted = FindFirst('\'', field) == FindLast('\'', field);
  const bool too_long = text.size() > static_cast<std::size_t>(table.Columns()[index]->size);
  if (!unquoted && !too_long) return;
  ValueDoubts& doubts = DoubtsOf(source, table, index);
  (unquoted ? doubts.unquoted : doubts.too_long).Add(line_number);
}

// Whether a comma of line stands between an apostrophe and the next one,
// as in 'Smith, J': a text that the comma cuts in two.
bool CommaInQuotes(std::string_view line) {
  bool quoted = false;
  for (const char c : line) {
    if (c == '\'') quoted = !quoted;
    if (c == ',' && quoted) return true;
  }
  return false;
}

// Whether a non-empty line holds white space alone.
bool IsBlank(std::string_view line) {
  return line.find_first_not_of(" \t\v\f\r") == std::string_view::npos;
}

}  // namespace

ItemParts SplitItem(std::string_view item) {
  std::size_t start = item.find_first_not_of(' ');
  item.remove_prefix(start == std::string_view::npos ? item.size() : start);
  long space = FindFirst(' ', item);
  return {item, Slice(item, 1, space - 1), Slice(item, space, static_cast<long>(item.size()))};
}

std::vector<Column*> ParseColumns(std::string_view list, Arena& arena, std::size_t most,
                                  std::vector<std::string_view>* types) {
  std::vector<Column*> columns;
  for (ItemCursor items(list); items.More() && columns.size() < most;) {
    const ItemParts parts = SplitItem(items.Take());
    const std::string_view type = parts.type;
    std::int32_t width = 0;
    if (FindFirst('t', type) == 0 &&
        !ParseInt(Slice(type, FindFirst('(', type) + 1, FindFirst(')', type) - 1), &width))
      width = 100;
    columns.push_back(&arena.columns.emplace_back(std::string(parts.name), width));
    if (types != nullptr) types->push_back(type);
  }
  return columns;
}

bool ReadDataLine(std::string_view line, Table* table, Input& input, TableSource& source,
                  long line_number) {
  if (line.empty()) return false;
  const std::vector<Column*>& columns = table->Columns();
  Cell* cells = input.row.data();
  std::size_t count = 0;
  // The writer puts no comma after the last value.
  bool written = line.back() != ',';
  for (ItemCursor items(line); items.More();) {
    if (count == columns.size()) {
      written = false;
      // The rest belongs to columns that the table dropped, if it has them.
      std::size_t values = count + CountItems(items.Rest());
      if (values > source.declared_columns)
        throw InputError(
            input.path, line_number,
            Counted(values, "value") + " for table " + Quoted(table->name()) + " with " +
                Counted(source.declared_columns, "column") + ", declared at line " +
                std::to_string(source.header_line) +
                (CommaInQuotes(line) ? "; a comma always parts values, even between apostrophes"
                                     : ""));
      break;
    }
    const Column* column = columns[count];
    Cell cell;
    if (column->IsText()) {
      std::string_view field = items.Take();
      // Most texts stand alone between their first and last apostrophe.
      const bool quoted = field.size() >= 2 && field.front() == '\'' && field.back() == '\'';
      std::string_view text =
          quoted ? field.substr(1, field.size() - 2)
                 : Slice(field, FindFirst('\'', field) + 1, FindLast('\'', field) - 1);
      std::size_t nul = text.find('\0');
      const bool as_written = quoted && nul == std::string_view::npos &&
                              text.size() <= static_cast<std::size_t>(column->size);
      text = text.substr(0, nul);
      if (!as_written) DoubtText(field, text, *table, count, source, line_number);
      written = written && as_written;
      cell = Cell::Fits(text) ? Cell::FromText(text) : Cell::FromText(input.arena.texts.New(text));
    } else {
      // The conversion stops at the field's comma at the latest, so it can
      // read on in the line and leave only the rest of the field to cut.
      std::size_t stop;
      std::int32_t value;
      bool shortest;
      if (!ParseInt(items.Rest(), &value, &stop, &shortest))
        throw InputError(input.path, line_number,
                         "integer out of range in column " + Quoted(column->name) + " of table " +
                             Quoted(table->name()) + ": " +
                             Quoted(items.Rest().substr(0, FindComma(items.Rest()))) +
                             " is not within -2147483648 to 2147483647");
      const std::string_view field = items.Take(stop);
      const bool as_written = field.size() == stop && shortest;
      if (!as_written) DoubtInt(field, *table, count, source, line_number);
      written = written && as_written;
      cell = Cell::FromInt(value);
    }
    cells[count++] = cell;
  }
  if (count < columns.size() && source.first_short_row == 0) source.first_short_row = line_number;
  if (!written && count > 0 && IsBlank(line))
    DoubtsOf(source, *table, 0).blank_lines.Add(line_number);
  table->AddRow(Row(cells, count));
  return written;
}

void ReadInput(Input& input) {
  LineReader reader(input.bytes);
  // Texts as cells hold their address: where the last byte's fits, all do.
  const bool readable = Cell::Fits(std::string_view(input.bytes).substr(input.bytes.size()));
  input.title = reader.Read();
  std::string_view current = reader.Read();
  for (;;) {
    while (current.empty() && !reader.eof()) current = reader.Read();
    if (reader.eof()) {
      if (!current.empty()) input.unread_header_line = reader.number();
      return;
    }

    TableSource source;
    source.header_line = reader.number();
    long open = FindFirst('(', current);
    long close = FindLast(')', current);
    source.no_opening = open == 0;
    source.no_closing = close <= open;
    source.name_text = Slice(current, 1, open - 1);
    std::string name = WithoutSpaces(source.name_text);
    current = Slice(current, open + 1, close - 1);
    source.column_list = current;
    std::vector<Column*> columns = ParseColumns(current, input.arena, kMaxColumns, &source.types);
    source.declared_columns = CountItems(current);
    Table* table = &input.arena.tables.emplace_back(std::move(name), columns);
    for (Column* column : table->Columns()) {
      column->origin = static_cast<int>(input.tables.size());
      if (column->name.empty()) source.empty_name = true;
    }

    // Every data line of the block up to the kMaxRows-th gives a row.
    const std::size_t rows = current.empty() ? 0 : BlockLength(reader);
    table->Reserve(rows, table->ColumnCount());
    // Lines as written are read in runs (WrittenLines) or, by the plain
    // twin, each through ReadDataLine. Either way the block's lines are
    // kept when all are as written: ReadDataLine tells which are, so that
    // what the writers copy from them does not hang on the runs.
    std::optional<WrittenLines> written;
    if (table->ColumnCount() > 0) {
      const bool runs = readable && input.paths.On(SpeedPath::kLinesAsWritten);
      CountPath(SpeedPath::kLinesAsWritten, runs);
      if (runs) written.emplace(*table, input.paths);
    }
    RowLines lines;
    Retry retry;
    // A refused data line ends the reading; the table read so far is kept,
    // so that the warnings of the lines before it go with the error.
    try {
      while (!reader.eof() && !current.empty()) {
        // Most lines are as written: they are read apart, many at once.
        const std::size_t done = static_cast<std::size_t>(table->RowCount());
        if (written && rows > done && retry.Now()) {
          const char* next;
          if (std::size_t taken = written->Read(reader.Next(), rows - done, &next)) {
            retry.Found();
            current = reader.Skip(taken, next);
            lines.Add(current, true);
            continue;
          }
          retry.Missed();
        }
        current = reader.Read();
        if (table->RowCount() < kMaxRows)
          lines.Add(current, ReadDataLine(current, table, input, source, reader.number()));
        else if (!current.empty() && source.first_dropped_row == 0)
          source.first_dropped_row = reader.number();
      }
    } catch (const Error&) {
      input.tables.push_back(table);
      input.sources.push_back(std::move(source));
      throw;
    }
    table->KeepLines(lines.Copyable());
    input.tables.push_back(table);
    input.sources.push_back(std::move(source));
    // The line that ended the block was a data line, or the empty line after it.
    if (reader.eof()) return;
  }
}
