// The reader's speed path for data lines as the writer writes them: runs of
// such lines read apart, many in one loop, each field taken only when it is
// exactly what WriteValue writes. Its plain twin is ReadDataLine
// (data_line.h), which reads every line one by one; ReadPlainWrittenInt is
// the plain twin of ReadWrittenInt, beside it.
#pragma once

#include <algorithm>
#include <array>
#include <bit>
#include <cassert>
#include <cstddef>
#include <cstdint>
#include <cstring>

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

#include "memory.h"
#include "speed_paths.h"
#include "table.h"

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
  // The bits above the 16 are set: the count never looks at a zero word.
  return static_cast<unsigned>(__builtin_ctz(~static_cast<unsigned>(_mm_movemask_epi8(digits))));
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
  const std::uint64_t negative = *at == '-';
  at += negative;
  const std::size_t digits = LeadingDigits(at);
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
  *cell = Cell::FromInt(
      static_cast<std::int32_t>(static_cast<std::uint32_t>(negative != 0 ? 0 - value : value)));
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

// Reads the data line at `at` into row when it is exactly what WriteTableRow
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

// Reads the data lines of a table that are exactly what WriteTableRow writes for
// a row of one value per column, ended by a lone LF, in runs.
//
// Speed path (kLinesAsWritten). Holds: a line is taken only when each field
// is exactly what WriteValue writes for its cell, so ReadDataLine would give
// the same cells and note no doubt; no more lines are taken than the block
// has rows to give (BlockLength, within Input::max_rows); every text fits a cell
// (Cell::Fits) where it lies; a run ends at its first CR LF, so that the
// stretch it covers is the block as written. Faster: no field is cut, no
// doubt checked, no row copied: the cells are written where the table keeps
// them, many lines in one loop. Gain, against ReadDataLine for every line,
// by callgrind on 10,000 lines of two ints and a text: the reader's
// instructions down by two thirds (6.8 to 2.3 million); with the copy of
// the kept lines (WriteTable), a whole run of that table 54% fewer (12.4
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
    across_lines_ = count_ <= kAcrossLinesMost && paths.On(SpeedPath::kFieldsAcrossLines);
    if (count_ <= kAcrossLinesMost) CountPath(SpeedPath::kFieldsAcrossLines, across_lines_);
    enders_.fill(',');
    enders_[count_ - 1] = '\n';
  }

  // Reads such lines at `at`, at most `most` of them, the last of them
  // perhaps ended by CR LF: appends their rows to the table and returns how
  // many it read, the start of the line after them in *next. Reads no
  // further than the first NUL.
  std::size_t Read(const char* at, std::size_t most, const char** next) {
    Cell* row = table_.RowRoom(most);
    const std::size_t lines = across_lines_ ? ReadLines<true>(at, most, row, next)
                                            : ReadLines<false>(at, most, row, next);
    assert(lines <= most && (lines == 0 || (*next)[-1] == '\n'));
    table_.KeepRows(lines);
    return lines;
  }

 private:
  // Read's loop for the paths' choice of ints, line by line or across lines.
  template <bool kAcrossLines>
  std::size_t ReadLines(const char* at, std::size_t most, Cell* row, const char** next) const {
    // Direct calls, so that each loop is compiled for its one caller.
    if constexpr (kAcrossLines)
      return int_loop_ ? (int_words_ ? ReadFields<true, true>(at, most, row, next)
                                     : ReadFields<true, false>(at, most, row, next))
                       : (int_words_ ? ReadFields<false, true>(at, most, row, next)
                                     : ReadFields<false, false>(at, most, row, next));
    else
      return int_loop_ ? (int_words_ ? ReadLines<true, true>(at, most, row, next)
                                     : ReadLines<true, false>(at, most, row, next))
                       : (int_words_ ? ReadLines<false, true>(at, most, row, next)
                                     : ReadLines<false, false>(at, most, row, next));
  }

  // Read's loop, line by line, into row on; out of line, so that it has the
  // registers to itself.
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

  // Read's loop across lines, into cell on.
  //
  // Speed path (kFieldsAcrossLines), for tables of at most kAcrossLinesMost
  // columns. Holds: the lines it takes, and the cells it gives them, are
  // those that ReadLines takes line by line: field k of a line is followed
  // by enders_[k], a comma or, after the last, LF; a CR LF ends the last
  // line of the run. Faster: one loop over the fields of all the lines,
  // with no loop to start for each line and no second look at its end.
  // Gain, by callgrind, the reader's instructions: W5 (2 int columns) 4%
  // fewer, W1 and W4 (2 columns) 6%; on W6 (28 columns) it took 5% more,
  // which kAcrossLinesMost keeps from such tables.
  template <bool kIntsOnly, bool kIntWords>
  std::size_t ReadFields(const char* at, std::size_t most, Cell* cell, const char** next) const {
    const int* widths = widths_.data();
    const char* enders = enders_.data();
    const std::size_t last = count_ - 1;
    const char* line = at;  // the start of the line that the fields are in
    std::size_t lines = 0;
    for (std::size_t k = 0;; ++cell) {
      const char* end = ReadWrittenField<kIntsOnly, kIntWords>(at, widths[k], cell);
      if (end == nullptr) break;
      if (*end != enders[k]) {
        // A line may end in CR LF; the copy of a run holds lone LFs alone.
        if (k == last && *end == '\r' && end[1] == '\n') {
          assert((Taken<kIntsOnly, kIntWords>(line, cell - last, end + 2)));
          ++lines;
          line = end + 2;
        }
        break;
      }
      at = end + 1;
      if (k != last) {
        ++k;
        continue;
      }
      assert((Taken<kIntsOnly, kIntWords>(line, cell - last, at)));
      k = 0;
      line = at;
      if (++lines == most) break;
    }
    *next = line;
    return lines;
  }

  // Whether ReadWrittenLine takes the line at `at` into row, with the cells
  // that row holds, and `next` after it.
  template <bool kIntsOnly, bool kIntWords>
  bool Taken(const char* at, const Cell* row, const char* next) const {
    std::array<Cell, kMaxColumns> cells;
    return ReadWrittenLine<kIntsOnly, kIntWords>(at, widths_.data(), count_, cells.data()) ==
               next &&
           std::equal(row, row + count_, cells.data());
  }

  // The most columns that kFieldsAcrossLines reads: it costs a few
  // instructions more a field, and saves a score a line.
  static constexpr std::size_t kAcrossLinesMost = 4;

  Table& table_;
  std::size_t count_;
  bool int_loop_;      // the loop of ints alone
  bool int_words_;     // ints by word arithmetic
  bool across_lines_;  // the fields read as one sequence
  std::array<int, kMaxColumns> widths_;
  std::array<char, kMaxColumns> enders_;  // the byte after each field: a comma, LF after the last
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
