// The index of a filter level: a level whose table's rows nothing after it
// reads (no result column takes their cells, no later key reads them), of
// one int key from an earlier table, whose keys are unique and dense. It
// only decides whether a partial row goes on: one that does matches one
// row, which stands for the row of its key, since no one reads which it is.
//
// Speed path (kKeySet; twin: DirectIndex or IntHashIndex). What must hold:
// no key of the table is repeated, so each partial row that goes on
// matches exactly one row, and the table's rows are read by nothing after
// its level, so that the row it matches need not be the row of its key.
// Why it is faster: the index is one bit per key, built in two passes over
// the keys without chains or links, and a probe reads one bit. Measured
// (callgrind): on a chain of 400 such tables after one of 10,000 rows, 530
// K fewer instructions per level than a direct index, 22% of the whole run.
//
// Speed path (kRangeFilter; twin: the bitmap). What must hold: the keys
// fill their range exactly, each once, so that a key is held if and only
// if it lies in the range. Why it is faster: a probe is one subtraction
// and one comparison, and no bitmap is kept. Measured (callgrind): on the
// same chain, 125 K fewer instructions per level than the bitmap, 6% of
// the whole run.
#pragma once

#include <cassert>
#include <cstddef>
#include <cstdint>
#include <memory>
#include <optional>

#include "join_plan.h"
#include "row_chains.h"

class KeySet {
 public:
  struct Probe {
    std::uint32_t offset;  // the key less base
  };
  // The key set of the level when its keys are unique and dense, else
  // nullopt; with range_check, a set whose keys fill their range keeps
  // no bitmap. REQUIRES: the level has rows and one int key from an
  // earlier table.
  static std::optional<KeySet> Of(const JoinPlan& plan, std::size_t level, bool range_check);

  // Whether the keys fill their range, each once.
  bool Filled() const { return bits_ == nullptr; }
  Probe Start(const std::uint32_t* rows, const std::uint32_t* at) const {
    return {left_.Of(rows, at) - base_};
  }
  const void* Home(const Probe& probe) const {
    return Filled() ? static_cast<const void*>(this) : bits_.get() + ((probe.offset & mask_) >> 6);
  }
  // 0, the one slot of every partial row that goes on, or kNoSlot.
  std::uint32_t Resolve(const Probe& probe, const std::uint32_t*, const std::uint32_t*) const {
    if (probe.offset >= span_) return kNoSlot;
    if (Filled()) return 0;
    return (bits_[probe.offset >> 6] >> (probe.offset & 63) & 1) != 0 ? 0 : kNoSlot;
  }

 private:
  KeySet(const JoinPlan& plan, std::size_t level, std::uint32_t base, std::uint32_t span);

  IntKeyColumn left_;
  std::uint32_t base_;
  std::uint32_t span_;  // the keys lie in [base_, base_ + span_)
  std::size_t mask_ = 0;
  std::unique_ptr<std::uint64_t[]> bits_;  // bit k - base_ for key k; null when Filled()
};
