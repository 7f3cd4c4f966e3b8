// The one depth-first walk of the join chain, shared by the rooms that count
// its result, hand its rows to a sink and write them (chain_walk.cpp and
// result_writer.cpp): each level's partial rows taken in batches and probed
// together, and the replay of the rows that a counting walk kept.
#pragma once

#include <cstdint>
#include <vector>

#include "result_count.h"

template <class Visitor>
void Chain::Walk(std::size_t last, const Counter* counter, Visitor& visitor,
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
  std::size_t batch = std::min(kBatch, kWalkWords / (stride * last));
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
    FindBatch(levels_[k], frame.rows, stride, frame.count, frame.slots);
    if (counter != nullptr)
      for (std::size_t i = 0; i < frame.count; ++i)
        if (frame.slots[i] != kNoSlot &&
            counter->Dead(k + 1, frame.slots[i], frame.rows + i * stride))
          frame.slots[i] = kNoSlot;
    frame.next = 0;
    frame.cursor = kNoRow;
  };
  const auto first_rows = static_cast<std::uint32_t>(tables_[0]->RowCount());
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
        if (i + kAhead < frame.count) PrefetchRows(frame.rows + (i + kAhead) * stride, last);
        if (frame.slots[i] != kNoSlot &&
            !visitor.Last(levels_[k], frame.slots[i], frame.rows + i * stride))
          return;
      }
      frame.next = frame.count;
      if (k > 0) --k;
      continue;
    }
    // The next frame: each partial row here with each row of its chain.
    const Level& level = levels_[k];
    Frame& into = frames[k + 1];
    into.count = 0;
    while (into.count < batch && frame.next < frame.count) {
      if (frame.cursor == kNoRow) {
        const std::uint32_t slot = frame.slots[frame.next];
        if (slot == kNoSlot) {
          ++frame.next;
          continue;
        }
        frame.cursor = Head(level, slot);
        frame.more = !Single(level, slot);
      }
      std::uint32_t* to = into.rows + into.count++ * stride;
      const std::uint32_t* from = frame.rows + frame.next * stride;
      if (from != to) std::copy_n(from, k + 1, to);
      to[k + 1] = frame.cursor;
      frame.cursor = frame.more ? Next(level, frame.cursor) : kNoRow;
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
void Chain::Replay(Visitor& visitor) const {
  const std::size_t last = levels_.size();
  const Level& level = levels_[last - 1];
  std::vector<std::uint32_t> rows(last + 1);
  const std::size_t stride = last + 1, size = leaves_.size();
  const std::uint32_t* const leaves = leaves_.data();
  // Each leaf's slot is asked for three steps ahead of its use, then its
  // cells, the last table's row among them, two steps ahead, and the
  // visitor hears of it one step ahead.
  const std::size_t ahead = kAhead * stride;
  for (std::size_t at = 0; at < size; at += stride) {
    if (level.Keyed() && at + 3 * ahead < size)
      __builtin_prefetch(level.slots.get() + leaves[at + 3 * ahead + last]);
    if (at + 2 * ahead < size) {
      const std::uint32_t* soon = leaves + at + 2 * ahead;
      PrefetchRows(soon, last);
      PrefetchRow(last, Head(level, soon[last]));
    }
    if (at + ahead < size) {
      const std::uint32_t* soon = leaves + at + ahead;
      visitor.Soon(soon, Head(level, soon[last]));
    }
    std::copy_n(leaves + at, last, rows.data());
    if (!visitor.Last(level, leaves[at + last], rows.data())) return;
  }
}
