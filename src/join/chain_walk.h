// The one depth-first walk of the join chain, which the count, the row sink
// and the result writer share: each level's partial rows taken in batches
// and probed together, and the replay of the leaves that a counting walk
// kept.
//
// A visitor of the walk is handed its leaves: Last(level, slot, rows) for
// each partial row `rows` of the tables before the last (with room for one
// more row) that matches the chain of slot at the last level, in the
// result's order; it returns false to stop the walk. A replay also tells it
// of each leaf a few ahead: Soon(rows, the first row of the leaf's chain).
#pragma once

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <vector>

#include "group_count.h"
#include "join_plan.h"
#include "level_index.h"
#include "speed_paths.h"

// About the most words that the walk's batches of partial rows take
// together.
inline constexpr std::size_t kWalkWords = std::size_t{1} << 17;
// How many result rows ahead of the one at hand the walk and the replay ask
// for their cells, so that fetching them overlaps.
inline constexpr std::size_t kAhead = 8;

class ChainWalk {
 public:
  // The walk of plan's chain through levels; batched: whether it takes the
  // batched and prefetched probes (kBatchedProbes). plan and levels must
  // outlive the walk.
  ChainWalk(const JoinPlan& plan, const LevelIndexes& levels, bool batched)
      : plan_(plan), levels_(levels), batched_(batched) {
    CountPath(SpeedPath::kBatchedProbes, batched);
  }

  // Hands the leaves of tables 0 to last to visitor, depth first and in
  // order. Subtrees that counter knows to give nothing are not walked.
  // With a budget, each partial row spends one of it, and the walk stops
  // when it runs out. REQUIRES: 1 <= last <= levels.
  template <class Visitor>
  void Walk(std::size_t last, const Counter* counter, Visitor& visitor,
            std::int64_t* budget = nullptr) const {
    if (batched_)
      WalkIn<true>(last, counter, visitor, budget);
    else
      WalkOneByOne(last, counter, visitor, budget);
  }

  // Hands the kept leaves to visitor, as Walk over all levels would: each
  // leaf is its partial row's rows, then its slot at the last level.
  //
  // Speed path (kReplay; twin: Walk again). What must hold: leaves are the
  // leaves of a whole walk, in order, and the last level's index is the one
  // they were found in. Why it is faster: no level is probed again, and
  // what each leaf reads is asked from memory ahead. Measured (callgrind,
  // bench workloads): W5, a chain of keys, 13% fewer instructions than
  // walking again; W1, one key, 9% more.
  template <class Visitor>
  void Replay(const std::vector<std::uint32_t>& leaves, Visitor& visitor) const;

 private:
  template <bool kBatched, class Visitor>
  void WalkIn(std::size_t last, const Counter* counter, Visitor& visitor,
              std::int64_t* budget) const;
  // WalkIn<false>. Cold, so that the code of the twin lies apart from the
  // code that a run takes by default.
  template <class Visitor>
  [[gnu::cold]] void WalkOneByOne(std::size_t last, const Counter* counter, Visitor& visitor,
                                  std::int64_t* budget) const {
    WalkIn<false>(last, counter, visitor, budget);
  }

  const JoinPlan& plan_;
  const LevelIndexes& levels_;
  const bool batched_;
};

template <bool kBatched, class Visitor>
void ChainWalk::WalkIn(std::size_t last, const Counter* counter, Visitor& visitor,
                       std::int64_t* budget) const {
  // frames[k]: a batch of partial rows of tables 0 to k, one every `stride`
  // words from rows, and the slot that each matches at level k; the entry
  // being taken apart into the next frame, and the next row of its chain.
  struct Frame {
    std::uint32_t* rows;
    std::uint32_t* slots;
    std::size_t count = 0, next = 0;
    std::uint32_t cursor = kNoRow;
    bool more = false;
  };
  // The frames' rows take at most about kWalkWords words: a long chain
  // walks one partial row at a time, and then all frames share one.
  const std::size_t stride = last + 1;
  std::size_t batch = kBatched ? std::min(kBatch, kWalkWords / (stride * last)) : 1;
  if (batch < 2) batch = 1;
  std::vector<std::uint32_t> storage(batch == 1 ? stride : last * batch * stride);
  std::vector<std::uint32_t> slots(last * batch);
  std::vector<Frame> frames(last);
  for (std::size_t k = 0; k < last; ++k) {
    frames[k].rows = storage.data() + (batch == 1 ? 0 : k * batch * stride);
    frames[k].slots = slots.data() + k * batch;
  }
  auto spend = [budget](std::size_t work) {
    return budget == nullptr || (*budget -= static_cast<std::int64_t>(work)) >= 0;
  };
  auto probe = [&](std::size_t k) {
    Frame& frame = frames[k];
    levels_[k].FindBatch<kBatched>(frame.rows, stride, frame.count, frame.slots);
    if (counter != nullptr)
      for (std::size_t i = 0; i < frame.count; ++i)
        if (frame.slots[i] != kNoSlot &&
            counter->Dead(k + 1, frame.slots[i], frame.rows + i * stride))
          frame.slots[i] = kNoSlot;
    frame.next = 0;
    frame.cursor = kNoRow;
  };
  const auto first_rows = static_cast<std::uint32_t>(plan_.TableAt(0).RowCount());
  std::uint32_t first = 0;  // the next row of the first table
  std::size_t k = 0;
  for (;;) {
    Frame& frame = frames[k];
    if (k == 0 && frame.next == frame.count) {
      if (first == first_rows) return;
      frame.count = std::min<std::size_t>(batch, first_rows - first);
      for (std::size_t i = 0; i < frame.count; ++i) frame.rows[i * stride] = first++;
      if (!spend(frame.count)) return;
      probe(0);
    }
    if (k + 1 == last) {
      // The last table's matching rows, each a result row.
      for (std::size_t i = 0; i < frame.count; ++i) {
        if (kBatched && i + kAhead < frame.count)
          plan_.PrefetchRows(frame.rows + (i + kAhead) * stride, last);
        if (frame.slots[i] != kNoSlot &&
            !visitor.Last(levels_[k], frame.slots[i], frame.rows + i * stride))
          return;
      }
      frame.next = frame.count;
      if (k > 0) --k;
      continue;
    }
    // The next frame: each partial row here with each row of its chain.
    const LevelIndex& level = levels_[k];
    Frame& into = frames[k + 1];
    into.count = 0;
    while (into.count < batch && frame.next < frame.count) {
      if (frame.cursor == kNoRow) {
        const std::uint32_t slot = frame.slots[frame.next];
        if (slot == kNoSlot) {
          ++frame.next;
          continue;
        }
        frame.cursor = level.Head(slot);
        frame.more = !level.Single(slot);
      }
      std::uint32_t* to = into.rows + into.count++ * stride;
      const std::uint32_t* from = frame.rows + frame.next * stride;
      if (from != to) std::copy_n(from, k + 1, to);
      to[k + 1] = frame.cursor;
      frame.cursor = frame.more ? level.Next(frame.cursor) : kNoRow;
      if (frame.cursor == kNoRow) ++frame.next;
    }
    if (into.count == 0) {
      if (k > 0) --k;
      continue;
    }
    if (!spend(into.count)) return;
    probe(k + 1);
    ++k;
  }
}

template <class Visitor>
void ChainWalk::Replay(const std::vector<std::uint32_t>& kept, Visitor& visitor) const {
  const std::size_t last = levels_.size();
  const LevelIndex& level = levels_[last - 1];
  std::vector<std::uint32_t> rows(last + 1);
  const std::size_t stride = last + 1, size = kept.size();
  const std::uint32_t* const leaves = kept.data();
  // Each leaf's slot is asked for three steps ahead of its use, then its
  // cells, the last table's row among them, two steps ahead, and the
  // visitor hears of it one step ahead.
  const std::size_t ahead = kAhead * stride;
  for (std::size_t at = 0; at < size; at += stride) {
    if (level.Keyed() && at + 3 * ahead < size)
      __builtin_prefetch(level.Slots() + leaves[at + 3 * ahead + last]);
    if (at + 2 * ahead < size) {
      const std::uint32_t* soon = leaves + at + 2 * ahead;
      plan_.PrefetchRows(soon, last);
      plan_.PrefetchRow(last, level.Head(soon[last]));
    }
    if (at + ahead < size) {
      const std::uint32_t* soon = leaves + at + ahead;
      visitor.Soon(soon, level.Head(soon[last]));
    }
    std::copy_n(leaves + at, last, rows.data());
    if (!visitor.Last(level, leaves[at + last], rows.data())) return;
  }
}
