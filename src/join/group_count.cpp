// The count of the join chain's result by groups of rows and kept tallies.
#include "group_count.h"

#include <algorithm>
#include <numeric>

Counter::Counter(const JoinPlan& plan, const LevelIndexes& levels, std::size_t last, bool bytes)
    : plan_(plan),
      levels_(levels),
      last_(last),
      at_(last + 1),
      bytes_(bytes),
      rows_(last + 1),
      by_table_(last + 1) {
  // by_table_ is the identity map, so word t of rows_ holds table t's row when Find reads it.
  std::iota(by_table_.begin(), by_table_.end(), 0u);
  std::uint64_t input_rows = 0;
  for (std::size_t t = 0; t <= last; ++t)
    input_rows += static_cast<std::uint64_t>(plan.TableAt(t).RowCount());
  // The budgets scale with the input. Example: 10,000 input rows give 225,536 steps of work and
  // 75,536 kept tallies.
  work_left_ = static_cast<std::int64_t>(16 * input_rows + (1 << 16));
  entries_left_ = input_rows + (1 << 16);
  // From the last level back: `later` holds the sources of earlier tables
  // that the levels after k read.
  std::vector<Source> later, state, previous_state;
  std::vector<std::vector<Source>> states(last + 1);
  // Runs from last down to 1, so each level sees the sources that the levels after it read; with
  // an unsigned k the loop ends once k reaches 0.
  for (std::size_t k = last; k >= 1; --k) {
    PerLevel& at = at_[k];
    for (const Source& source : later)
      if (source.table == static_cast<int>(k)) at.carried.push_back(source.column);
    // Table k's own columns are dropped, since a partial row before level k holds no row of table
    // k.
    std::erase_if(later, [k](const Source& s) { return s.table == static_cast<int>(k); });
    std::vector<Source> key;
    for (const Key& of : plan.KeysOf(k))
      if (of.left.table >= 0) key.push_back(of.left);
    // set_union and set_difference need sorted ranges; later stays sorted because it is always
    // built by set_union.
    std::sort(key.begin(), key.end());
    key.erase(std::unique(key.begin(), key.end()), key.end());
    // The slot matched tells the key's values, but a filter's one slot.
    if (levels[k - 1].Filter())
      std::set_union(later.begin(), later.end(), key.begin(), key.end(),
                     std::back_inserter(at.extra));
    else
      std::set_difference(later.begin(), later.end(), key.begin(), key.end(),
                          std::back_inserter(at.extra));
    for (const Source& source : at.extra)
      at.extra_text.push_back(
          plan.TableAt(static_cast<std::size_t>(source.table)).ColumnAt(source.column)->IsText());
    std::vector<Source> joined;
    std::set_union(later.begin(), later.end(), key.begin(), key.end(), std::back_inserter(joined));
    later = joined;
    // states[k] is the set of earlier-table sources read from level k on, compared below to find
    // levels that repeat a state.
    states[k] = joined;
  }
  // A level whose state is the previous level's, reached through a table
  // that later levels read nothing of, meets each state exactly as often as
  // the previous level does: only the first level of such a run keeps
  // tallies. The last level's tally is its chain's, at hand.
  for (std::size_t k = 1; k < last; ++k)
    at_[k].memo_on = !(k >= 2 && at_[k - 1].carried.empty() && states[k] == states[k - 1]);
  // Level 1's key can read only table 0, so no level below 2 can have two source tables.
  for (std::size_t k = 2; k <= last; ++k) AddChecks(k);
  for (std::size_t k = 1; k <= last; ++k) {
    PerLevel& at = at_[k];
    const LevelIndex& level = levels[k - 1];
    if (level.Rows() == 0) continue;
    const auto slot_count = static_cast<std::uint32_t>(level.SlotCount());
    for (std::uint32_t slot = 0; slot < slot_count; ++slot) {
      // Long chains are grouped once here; slots rise, so long_groups is in slot order, which
      // Enter's lower_bound relies on.
      if (!level.Used(slot) || !level.LongChain(slot)) continue;
      at.long_groups.push_back({slot, static_cast<std::uint32_t>(at.groups.size())});
      GroupChain(k, slot, at.groups);
    }
  }
}

std::uint64_t Counter::RowBytes(std::size_t table, std::uint32_t row) const {
  return bytes_ ? plan_.RowBytes(table, row) : 0;
}

bool Counter::SameCarried(std::size_t level, std::uint32_t a, std::uint32_t b) const {
  const int table = static_cast<int>(level);
  // Only the carried columns are compared, since they are all that later levels read of these
  // rows.
  for (int column : at_[level].carried) {
    bool text = plan_.TableAt(level).ColumnAt(column)->IsText();
    if (!SameCell(plan_.CellOf(table, a, column), plan_.CellOf(table, b, column), text))
      return false;
  }
  return true;
}

// Registers the checks of level's table at the levels where some, but not
// all, of its key's sources are at hand: one for each earlier table that
// the key reads, but the last.
void Counter::AddChecks(std::size_t level) {
  const LevelIndex& of = levels_[level - 1];
  const std::vector<Key>& keys = plan_.KeysOf(level);
  const int table = static_cast<int>(level);
  std::vector<int> sources;
  for (const Key& key : keys)
    if (key.left.table >= 0) sources.push_back(key.left.table);
  std::sort(sources.begin(), sources.end());
  sources.erase(std::unique(sources.begin(), sources.end()), sources.end());
  // With one source table the level's own index already tests the whole key, so no check is
  // needed.
  if (of.Rows() == 0 || sources.size() < 2) return;
  for (std::size_t s = 0; s + 1 < sources.size(); ++s) {
    Check check{table, {}, {}, 0};
    for (const Key& key : keys)
      if (key.left.table >= 0 && key.left.table <= sources[s]) check.keys.push_back(key);
    std::size_t capacity = 4;
    while (capacity < 2 * static_cast<std::size_t>(of.Rows())) capacity *= 2;
    check.slots.assign(capacity, Slot());
    check.mask = capacity - 1;
    for (std::uint32_t r = 0; r < of.Rows(); ++r) {
      work_left_ -= 1;
      std::uint64_t hash = kHashSeed;
      for (const Key& key : check.keys)
        hash = Combine(hash, HashCell(plan_.CellOf(table, r, key.right), key.text));
      const auto tag = static_cast<std::uint32_t>(hash >> 32);
      std::size_t at = static_cast<std::size_t>(hash) & check.mask;
      // Only the first row of each distinct projection is stored; later rows with the same
      // projection find its slot and add nothing.
      for (; !check.slots[at].Free(); at = (at + 1) & check.mask) {
        if (check.slots[at].tag != tag) continue;
        const std::uint32_t held = check.slots[at].head;
        if (std::all_of(check.keys.begin(), check.keys.end(), [&](const Key& key) {
              return SameCell(plan_.CellOf(table, held, key.right),
                              plan_.CellOf(table, r, key.right), key.text);
            }))
          break;
      }
      if (check.slots[at].Free()) {
        check.slots[at].tag = tag;
        check.slots[at].head = r;
      }
    }
    // The check is registered at level sources[s] + 1, the first level at which table sources[s]'s
    // row is set in rows_.
    at_[static_cast<std::size_t>(sources[s]) + 1].checks.push_back(std::move(check));
  }
}

bool Counter::Blocked(std::size_t level, const std::uint32_t* rows) const {
  for (const Check& check : at_[level].checks) {
    std::uint64_t hash = kHashSeed;
    for (const Key& key : check.keys)
      hash = Combine(hash, HashCell(plan_.KeyValue(key, rows), key.text));
    const auto tag = static_cast<std::uint32_t>(hash >> 32);
    bool held = false;
    for (std::size_t at = static_cast<std::size_t>(hash) & check.mask;
         !held && !check.slots[at].Free(); at = (at + 1) & check.mask) {
      if (check.slots[at].tag != tag) continue;
      const std::uint32_t row = check.slots[at].head;
      held = std::all_of(check.keys.begin(), check.keys.end(), [&](const Key& key) {
        return SameCell(plan_.KeyValue(key, rows), plan_.CellOf(check.table, row, key.right),
                        key.text);
      });
    }
    // Any failed check blocks the partial row; it passes only when every check finds its
    // projection.
    if (!held) return true;
  }
  return false;
}

// Appends the groups of slot's chain at level to out: its rows that agree
// on the carried columns, with their count and bytes, in no set order.
void Counter::GroupChain(std::size_t level, std::uint32_t slot, std::vector<Group>& out) {
  const LevelIndex& of = levels_[level - 1];
  const std::vector<int>& carried = at_[level].carried;
  const std::size_t first_group = out.size();
  auto add = [&](std::size_t g, std::uint32_t row) {
    if (g == out.size()) out.push_back({0, 0, row});
    out[g].rows += 1;
    out[g].bytes = AddSat(out[g].bytes, RowBytes(level, row));
  };
  // With no carried columns, later levels read nothing of these rows, so the whole chain is one
  // group.
  if (carried.empty()) {
    Group group{0, 0, of.Head(slot)};
    for (std::uint32_t r = group.first; r != kNoRow; r = of.Next(r)) {
      --work_left_;
      group.rows += 1;
      group.bytes = AddSat(group.bytes, RowBytes(level, r));
    }
    out.push_back(group);
    return;
  }
  if (!of.LongChain(slot)) {
    for (std::uint32_t r = of.Head(slot); r != kNoRow; r = of.Next(r)) {
      --work_left_;
      // A short chain is matched against each group opened so far for this slot, one row at a
      // time.
      std::size_t g = first_group;
      while (g < out.size() && !SameCarried(level, out[g].first, r)) ++g;
      add(g, r);
    }
    return;
  }
  // A long chain: its rows sorted by the hash of their carried values, so
  // that only rows of one hash need comparing.
  std::vector<std::pair<std::uint64_t, std::uint32_t>> hashed;
  for (std::uint32_t r = of.Head(slot); r != kNoRow; r = of.Next(r)) {
    --work_left_;
    std::uint64_t hash = 0;
    for (int column : carried)
      hash = Combine(hash, HashCell(plan_.CellOf(static_cast<int>(level), r, column),
                                    plan_.TableAt(level).ColumnAt(column)->IsText()));
    hashed.push_back({hash, r});
  }
  // Sorting by hash puts rows with equal carried values next to each other, so a row is compared
  // only with the groups opened within its own run.
  std::sort(hashed.begin(), hashed.end());
  for (std::size_t run = 0; run < hashed.size();) {
    const std::size_t run_groups = out.size();
    std::size_t end = run;
    for (; end < hashed.size() && hashed[end].first == hashed[run].first; ++end) {
      std::size_t g = run_groups;
      while (g < out.size() && !SameCarried(level, out[g].first, hashed[end].second)) ++g;
      add(g, hashed[end].second);
    }
    run = end;
  }
}

std::uint64_t Counter::StateHash(const PerLevel& at, std::uint32_t slot,
                                 const std::uint32_t* rows) const {
  // The state hash starts from the slot and folds in the extra values; Remember rehashes with the
  // same formula, so both must agree.
  std::uint64_t hash = Mix(slot + kHashSeed);
  for (std::size_t i = 0; i < at.extra.size(); ++i) {
    const Source& source = at.extra[i];
    hash = Combine(hash, HashCell(plan_.CellOf(source.table, rows[source.table], source.column),
                                  at.extra_text[i]));
  }
  return hash;
}

std::int64_t Counter::FindMemo(const PerLevel& at, std::uint64_t hash, std::uint32_t slot,
                               const std::uint32_t* rows) const {
  const Memo& memo = at.memo;
  if (memo.table.empty()) return -1;
  const std::size_t mask = memo.table.size() - 1;
  const std::size_t width = at.extra.size();
  // The table is a power of two and never more than half full, so a free cell always ends the
  // probe.
  for (std::size_t i = static_cast<std::size_t>(hash) & mask;; i = (i + 1) & mask) {
    if (memo.table[i] == 0) return -1;
    const std::size_t entry = memo.table[i] - 1;
    // Entries whose hashes collide are told apart by slot first, then by each extra value.
    if (memo.slots[entry] != slot) continue;
    std::size_t v = 0;
    for (; v < width; ++v) {
      const Source& source = at.extra[v];
      if (!SameCell(memo.values[entry * width + v],
                    plan_.CellOf(source.table, rows[source.table], source.column),
                    at.extra_text[v]))
        break;
    }
    if (v == width) return static_cast<std::int64_t>(entry);
  }
}

// Keeps the tally of at's frame under its state, which rows still hold.
void Counter::Remember(PerLevel& at, const std::uint32_t* rows) {
  // Once the entry budget is spent, nothing is stored and exhausted_ makes the count give up.
  if (entries_left_ == 0) {
    exhausted_ = true;
    return;
  }
  --entries_left_;
  Memo& memo = at.memo;
  const std::uint32_t entry = static_cast<std::uint32_t>(memo.tallies.size());
  memo.slots.push_back(at.slot);
  for (const Source& source : at.extra)
    memo.values.push_back(plan_.CellOf(source.table, rows[source.table], source.column));
  memo.tallies.push_back(at.tally);
  auto place = [&memo](std::uint64_t hash, std::uint32_t value) {
    const std::size_t mask = memo.table.size() - 1;
    std::size_t i = static_cast<std::size_t>(hash) & mask;
    while (memo.table[i] != 0) i = (i + 1) & mask;
    memo.table[i] = value + 1;
  };
  // The table grows when the entries exceed half its size; an empty table starts at 64. Example:
  // the 33rd entry gives 66 > 64, so the table grows to 128.
  if (2 * memo.tallies.size() > memo.table.size()) {
    // Grow, placing every entry again by the hash of its state.
    memo.table.assign(memo.table.empty() ? 64 : 2 * memo.table.size(), 0);
    const std::size_t width = at.extra.size();
    for (std::uint32_t e = 0; e < entry; ++e) {
      std::uint64_t hash = Mix(memo.slots[e] + kHashSeed);
      for (std::size_t v = 0; v < width; ++v)
        hash = Combine(hash, HashCell(memo.values[e * width + v], at.extra_text[v]));
      place(hash, e);
    }
  }
  // at.hash is the hash that Enter computed for this frame's state, and the new entry is placed
  // after the rehash.
  place(at.hash, entry);
}

// Opens level's frame for the current rows and returns true; or, when the
// tally is at hand (no matching row, the last level, a kept tally), stores it
// in *out and returns false.
bool Counter::Enter(std::size_t level, Tally* out) {
  // Every entry into a level costs one step of work.
  if (--work_left_ < 0) {
    exhausted_ = true;
    return false;
  }
  PerLevel& at = at_[level];
  const LevelIndex& of = levels_[level - 1];
  const std::uint32_t slot = of.Find(rows_.data(), by_table_.data());
  if (slot == kNoSlot) {
    *out = Tally();
    return false;
  }
  if (at.memo_on) {
    at.hash = StateHash(at, slot, rows_.data());
    std::int64_t entry = FindMemo(at, at.hash, slot, rows_.data());
    if (entry >= 0) {
      *out = at.memo.tallies[static_cast<std::size_t>(entry)];
      return false;
    }
  }
  // at.slot is kept for Remember, which stores the tally under it.
  at.slot = slot;
  // A blocked state is remembered with a zero tally, so Dead and later visits find it without the
  // checks.
  if (Blocked(level, rows_.data())) {
    *out = Tally();
    at.tally = Tally();
    if (at.memo_on) Remember(at, rows_.data());
    return false;
  }
  // Groups come from one of three places: one group counted inline, the prebuilt groups of a long
  // chain, or GroupChain into scratch.
  if (at.carried.empty() && !of.LongChain(slot)) {
    at.single = Group{0, 0, of.Head(slot)};
    for (std::uint32_t r = at.single.first; r != kNoRow; r = of.Next(r)) {
      at.single.rows += 1;
      at.single.bytes += RowBytes(level, r);
    }
    work_left_ -= static_cast<std::int64_t>(at.single.rows);
    at.begin = &at.single;
    at.count = 1;
  } else if (of.LongChain(slot)) {
    auto found =
        std::lower_bound(at.long_groups.begin(), at.long_groups.end(), std::make_pair(slot, 0u));
    // A slot's groups end where the next long slot's begin, or at the end of groups for the last
    // slot.
    const std::size_t end = found + 1 == at.long_groups.end() ? at.groups.size() : found[1].second;
    at.begin = at.groups.data() + found->second;
    at.count = end - found->second;
  } else {
    at.scratch.clear();
    GroupChain(level, slot, at.scratch);
    at.begin = at.scratch.data();
    at.count = at.scratch.size();
  }
  if (level == last_) {
    Tally tally;
    // With the child tally {1, 0}, Add sums group rows and bytes. Example: groups of 3 rows/30
    // bytes and 2 rows/12 bytes give 5 rows and 42 bytes.
    for (std::size_t g = 0; g < at.count; ++g) Add(tally, at.begin[g], Tally{1, 0});
    *out = tally;
    return false;
  }
  at.next = 0;
  at.tally = Tally();
  return true;
}

// The tally of level 1 on for the first table's current row.
bool Counter::CountFirst(Tally* out) {
  if (!Enter(1, out)) return !exhausted_;
  std::size_t k = 1;
  // An explicit stack over at_ stands in for recursion; k is the level whose frame is open.
  for (;;) {
    PerLevel& at = at_[k];
    if (at.next < at.count) {
      const Group& group = at.begin[at.next];
      // The group's first row stands for all of its rows, which agree on everything later levels
      // read.
      rows_[k] = group.first;
      Tally child;
      if (Enter(k + 1, &child)) {
        ++k;
        continue;
      }
      if (exhausted_) return false;
      // Example: a group of 3 rows and 30 bytes with a child of 4 rows and 100 bytes adds 12 rows
      // and 30×4 + 3×100 = 420 bytes.
      Add(at.tally, group, child);
      ++at.next;
      continue;
    }
    // A finished frame is remembered before it is folded into its parent, while rows_ still holds
    // its state.
    if (at.memo_on) Remember(at, rows_.data());
    if (exhausted_) return false;
    if (k == 1) {
      *out = at.tally;
      return true;
    }
    --k;
    PerLevel& parent = at_[k];
    // The child's tally multiplies into the parent's current group, which the parent then moves
    // past.
    Add(parent.tally, parent.begin[parent.next], at.tally);
    ++parent.next;
  }
}

std::optional<Tally> Counter::Run(bool first_only) {
  Tally total;
  const auto rows = static_cast<std::uint32_t>(plan_.TableAt(0).RowCount());
  for (std::uint32_t a = 0; a < rows; ++a) {
    rows_[0] = a;
    Tally tally;
    if (!CountFirst(&tally)) return std::nullopt;
    // First-table rows that give nothing are skipped, so first_only stops at the first row that
    // joins.
    if (tally.rows == 0) continue;
    total.rows = AddSat(total.rows, tally.rows);
    // The first table's row bytes count once for each joined row, then the joined rows' own bytes
    // are added. Example: 20 bytes and a tally of 3 rows and 90 bytes add 150.
    total.bytes = AddSat(total.bytes, AddSat(MulSat(RowBytes(0, a), tally.rows), tally.bytes));
    if (first_only) break;
  }
  return total;
}
