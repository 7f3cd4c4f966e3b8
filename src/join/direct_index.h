// The direct index of a level of one dense int key.
//
// Speed path (kDirectIndex; twin: IntHashIndex). What must hold: every key
// of the indexed table lies within SlotCount() of the least, base, so key k
// has slot k - base of its own, which holds exactly the rows of key k.
// Why it is faster: a probe is one subtraction and at most one read of one
// slot, with no hash to compute and no run of slots to search; numbered
// rows, the usual key, are dense. Measured (callgrind): 2.6% fewer
// instructions on W1, a join of 10,000 numbered rows.
#pragma once

#include <cassert>
#include <cstddef>
#include <cstdint>
#include <optional>

#include "join_plan.h"
#include "row_chains.h"

class DirectIndex {
 public:
  struct Probe {
    std::uint32_t offset;  // the key less base: its slot, when in range
  };
  // The least key of the level when its keys are dense, so that a direct
  // index holds them; else nullopt. REQUIRES: the level has rows and one
  // int key from an earlier table.
  static std::optional<std::uint32_t> DenseBase(const JoinPlan& plan, std::size_t level);
  // REQUIRES: base == DenseBase(plan, level).
  DirectIndex(const JoinPlan& plan, std::size_t level, std::uint32_t base);

  const RowChains& Chains() const { return chains_; }
  Probe Start(const std::uint32_t* rows, const std::uint32_t* at) const {
    return {left_.Of(rows, at) - base_};
  }
  const Slot* Home(const Probe& probe) const {
    return chains_.Slots() + (probe.offset & chains_.Mask());
  }
  std::uint32_t Resolve(const Probe& probe, const std::uint32_t*, const std::uint32_t*) const {
    if (probe.offset > chains_.Mask()) return kNoSlot;
    const Slot& slot = chains_.Slots()[probe.offset];
    assert(slot.Free() || slot.tag == probe.offset + base_);
    return slot.Free() ? kNoSlot : probe.offset;
  }

 private:
  IntKeyColumn left_;
  std::uint32_t base_;
  RowChains chains_;
};
