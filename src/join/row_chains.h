// The rows of a joined table that share a key: one chain per slot of the
// table's index, in row order. Both kinds of index keep their rows so.
#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>

#include "join_plan.h"

inline constexpr std::uint32_t kNoRow = UINT32_MAX;
inline constexpr std::uint32_t kNoSlot = UINT32_MAX;
// A chain of this many rows or more is long: the count keeps its groups
// rather than find them again at each visit.
inline constexpr std::uint32_t kLongChain = 8;

// One key of an index: the chain of rows that hold it.
struct Slot {
  // The head row of a free slot.
  static constexpr std::uint32_t kFree = (std::uint32_t{1} << 30) - 1;
  static_assert(kMaxJoinedRows < kFree, "every row number fits a slot's head");

  // The key itself at an index of one int key, so that a probe compares it
  // without reading the row; else the high half of the key's hash.
  std::uint32_t tag = 0;
  std::uint32_t head : 30 = kFree;   // the first row of the chain
  std::uint32_t more : 1 = 0;        // the chain holds more than one row
  std::uint32_t long_chain : 1 = 0;  // the chain holds kLongChain rows or more

  bool Free() const { return head == kFree; }
};
static_assert(sizeof(Slot) == 8, "two slots to a word pair: a probe reads one");

// The slots of an index over a table of some rows, a power of two of them
// with a third or more free, and the links of their chains.
class RowChains {
 public:
  RowChains() = default;
  explicit RowChains(std::uint32_t rows);
  // The slots that an index over a table of rows rows has.
  static std::size_t SlotCountFor(std::uint32_t rows) {
    std::size_t capacity = 4;
    while (capacity < rows + rows / 2) capacity *= 2;
    return capacity;
  }

  std::size_t SlotCount() const { return mask_ + 1; }
  std::size_t Mask() const { return mask_; }
  const Slot* Slots() const { return slots_.get(); }
  Slot* Slots() { return slots_.get(); }
  // next[row]: the next row of its chain; null when every chain is one row.
  const std::uint32_t* Links() const { return next_.get(); }

  // Puts row in front of the chain of slot at: rows are linked from the last
  // up, so that each chain ends up in row order.
  void Link(std::size_t at, std::uint32_t row) {
    Slot& slot = slots_[at];
    next_[row] = slot.Free() ? kNoRow : slot.head;
    slot.more = slot.Free() ? 0 : 1;
    slot.head = row;
  }
  // Marks the long chains, and drops the links when every chain is one row.
  // REQUIRES: every row linked.
  void Seal();

 private:
  std::unique_ptr<Slot[]> slots_;
  std::unique_ptr<std::uint32_t[]> next_;
  std::size_t mask_ = 0;
};
