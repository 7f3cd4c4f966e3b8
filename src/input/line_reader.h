// The input's lines one by one, as the reader walks them: the bytes up to
// each LF, less a CR directly before it, found 16 bytes at a time; and the
// count of a block's lines ahead.
#pragma once

#include <algorithm>
#include <bit>
#include <cassert>
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <string_view>

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

#include "memory.h"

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

// How many bytes one mask of LineEndBits covers. The input's padding lets a
// mask start at any of its bytes.
constexpr std::size_t kMaskBytes = 64;
static_assert(Bytes::kPadding >= kMaskBytes);

// A bit for each of the kMaskBytes bytes at `at` that is an LF, the first
// byte's in the low bit. REQUIRES: kMaskBytes bytes may be read from at.
inline std::uint64_t LineEndBits(const char* at) {
#if defined(__SSE2__)
  const __m128i lf = _mm_set1_epi8('\n');
  std::uint64_t bits = 0;
  for (std::size_t i = 0; i < kMaskBytes; i += 16) {
    const __m128i bytes = _mm_loadu_si128(reinterpret_cast<const __m128i*>(at + i));
    bits |= std::uint64_t{static_cast<std::uint16_t>(_mm_movemask_epi8(_mm_cmpeq_epi8(bytes, lf)))}
            << i;
  }
  return bits;
#else
  std::uint64_t bits = 0;
  for (std::size_t i = 0; i < kMaskBytes; ++i) bits |= std::uint64_t{at[i] == '\n'} << i;
  return bits;
#endif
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
// lines up to the next empty one or line of a CR alone, and no more than
// most.
inline std::size_t BlockLength(const LineReader& reader, std::int64_t most) {
  if (reader.eof()) return 0;
  std::string_view rest = reader.Rest();
  std::size_t lines = 0;
  for (; lines < static_cast<std::size_t>(most); ++lines) {
    const std::size_t length = FindLineEnd(rest);
    if (length == rest.size()) return lines + (length > 0);
    if (length == 0 || (length == 1 && rest[0] == '\r')) break;
    rest.remove_prefix(length + 1);
  }
  return lines;
}

// BlockLength for a block of short lines: their LFs found kMaskBytes bytes
// at a time.
//
// Speed path (kLineEndMasks). Holds: the input's padding follows the bytes
// (LineReader), so that a mask may start at any byte before their end; it holds
// no LF, so that every LF found is one of the bytes. A block whose first
// line is kMaskBytes long or more, or empty, or one byte, is left to
// BlockLength: memchr finds the end of a long line sooner. Faster: one mask
// for several lines, and a few instructions a line, where BlockLength looks
// at 16 bytes and then calls memchr for each line of more than 16 bytes.
// Gain, by callgrind, the reader's instructions: on W4 (lines of 33 to 45
// bytes) 15% fewer, on W1 (7 to 28 bytes) 8%, on W5 (8 to 17 bytes) 1%.
inline std::size_t MaskedBlockLength(const LineReader& reader, std::int64_t most) {
  if (reader.eof() || most <= 0) return 0;
  const std::string_view rest = reader.Rest();
  const std::size_t first = FindLineEnd(rest);
  if (first >= kMaskBytes || first <= 1) return BlockLength(reader, most);
  const char* line = rest.data();  // the start of the line after the LFs counted
  const char* const end = line + rest.size();
  const std::size_t limit = static_cast<std::size_t>(most);
  std::size_t lines = 0;
  for (const char* block = line; block < end; block += kMaskBytes)
    for (std::uint64_t ends = LineEndBits(block); ends != 0; ends &= ends - 1) {
      const char* lf = block + std::countr_zero(ends);
      assert(lf < end);
      if (++lines == limit) return lines;
      line = lf + 1;
      // An empty line, or a CR alone, ends the block: the line after an LF
      // is looked at only when it starts with a control byte.
      if (static_cast<unsigned char>(*line) <= '\r' &&
          (*line == '\n' || (*line == '\r' && line[1] == '\n')))
        return lines;
    }
  return lines + (line < end);
}
