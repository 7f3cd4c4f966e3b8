// The words of a walk's partial rows.
#include "row_layout.h"

#include <algorithm>
#include <cassert>
#include <numeric>

RowLayout RowLayout::ByTable(std::size_t last) {
  RowLayout layout;
  layout.at.resize(last + 1);
  std::iota(layout.at.begin(), layout.at.end(), 0u);
  layout.width = last + 1;
  layout.used.resize(last + 1);
  std::iota(layout.used.begin(), layout.used.end(), 1u);
  return layout;
}

RowLayout RowLayout::Live(const JoinPlan& plan, std::size_t last,
                          const std::vector<std::uint32_t>& reads) {
  // end[t]: the last frame that reads table t's row, the frame of partial
  // rows of tables 0 to end[t]; the probe of level k reads frame k - 1, the
  // visitor frame last - 1. A table read by nothing is not kept.
  std::vector<std::int64_t> end(last + 1, -1);
  for (std::size_t level = 1; level <= last; ++level)
    for (const Key& key : plan.KeysOf(level))
      if (key.left.table >= 0) {
        const auto t = static_cast<std::size_t>(key.left.table);
        end[t] = std::max(end[t], static_cast<std::int64_t>(level) - 1);
      }
  for (const std::uint32_t t : reads) end[t] = static_cast<std::int64_t>(last) - 1;
  // Table t's row is set in frame t: it takes a word whose table's reads
  // ended before frame t, else a new one.
  RowLayout layout;
  layout.by_table = false;
  layout.at.assign(last + 1, kNotKept);
  std::vector<std::int64_t> held_until;  // for each word, its last table's end
  layout.used.assign(last + 1, 1);
  for (std::size_t t = 0; t < last; ++t) {
    const auto frame = static_cast<std::int64_t>(t);
    layout.used[t] = static_cast<std::uint32_t>(std::max<std::size_t>(held_until.size(), 1));
    if (end[t] < frame) continue;
    auto word = std::find_if(held_until.begin(), held_until.end(),
                             [frame](std::int64_t until) { return until < frame; });
    if (word == held_until.end()) word = held_until.insert(held_until.end(), end[t]);
    *word = end[t];
    layout.at[t] = static_cast<std::uint32_t>(word - held_until.begin());
    layout.used[t] = static_cast<std::uint32_t>(held_until.size());
  }
  // Every row kept at its own table's word is the layout by table, whose
  // leaves the visitor reads where they lie.
  bool own_words = true;
  for (std::size_t t = 0; t < last; ++t) own_words = own_words && layout.at[t] == t;
  if (own_words) return ByTable(last);
  // A partial row of no word still takes one, so that rows lie apart.
  layout.width = std::max<std::size_t>(held_until.size(), 1);
  assert(std::all_of(reads.begin(), reads.end(),
                     [&](std::uint32_t t) { return t < last && layout.at[t] != kNotKept; }));
  return layout;
}
