// The lines that a table keeps as written (Table::KeptLines), found by row,
// and the fields within one of them: what the result's writer copies runs
// of fields from.
#pragma once

#include <bit>
#include <cstddef>
#include <cstdint>
#include <string_view>
#include <vector>

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

#include "table.h"

// The comma that ends the n-th field from the field that starts at at.
// REQUIRES: n >= 1, that comma lies ahead, and 16 bytes may be read past
// every byte before it.
inline const char* NthComma(const char* at, unsigned n) {
#if defined(__SSE2__)
  const __m128i comma = _mm_set1_epi8(',');
  for (;; at += 16) {
    auto found = static_cast<unsigned>(_mm_movemask_epi8(
        _mm_cmpeq_epi8(_mm_loadu_si128(reinterpret_cast<const __m128i*>(at)), comma)));
    for (; found != 0; found &= found - 1)
      if (--n == 0) return at + std::countr_zero(found);
  }
#else
  for (;; ++at)
    if (*at == ',' && --n == 0) return at;
#endif
}

// Where each row's line lies in a table's kept lines.
class KeptLines {
 public:
  KeptLines() = default;
  // The lines of table's rows; none when it keeps no lines, or when they
  // are too long to be counted in 32 bits.
  explicit KeptLines(const Table& table);

  bool empty() const { return starts_.empty(); }
  // The line of row r, less its line end. REQUIRES: !empty(), r a row.
  const char* Begin(std::uint32_t r) const { return base_ + starts_[r]; }
  const char* End(std::uint32_t r) const { return base_ + starts_[r + 1] - 1; }

 private:
  // Finds the starts from the line ends in the lines, or from the lengths
  // of the rows' values, whichever takes less work.
  void FromLineEnds(std::string_view lines);
  void FromValues(const Table& table);

  const char* base_ = nullptr;
  // starts_[r]: where row r's line starts; starts_[rows]: one past the
  // end of the lines and their missing last line end.
  std::vector<std::uint32_t> starts_;
};
