// The inner parts of the join chain, shared by the rooms that build it
// (chain.cpp), count its result (result_count.cpp) and walk it
// (chain_walk.{h,cpp}, result_writer.cpp): where each result cell comes from, each level's keys,
// its hash index and the probe of that index, and the hashing and comparing
// of cells. The probes are inline: they are the walk's inner loop.
#pragma once

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <functional>
#include <memory>
#include <string_view>

#include "join.h"

inline constexpr std::uint32_t kNoRow = UINT32_MAX;
inline constexpr std::uint32_t kNoSlot = UINT32_MAX;
// The home of an int key outside a direct level's range (see IntHome).
inline constexpr std::size_t kOutside = SIZE_MAX;
// A slot's head row with this bit set starts a chain of kLong rows or more,
// whose groups the count keeps rather than finds again at each visit.
inline constexpr std::uint32_t kLongBit = std::uint32_t{1} << 31;
inline constexpr std::uint32_t kLong = 8;
// A slot's head row with this bit set starts a chain of more than one row:
// a slot without it is the whole chain, and its row's link is never read.
inline constexpr std::uint32_t kMoreBit = std::uint32_t{1} << 30;
inline constexpr std::uint32_t kRowBits = kMoreBit - 1;
// The most partial rows that one probe of a level takes at once, and about
// the most words that the walk's batches of partial rows take together.
inline constexpr std::size_t kBatch = 128;
inline constexpr std::size_t kWalkWords = std::size_t{1} << 17;
// How many result rows ahead of the one at hand the walk and the replay ask
// for their cells, so that fetching them overlaps.
inline constexpr std::size_t kAhead = 8;

// a + b, or UINT64_MAX when the sum overflows.
inline std::uint64_t AddSat(std::uint64_t a, std::uint64_t b) {
  std::uint64_t sum;
  return __builtin_add_overflow(a, b, &sum) ? UINT64_MAX : sum;
}

// a * b, or UINT64_MAX when the product overflows.
inline std::uint64_t MulSat(std::uint64_t a, std::uint64_t b) {
  std::uint64_t product;
  return __builtin_mul_overflow(a, b, &product) ? UINT64_MAX : product;
}

// Spreads every bit of h over the whole word.
inline std::uint64_t Mix(std::uint64_t h) {
  h ^= h >> 33;
  h *= 0xff51afd7ed558ccdULL;
  h ^= h >> 33;
  h *= 0xc4ceb9fe1a85ec53ULL;
  h ^= h >> 33;
  return h;
}

// The hash input of a cell: its text's hash, or its int.
inline std::uint64_t HashCell(Cell cell, bool text) {
  return text ? std::hash<std::string_view>{}(cell.Text())
              : static_cast<std::uint32_t>(cell.IntValue());
}

// Folds value into hash.
inline std::uint64_t Combine(std::uint64_t hash, std::uint64_t value) {
  return Mix(hash ^ value) + 0x9e3779b97f4a7c15ULL;
}

// Whether two cells of one kind hold the same text or int.
inline bool SameCell(Cell a, Cell b, bool text) {
  return text ? a.Text() == b.Text() : a.IntValue() == b.IntValue();
}

// Where a result column's cell comes from: a column of the current row of
// an input table, or the zero cell when table is negative.
struct Chain::Source {
  int table = -1;
  int column = 0;
  friend bool operator==(const Source&, const Source&) = default;
  friend auto operator<=>(const Source&, const Source&) = default;
};

// One common column of a level: the cell of the partial row (from an earlier
// table, or the zero cell) that must equal the joined table's column right.
struct Chain::Key {
  Source left;
  int right;
  bool text;
};

// One key of a level's index: the chain of rows that hold it, in row order,
// linked through its level's next. A free slot has head kNoRow.
struct Chain::Slot {
  // The key itself when the level's one key is an int column, so that a
  // probe compares it without reading the row; else the high half of the
  // key's hash.
  std::uint32_t tag;
  std::uint32_t head;  // the first row, with kLongBit and kMoreBit
};

// A partial row's probe of a level's index, before it looks at the slots:
// the hash of its key (at a level of one int key, its home slot, or
// kOutside) and the value of its first key column.
struct Chain::Probe {
  std::uint64_t hash;
  Cell first;
};

// The join of table k (k >= 1) to the result of the tables before it. Its
// rows are indexed by its key columns; without keys every row matches, as
// one chain of all rows.
struct Chain::Level {
  std::uint32_t rows = 0;  // 0 also when the chain is known to be empty here
  std::uint32_t key_begin = 0, key_end = 0;  // keys_[key_begin, key_end)
  std::uint32_t slot_mask = 0;               // slots: slot_mask + 1 of them
  bool one_int = false;                      // one key, an int column
  // A level of one int key whose keys all lie within slot_mask + 1 of the
  // least, direct_base: key k then has slot k - direct_base of its own.
  bool direct = false;
  std::uint32_t direct_base = 0;
  std::unique_ptr<Slot[]> slots;
  // next[row]: the next row of its chain; none when every chain is one row.
  std::unique_ptr<std::uint32_t[]> next;
  bool Keyed() const { return key_end > key_begin; }
};

template <class F>
bool Chain::EachRow(const Level& level, std::uint32_t slot, F f) const {
  if (!level.Keyed()) {
    for (std::uint32_t r = 0; r < level.rows; ++r)
      if (!f(r)) return false;
    return true;
  }
  for (std::uint32_t r = Head(level, slot); r != kNoRow; r = Next(level, r))
    if (!f(r)) return false;
  return true;
}

inline Cell Chain::KeyValue(const Key& key, const std::uint32_t* rows) const {
  if (key.left.table < 0) return Cell();
  return CellOf(key.left.table, rows[key.left.table], key.left.column);
}

inline std::size_t Chain::IntHome(const Level& level, std::uint32_t key) {
  if (level.direct) {
    const std::uint32_t offset = key - level.direct_base;
    return offset <= level.slot_mask ? offset : kOutside;
  }
  return static_cast<std::size_t>(Combine(0x9e3779b97f4a7c15ULL, key)) & level.slot_mask;
}

inline std::uint32_t Chain::IntSlot(const Slot* slots, std::size_t mask, std::size_t at,
                                    std::uint32_t wanted) {
  for (;; at = (at + 1) & mask) {
    if (slots[at].head == kNoRow) return kNoSlot;
    if (slots[at].tag == wanted) return static_cast<std::uint32_t>(at);
  }
}

inline Chain::Probe Chain::ProbeOf(const Level& level, const std::uint32_t* rows) const {
  const Key* keys = keys_.data() + level.key_begin;
  const Key* keys_end = keys_.data() + level.key_end;
  const Cell first = KeyValue(*keys, rows);
  if (level.one_int) return {IntHome(level, static_cast<std::uint32_t>(first.IntValue())), first};
  std::uint64_t hash = Combine(0x9e3779b97f4a7c15ULL, HashCell(first, keys->text));
  for (const Key* key = keys + 1; key != keys_end; ++key)
    hash = Combine(hash, HashCell(KeyValue(*key, rows), key->text));
  return {hash, first};
}

inline const Chain::Slot* Chain::FirstSlot(const Level& level, const Probe& probe) const {
  return level.slots.get() + (static_cast<std::size_t>(probe.hash) & level.slot_mask);
}

inline std::uint32_t Chain::Resolve(const Level& level, const Probe& probe,
                                    const std::uint32_t* rows) const {
  const Slot* slots = level.slots.get();
  if (level.one_int) {
    if (probe.hash == kOutside) return kNoSlot;
    return IntSlot(slots, level.slot_mask, static_cast<std::size_t>(probe.hash),
                   static_cast<std::uint32_t>(probe.first.IntValue()));
  }
  std::size_t at = static_cast<std::size_t>(probe.hash) & level.slot_mask;
  const int table = static_cast<int>(&level - levels_.data()) + 1;
  const Key* keys = keys_.data() + level.key_begin;
  const Key* keys_end = keys_.data() + level.key_end;
  const auto tag = static_cast<std::uint32_t>(probe.hash >> 32);
  for (;; at = (at + 1) & level.slot_mask) {
    if (slots[at].head == kNoRow) return kNoSlot;
    if (slots[at].tag != tag) continue;
    const std::uint32_t head = slots[at].head & kRowBits;
    if (!SameCell(probe.first, CellOf(table, head, keys->right), keys->text)) continue;
    const Key* key = keys + 1;
    while (key != keys_end &&
           SameCell(KeyValue(*key, rows), CellOf(table, head, key->right), key->text))
      ++key;
    if (key == keys_end) return static_cast<std::uint32_t>(at);
  }
}

inline std::uint32_t Chain::Find(const Level& level, const std::uint32_t* rows) const {
  if (level.rows == 0) return kNoSlot;
  if (!level.Keyed()) return 0;
  return Resolve(level, ProbeOf(level, rows), rows);
}

inline void Chain::FindBatch(const Level& level, const std::uint32_t* rows, std::size_t width,
                             std::size_t count, std::uint32_t* found) const {
  if (level.rows == 0 || !level.Keyed()) {
    std::fill(found, found + count, level.rows == 0 ? kNoSlot : 0);
    return;
  }
  const Slot* const slots = level.slots.get();
  const std::size_t mask = level.slot_mask;
  const Key& key = keys_[level.key_begin];
  if (level.one_int && key.left.table >= 0) {
    // The usual case, with what it reads held in locals.
    const Cells& of = cells_[static_cast<std::size_t>(key.left.table)];
    const Cell* const column = of.cells + key.left.column;
    const std::size_t cell_width = of.width, source = static_cast<std::size_t>(key.left.table);
    std::uint32_t wanted[kBatch];
    std::size_t at[kBatch];
    for (std::size_t i = 0; i < count; ++i) {
      wanted[i] = static_cast<std::uint32_t>(column[rows[i * width + source] * cell_width].IntValue());
      at[i] = IntHome(level, wanted[i]);
      __builtin_prefetch(slots + (at[i] & mask));
    }
    for (std::size_t i = 0; i < count; ++i)
      found[i] = at[i] == kOutside ? kNoSlot : IntSlot(slots, mask, at[i], wanted[i]);
    return;
  }
  Probe probes[kBatch];
  for (std::size_t i = 0; i < count; ++i) {
    probes[i] = ProbeOf(level, rows + i * width);
    __builtin_prefetch(FirstSlot(level, probes[i]));
  }
  for (std::size_t i = 0; i < count; ++i) found[i] = Resolve(level, probes[i], rows + i * width);
}

inline std::uint32_t Chain::Head(const Level& level, std::uint32_t slot) const {
  if (!level.Keyed()) return 0;
  return level.slots[slot].head & kRowBits;
}

inline std::uint32_t Chain::Next(const Level& level, std::uint32_t row) const {
  if (!level.Keyed()) return row + 1 < level.rows ? row + 1 : kNoRow;
  return level.next ? level.next[row] : kNoRow;
}

inline bool Chain::Single(const Level& level, std::uint32_t slot) const {
  if (!level.Keyed()) return level.rows == 1;
  return (level.slots[slot].head & kMoreBit) == 0;
}

inline bool Chain::LongChain(const Level& level, std::uint32_t slot) const {
  if (!level.Keyed()) return level.rows >= kLong;
  return (level.slots[slot].head & kLongBit) != 0;
}

inline void Chain::PrefetchRow(std::size_t table, std::uint32_t row) const {
  const Cells& of = cells_[table];
  const auto begin = reinterpret_cast<std::uintptr_t>(of.cells + row * of.width);
  const std::uintptr_t end = begin + of.width * sizeof(Cell);
  for (std::uintptr_t at = begin; at < end; at += 64) __builtin_prefetch(reinterpret_cast<const void*>(at));
}

inline void Chain::PrefetchRows(const std::uint32_t* rows, std::size_t tables) const {
  for (std::size_t t = 0; t < tables; ++t) PrefetchRow(t, rows[t]);
}

inline std::uint64_t Chain::RowBytes(std::size_t table, std::uint32_t row) const {
  const Cell* cells = cells_[table].cells + row * cells_[table].width;
  std::uint64_t bytes = 0;
  for (const auto& [column, size] : written_[table]) bytes += ValueLength(cells[column], size);
  return bytes;
}
