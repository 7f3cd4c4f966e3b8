// The lines of a table's rows in its kept lines.
#include "kept_lines.h"

#include <cassert>

KeptLines::KeptLines(const Table& table) {
  const std::string_view lines = table.KeptLines();
  if (lines.empty() || lines.size() >= UINT32_MAX) return;
  base_ = lines.data();
  starts_.resize(static_cast<std::size_t>(table.RowCount()) + 1);
  // A line end is looked for 16 bytes at a time; a row's length is added
  // up from its values, a text's from its cell alone.
  std::size_t ints = 0;
  for (const Column* column : table.Columns()) ints += column->IsText() ? 0 : 1;
  const std::size_t work_by_values = 10 * ints + 4 * (table.Columns().size() - ints);
  const std::size_t work_by_ends = lines.size() / starts_.size() / 3 + 6;
  if (work_by_values < work_by_ends)
    FromValues(table);
  else
    FromLineEnds(lines);
  assert(empty() || starts_.back() == lines.size() + 1);
}

void KeptLines::FromValues(const Table& table) {
  const std::size_t width = table.Columns().size();
  std::vector<int> sizes;
  for (const Column* column : table.Columns()) sizes.push_back(column->size);
  const Cell* cells = table.AllCells().data();
  std::uint32_t at = 0;
  for (std::size_t r = 0; r + 1 < starts_.size(); ++r, cells += width) {
    starts_[r] = at;
    for (std::size_t k = 0; k < width; ++k)
      at += static_cast<std::uint32_t>(ValueLength(cells[k], sizes[k]) + 1);
  }
  starts_.back() = at;
}

void KeptLines::FromLineEnds(std::string_view lines) {
  std::size_t found = 1;  // starts_[0] is 0
  // Lines that are not one per row give none.
  auto add = [&](std::size_t end) {
    if (found + 1 == starts_.size()) return false;
    starts_[found++] = static_cast<std::uint32_t>(end + 1);
    return true;
  };
  std::size_t at = 0;
#if defined(__SSE2__)
  const __m128i lf = _mm_set1_epi8('\n');
  for (; at + 16 <= lines.size(); at += 16) {
    auto ends = static_cast<unsigned>(_mm_movemask_epi8(
        _mm_cmpeq_epi8(_mm_loadu_si128(reinterpret_cast<const __m128i*>(lines.data() + at)), lf)));
    for (; ends != 0; ends &= ends - 1)
      if (!add(at + static_cast<std::size_t>(std::countr_zero(ends)))) return starts_.clear();
  }
#endif
  for (; at < lines.size(); ++at)
    if (lines[at] == '\n' && !add(at)) return starts_.clear();
  if (found + 1 != starts_.size()) return starts_.clear();
  starts_.back() = static_cast<std::uint32_t>(lines.size() + 1);
}
