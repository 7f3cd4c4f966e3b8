// The index of each level of the join chain behind one interface: which of
// the index types a level takes is chosen once, when it is built, and the
// probe loop is written once for all of them (ProbeBatch).
#pragma once

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <type_traits>
#include <variant>
#include <vector>

#include "direct_index.h"
#include "hash_index.h"
#include "join_plan.h"
#include "key_set.h"
#include "row_chains.h"
#include "speed_paths.h"

// The most partial rows that one probe of a level takes at once.
inline constexpr std::size_t kBatch = 128;

// Finds the slots of count partial rows, the i-th at rows + i * width and
// holding table t's row at word at[t], into found[i].
//
// Speed path (kBatchedProbes, with kPrefetch; twin: count 1 and no
// prefetch). What must hold: nothing that a later probe reads is changed
// by an earlier one (probes only read). Why it is faster: every probe's
// home slot is asked from memory before any is compared, so that their
// cache misses overlap. Measured (callgrind): 11% fewer instructions on W5
// (a chain of keys), 21% on W4 (a text key), 2% on W1.
template <class Index, bool kPrefetch>
void ProbeBatch(const Index& index, const std::uint32_t* rows, std::size_t width, std::size_t count,
                std::uint32_t* found, const std::uint32_t* at) {
  typename Index::Probe probes[kBatch];
  for (std::size_t i = 0; i < count; ++i) {
    probes[i] = index.Start(rows + i * width, at);
    if constexpr (kPrefetch) __builtin_prefetch(index.Home(probes[i]));
  }
  for (std::size_t i = 0; i < count; ++i) found[i] = index.Resolve(probes[i], rows + i * width, at);
}

// The chains of a level's rows as the walk follows them, held apart from
// the index so that a loop can keep them in registers.
struct ChainView {
  const Slot* slots;  // null when unkeyed, or for a filter's one slot
  const std::uint32_t* next;
  std::uint32_t rows;
  bool keyed;

  std::uint32_t Head(std::uint32_t slot) const { return slots != nullptr ? slots[slot].head : 0; }
  std::uint32_t Next(std::uint32_t row) const {
    if (!keyed) return row + 1 < rows ? row + 1 : kNoRow;
    return next != nullptr ? next[row] : kNoRow;
  }
  bool Single(std::uint32_t slot) const {
    return !keyed ? rows == 1 : slots == nullptr || !slots[slot].more;
  }
  // Whether every chain is one row: the links were dropped, or a filter.
  bool AllSingle() const { return keyed ? next == nullptr : rows == 1; }
};

// The index of level k (k >= 1): the join of table k to the result of the
// tables before it. Its rows are in chains by key; without keys every row
// matches, as one chain of all rows (slot 0). A filter level (KeySet) has
// one chain of one row (slot 0), which every partial row that goes on
// matches.
class LevelIndex {
 public:
  // The index of a level that gives no row whatever reaches it.
  LevelIndex() = default;
  // The index of plan's level: the key set of a filter level of a finished
  // plan when paths takes it and its keys are unique and dense, the direct
  // index when paths takes it and the keys are dense, else a hash index.
  // plan must outlive the index.
  LevelIndex(const JoinPlan& plan, std::size_t level, SpeedPaths paths);

  std::uint32_t Rows() const { return rows_; }
  bool Keyed() const { return keyed_; }
  // Whether the level is a filter (a key set): its one slot stands for
  // every key it holds, so that the slot alone does not tell the key.
  bool Filter() const { return std::holds_alternative<KeySet>(index_); }
  // The slots that Find may give: 0 to SlotCount() - 1.
  std::size_t SlotCount() const { return keyed_ ? mask_ + 1 : 1; }
  // Whether slot holds a chain.
  bool Used(std::uint32_t slot) const {
    return !keyed_ ? rows_ > 0 : slots_ == nullptr || !slots_[slot].Free();
  }
  // The slots of a keyed index; null for a filter level.
  const Slot* Slots() const { return slots_; }

  // The slot of the chain that the partial row rows, holding table t's row
  // at word at[t], matches, or kNoSlot.
  std::uint32_t Find(const std::uint32_t* rows, const std::uint32_t* at) const {
    std::uint32_t found = kNoSlot;
    FindBatch<true>(rows, 0, 1, &found, at);
    return found;
  }
  // Find for count (at most kBatch) partial rows, the i-th at rows + i *
  // width and holding table t's row at word at[t], into found[i]; with
  // kPrefetch, see ProbeBatch.
  template <bool kPrefetch>
  void FindBatch(const std::uint32_t* rows, std::size_t width, std::size_t count,
                 std::uint32_t* found, const std::uint32_t* at) const {
    if (rows_ == 0 || !keyed_) {
      std::fill(found, found + count, rows_ == 0 ? kNoSlot : 0);
      return;
    }
    std::visit(
        [&](const auto& index) {
          if constexpr (!std::is_same_v<std::decay_t<decltype(index)>, std::monostate>)
            ProbeBatch<std::decay_t<decltype(index)>, kPrefetch>(index, rows, width, count, found,
                                                                 at);
        },
        index_);
  }

  ChainView Chains() const { return {slots_, next_, rows_, keyed_}; }
  std::uint32_t Head(std::uint32_t slot) const { return Chains().Head(slot); }
  std::uint32_t Next(std::uint32_t row) const { return Chains().Next(row); }
  // Whether slot's chain is one row.
  bool Single(std::uint32_t slot) const { return Chains().Single(slot); }
  bool LongChain(std::uint32_t slot) const {
    return !keyed_ ? rows_ >= kLongChain : slots_ != nullptr && slots_[slot].long_chain != 0;
  }
  // next[row], the links of the chains: null when every chain is one row.
  const std::uint32_t* Links() const { return next_; }
  // Calls f(row) with each row of slot's chain, in order, while f returns
  // true; returns whether it always did.
  template <class F>
  bool EachRow(std::uint32_t slot, F f) const {
    for (std::uint32_t r = Head(slot); r != kNoRow; r = Next(r))
      if (!f(r)) return false;
    return true;
  }

  // Gives back the index's memory. REQUIRES: the index is never asked
  // again.
  void Release();

 private:
  void Take(const RowChains& chains);

  std::variant<std::monostate, HashIndex, IntHashIndex, DirectIndex, KeySet> index_;
  // Held at hand from the chosen index, for the walk's inner loop; the
  // arrays do not move when the index does.
  const Slot* slots_ = nullptr;
  const std::uint32_t* next_ = nullptr;
  std::size_t mask_ = 0;
  std::uint32_t rows_ = 0;
  bool keyed_ = false;
};

// The indexes of a chain's levels: levels[k - 1] for level k.
using LevelIndexes = std::vector<LevelIndex>;
