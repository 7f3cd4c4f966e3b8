// The slots and links of an index's chains of rows.
#include "row_chains.h"

RowChains::RowChains(std::uint32_t rows) {
  const std::size_t capacity = SlotCountFor(rows);
  // Capacity is a power of two: 8 slots give mask 7.
  mask_ = capacity - 1;
  slots_.reset(new Slot[capacity]);
  next_.reset(new std::uint32_t[rows]);
}

void RowChains::Seal() {
  bool any_more = false;
  for (std::size_t at = 0; at <= mask_; ++at) {
    Slot& slot = slots_[at];
    if (slot.Free() || !slot.more) continue;
    any_more = true;
    std::uint32_t length = 0;
    // Counting stops at kLongChain: at most 8 steps per chain.
    for (std::uint32_t r = slot.head; r != kNoRow && length < kLongChain; r = next_[r]) ++length;
    slot.long_chain = length == kLongChain ? 1 : 0;
  }
  // Every chain is one row, so the links go and Links() gives null.
  if (!any_more) next_.reset();
}
