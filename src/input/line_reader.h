// The input's lines one by one, as the reader walks them: the bytes up to
// each LF, less a CR directly before it, found 16 bytes at a time.
#pragma once

#include <algorithm>
#include <bit>
#include <cstddef>
#include <cstring>
#include <string_view>

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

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
