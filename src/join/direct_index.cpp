// The building of the direct index of dense int keys.
#include "direct_index.h"

std::optional<std::uint32_t> DirectIndex::DenseBase(const JoinPlan& plan, std::size_t level) {
  const auto rows = static_cast<std::uint32_t>(plan.TableAt(level).RowCount());
  const auto [least, most] = plan.OwnKeyRange(level);
  // The difference is taken in 64 bits, so least INT32_MIN and most INT32_MAX cannot overflow; the
  // keys are dense when most - least is below the slot count, so every key - least is a slot.
  // Example: keys 5 to 20 give 15, which fits only if SlotCountFor(rows) is above 15.
  if (std::int64_t{most} - least >= static_cast<std::int64_t>(RowChains::SlotCountFor(rows)))
    return std::nullopt;
  return static_cast<std::uint32_t>(least);
}

DirectIndex::DirectIndex(const JoinPlan& plan, std::size_t level, std::uint32_t base)
    : left_(plan.CellsOf(static_cast<std::size_t>(plan.KeysOf(level)[0].left.table)),
            plan.KeysOf(level)[0]),
      base_(base),
      chains_(static_cast<std::uint32_t>(plan.TableAt(level).RowCount())) {
  const auto rows = static_cast<std::uint32_t>(plan.TableAt(level).RowCount());
  const TableCells& own = plan.CellsOf(level);
  const int column = plan.KeysOf(level)[0].right;
  Slot* slots = chains_.Slots();
  // Walks the rows from the last down to 0: `r-- > 0` tests before it decrements, so row 0 is
  // visited and the unsigned wrap never reaches the body.
  for (std::uint32_t r = rows; r-- > 0;) {
    const auto key = static_cast<std::uint32_t>(own.At(r, column).IntValue());
    const std::size_t at = key - base_;
    assert(at <= chains_.Mask());
    // The tag keeps the key itself, which Resolve's assert compares against offset + base.
    slots[at].tag = key;
    chains_.Link(at, r);
  }
  // Seal comes once, after every row is linked.
  chains_.Seal();
}
