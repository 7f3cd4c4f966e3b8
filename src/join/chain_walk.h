// The one depth-first walk of the join chain, which the count, the row sink
// and the result writer share: each level's partial rows taken in batches
// and probed together, and the replay of the leaves that a counting walk
// kept.
//
// A visitor of the walk is handed its leaves: Last(level, slot, rows) for
// each partial row `rows` of the tables before the last (with room for one
// more row) that matches the chain of slot at the last level, in the
// result's order; it returns false to stop the walk. rows[t] is table t's
// row for each table t that the walk is told the visitor reads. A replay
// also tells it of each leaf a few ahead: Soon(rows, the first row of the
// leaf's chain).
#pragma once

#include <algorithm>
#include <cassert>
#include <cstddef>
#include <cstdint>
#include <vector>

#include "group_count.h"
#include "join_plan.h"
#include "level_index.h"
#include "row_layout.h"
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
  // batched and prefetched probes (kBatchedProbes); live: whether its
  // partial rows keep only the rows read later (kLiveRows);
  // one_row_chains: kOneRowChains. plan and levels must outlive the walk.
  ChainWalk(const JoinPlan& plan, const LevelIndexes& levels, bool batched, bool live = false,
            bool one_row_chains = false)
      : plan_(plan),
        levels_(levels),
        batched_(batched),
        live_(live),
        one_row_chains_(one_row_chains) {
    CountPath(SpeedPath::kBatchedProbes, batched);
  }

  // Hands the leaves of tables 0 to last to visitor, depth first and in
  // order. Subtrees that counter knows to give nothing are not walked.
  // With a budget, each partial row spends one of it, and the walk stops
  // when it runs out. reads: the tables before last whose rows the visitor
  // reads, in order; null for all. REQUIRES: 1 <= last <= levels.
  template <class Visitor>
  void Walk(std::size_t last, const Counter* counter, Visitor& visitor,
            std::int64_t* budget = nullptr,
            const std::vector<std::uint32_t>* reads = nullptr) const {
    const bool live = live_ && counter == nullptr && reads != nullptr;
    CountPath(SpeedPath::kLiveRows, live);
    const RowLayout layout = live ? RowLayout::Live(plan_, last, *reads) : RowLayout::ByTable(last);
    if (batched_)
      WalkIn<true>(last, counter, visitor, budget, layout, reads);
    else
      WalkOneByOne(last, counter, visitor, budget, layout, reads);
  }

  // Hands the kept leaves to visitor, as Walk over all levels would: each
  // leaf is the rows of the tables `tables` (in order), then its slot at
  // the last level.
  //
  // Speed path (kReplay; twin: Walk again). What must hold: leaves are the
  // leaves of a whole walk, in order, and the last level's index is the one
  // they were found in. Why it is faster: no level is probed again, and
  // what each leaf reads is asked from memory ahead. Measured (callgrind,
  // bench workloads): W5, a chain of keys, 13% fewer instructions than
  // walking again; W1, one key, 9% more.
  template <class Visitor>
  void Replay(const std::vector<std::uint32_t>& leaves, const std::vector<std::uint32_t>& tables,
              Visitor& visitor) const;

 private:
  template <bool kBatched, class Visitor>
  void WalkIn(std::size_t last, const Counter* counter, Visitor& visitor, std::int64_t* budget,
              const RowLayout& layout, const std::vector<std::uint32_t>* reads) const;
  // WalkIn<false>. Cold, so that the code of the twin lies apart from the
  // code that a run takes by default.
  template <class Visitor>
  [[gnu::cold]] void WalkOneByOne(std::size_t last, const Counter* counter, Visitor& visitor,
                                  std::int64_t* budget, const RowLayout& layout,
                                  const std::vector<std::uint32_t>* reads) const {
    WalkIn<false>(last, counter, visitor, budget, layout, reads);
  }

  const JoinPlan& plan_;
  const LevelIndexes& levels_;
  const bool batched_;
  const bool live_;
  const bool one_row_chains_;
};

template <bool kBatched, class Visitor>
void ChainWalk::WalkIn(std::size_t last, const Counter* counter, Visitor& visitor,
                       std::int64_t* budget, const RowLayout& layout,
                       const std::vector<std::uint32_t>* reads) const {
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
  // The frames' rows take at most about kWalkWords words: a walk of wide
  // partial rows walks one at a time. Rows kept each at their own table's
  // word can then share one partial row for all frames, since a frame only
  // sets the words of later tables.
  const std::size_t stride = layout.width;
  const std::uint32_t* const at = layout.at.data();
  std::size_t batch = kBatched ? std::min(kBatch, kWalkWords / (stride * last)) : 1;
  if (batch < 2) batch = 1;
  const bool shared = batch == 1 && layout.by_table;
  std::vector<std::uint32_t> storage(shared ? stride : last * batch * stride);
  std::vector<std::uint32_t> slots(last * batch);
  std::vector<Frame> frames(last);
  for (std::size_t k = 0; k < last; ++k) {
    frames[k].rows = storage.data() + (shared ? 0 : k * batch * stride);
    frames[k].slots = slots.data() + k * batch;
  }
  // A leaf's rows by table, for a visitor of rows kept elsewhere.
  std::vector<std::uint32_t> by_table(layout.by_table ? 0 : last + 1);
  auto leaf = [&](std::uint32_t* rows) {
    if (layout.by_table) return rows;
    for (const std::uint32_t t : *reads) by_table[t] = rows[at[t]];
    return by_table.data();
  };
  auto prefetch = [&](const std::uint32_t* rows) {
    if (layout.by_table) return plan_.PrefetchRows(rows, last);
    for (const std::uint32_t t : *reads) plan_.PrefetchRow(t, rows[at[t]]);
  };
  auto spend = [budget](std::size_t work) {
    return budget == nullptr || (*budget -= static_cast<std::int64_t>(work)) >= 0;
  };
  auto probe = [&](std::size_t k) {
    Frame& frame = frames[k];
    levels_[k].FindBatch<kBatched>(frame.rows, stride, frame.count, frame.slots, at);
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
      if (at[0] == RowLayout::kNotKept)
        first += static_cast<std::uint32_t>(frame.count);
      else
        for (std::size_t i = 0; i < frame.count; ++i) frame.rows[i * stride + at[0]] = first++;
      if (!spend(frame.count)) return;
      probe(0);
    }
    if (k + 1 == last) {
      // The last table's matching rows, each a result row.
      for (std::size_t i = 0; i < frame.count; ++i) {
        if (kBatched && i + kAhead < frame.count) prefetch(frame.rows + (i + kAhead) * stride);
        if (frame.slots[i] != kNoSlot &&
            !visitor.Last(levels_[k], frame.slots[i], leaf(frame.rows + i * stride)))
          return;
      }
      frame.next = frame.count;
      if (k > 0) --k;
      continue;
    }
    // The next frame: each partial row here with each row of its chain.
    // The loop works on locals: its stores of rows could alias the frames.
    const ChainView level = levels_[k].Chains();
    Frame& into = frames[k + 1];
    const std::size_t words = layout.used[k];
    const std::uint32_t own = at[k + 1];
    const std::uint32_t* const from_rows = frame.rows;
    const std::uint32_t* const from_slots = frame.slots;
    std::uint32_t* const to_rows = into.rows;
    const std::size_t from_count = frame.count;
    std::size_t count = 0, next = frame.next;
    std::uint32_t cursor = frame.cursor;
    bool more = frame.more;
    // Speed path (kOneRowChains; twin: the loop below, which follows each
    // chain). What must hold: every chain of the level is one row, so that
    // each partial row that matches gives one partial row, its chain's
    // head, and no chain is left part way. Why it is faster: no cursor is
    // kept from entry to entry, and no link is read. Measured (callgrind):
    // on a chain of 400 key-only tables after one of 10,000 rows, 8.6%
    // fewer instructions for the whole run (614 M against 672 M).
    if (level.AllSingle()) CountPath(SpeedPath::kOneRowChains, one_row_chains_);
    if (one_row_chains_ && level.AllSingle()) {
      assert(cursor == kNoRow);
      const std::size_t end = std::min(from_count, next + batch);
      for (; next < end; ++next) {
        const std::uint32_t slot = from_slots[next];
        if (slot == kNoSlot) continue;
        std::uint32_t* to = to_rows + count++ * stride;
        const std::uint32_t* from = from_rows + next * stride;
        if (from != to)
          for (std::size_t w = 0; w < words; ++w) to[w] = from[w];
        if (own != RowLayout::kNotKept) to[own] = level.Head(slot);
      }
    }
    while (count < batch && next < from_count) {
      if (cursor == kNoRow) {
        const std::uint32_t slot = from_slots[next];
        if (slot == kNoSlot) {
          ++next;
          continue;
        }
        cursor = level.Head(slot);
        more = !level.Single(slot);
      }
      std::uint32_t* to = to_rows + count++ * stride;
      const std::uint32_t* from = from_rows + next * stride;
      // A loop, not a call: a partial row of live rows is a word or a few.
      if (from != to) {
        to[0] = from[0];
        for (std::size_t w = 1; w < words; ++w) to[w] = from[w];
      }
      if (own != RowLayout::kNotKept) to[own] = cursor;
      cursor = more ? level.Next(cursor) : kNoRow;
      if (cursor == kNoRow) ++next;
    }
    frame.next = next;
    frame.cursor = cursor;
    frame.more = more;
    into.count = count;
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
void ChainWalk::Replay(const std::vector<std::uint32_t>& kept,
                       const std::vector<std::uint32_t>& tables, Visitor& visitor) const {
  const std::size_t last = levels_.size();
  const LevelIndex& level = levels_[last - 1];
  std::vector<std::uint32_t> rows(last + 1), soon_rows(last + 1);
  const std::size_t width = tables.size(), stride = width + 1, size = kept.size();
  const std::uint32_t* const leaves = kept.data();
  // Leaves of every table's row before the last, each at its own word, are
  // looked at where they lie; the visitor's rows, which it may change, are
  // always a copy.
  const bool identity = width == last && (width == 0 || tables.back() + 1 == width);
  auto by_table = [&](const std::uint32_t* leaf, std::vector<std::uint32_t>& into) {
    for (std::size_t i = 0; i < width; ++i) into[tables[i]] = leaf[i];
    return into.data();
  };
  // Each leaf's slot is asked for three steps ahead of its use, then its
  // cells, the last table's row among them, two steps ahead, and the
  // visitor hears of it one step ahead.
  const std::size_t ahead = kAhead * stride;
  for (std::size_t at = 0; at < size; at += stride) {
    if (level.Slots() != nullptr && at + 3 * ahead < size)
      __builtin_prefetch(level.Slots() + leaves[at + 3 * ahead + width]);
    if (at + 2 * ahead < size) {
      const std::uint32_t* soon = leaves + at + 2 * ahead;
      for (std::size_t i = 0; i < width; ++i) plan_.PrefetchRow(tables[i], soon[i]);
      plan_.PrefetchRow(last, level.Head(soon[width]));
    }
    if (at + ahead < size) {
      const std::uint32_t* soon = leaves + at + ahead;
      visitor.Soon(identity ? soon : by_table(soon, soon_rows), level.Head(soon[width]));
    }
    if (!visitor.Last(level, leaves[at + width], by_table(leaves + at, rows))) return;
  }
}
