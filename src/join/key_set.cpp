// The building of the key set of a filter level.
#include "key_set.h"

#include <bit>

namespace {

// The most bits a key set takes per row of its table: past it the keys are
// too sparse, and a hash index holds them in less.
constexpr std::int64_t kBitsPerRow = 64;

}  // namespace

KeySet::KeySet(const JoinPlan& plan, std::size_t level, std::uint32_t base, std::uint32_t span)
    : left_(plan.CellsOf(static_cast<std::size_t>(plan.KeysOf(level)[0].left.table)),
            plan.KeysOf(level)[0]),
      base_(base),
      span_(span) {}

std::optional<KeySet> KeySet::Of(const JoinPlan& plan, std::size_t level, bool range_check) {
  assert(plan.Finished() && !plan.RowsReadLater(level));
  const auto rows = static_cast<std::uint32_t>(plan.TableAt(level).RowCount());
  const TableCells& own = plan.CellsOf(level);
  const int column = plan.KeysOf(level)[0].right;
  const auto [least, most] = plan.OwnKeyRange(level);
  const std::int64_t span = std::int64_t{most} - least + 1;
  if (span > kBitsPerRow * rows) return std::nullopt;
  KeySet set(plan, level, static_cast<std::uint32_t>(least), static_cast<std::uint32_t>(span));
  std::size_t bits = 64;
  while (bits < static_cast<std::size_t>(span)) bits *= 2;
  set.mask_ = bits - 1;
  set.bits_.reset(new std::uint64_t[bits / 64]());
  std::uint64_t* const words = set.bits_.get();
  for (std::uint32_t r = 0; r < rows; ++r) {
    const std::uint32_t offset =
        static_cast<std::uint32_t>(own.At(r, column).IntValue()) - set.base_;
    words[offset >> 6] |= std::uint64_t{1} << (offset & 63);
  }
  // Fewer keys held than rows: a key is repeated.
  std::size_t held = 0;
  for (std::size_t w = 0; w < bits / 64; ++w)
    held += static_cast<std::size_t>(std::popcount(words[w]));
  if (held != rows) return std::nullopt;
  // Unique keys as many as their range is wide fill it.
  if (range_check && span == rows) set.bits_.reset();
  assert(!set.Filled() || span == rows);
  return set;
}
