// The join chain as it is built: the merge of each level's column lists,
// the placement of the result's cells, a hash index per joined table, and
// the probe of an index by a partial row.
#include <algorithm>

#include "chain_index.h"
#include "column_merge.h"
#include "string_helpers.h"

namespace {

// The first position in list of a column named name; -1 if none.
int FirstIndex(const std::vector<const Column*>& list, const std::string& name) {
  for (std::size_t i = 0; i < list.size(); ++i)
    if (list[i]->Name == name) return static_cast<int>(i);
  return -1;
}

}  // namespace

const Column* KindClash(const std::vector<const Column*>& left,
                             const Table& right) {
  for (const Column* column : right.Columns()) {
    int in_left = FirstIndex(left, column->Name);
    if (in_left < 0) continue;
    const Column* first_right = right.ColumnAt(right.ColumnIndex(column));
    if (left[static_cast<std::size_t>(in_left)]->IsText() != first_right->IsText())
      return first_right;
  }
  return nullptr;
}

Chain::Chain(const Table& first) : tables_{&first} {
  cells_.push_back({first.AllCells().data(), first.Columns().size()});
  for (const Column* column : first.Columns()) {
    sources_.push_back({0, static_cast<int>(columns_.size())});
    columns_.push_back(column);
  }
  merged_count_ = columns_.size();
}

Chain::~Chain() = default;

void Chain::Add(const Table& next) {
  const int table = static_cast<int>(tables_.size());
  for (const Table* joined : {tables_[0], &next})
    if (joined->RowCount() >= static_cast<std::int64_t>(kRowBits))
      throw std::length_error("a table of too many rows to join");
  tables_.push_back(&next);
  cells_.push_back({next.AllCells().data(), next.Columns().size()});

  std::vector<const Column*> common;
  std::vector<const Column*> merged = MergeColumns(columns_, next.Columns(), &common);
  merged_count_ = merged.size();
  if (merged.size() > kMaxColumns) merged.resize(kMaxColumns);

  Level level;
  level.key_begin = static_cast<std::uint32_t>(keys_.size());
  for (const Column* entry : common) {
    Source left = sources_[static_cast<std::size_t>(FirstIndex(columns_, entry->Name))];
    keys_.push_back({left, next.ColumnIndex(entry), entry->IsText()});
  }
  level.key_end = static_cast<std::uint32_t>(keys_.size());

  // Each left column's cell goes into the first merged column of its name,
  // then each right column's outside the common list; a later placement
  // replaces an earlier one, and a column that gets none holds the zero cell.
  std::vector<Source> placed(merged.size());
  for (std::size_t i = 0; i < columns_.size(); ++i) {
    int target = FirstIndex(merged, columns_[i]->Name);
    if (target >= 0) placed[static_cast<std::size_t>(target)] = sources_[i];
  }
  const std::vector<Column*>& rights = next.Columns();
  for (std::size_t j = 0; j < rights.size(); ++j) {
    bool is_common = std::any_of(common.begin(), common.end(), [&](const Column* entry) {
      return SameName(entry->Name, rights[j]->Name);
    });
    int target = is_common ? -1 : FirstIndex(merged, rights[j]->Name);
    if (target >= 0) placed[static_cast<std::size_t>(target)] = {table, static_cast<int>(j)};
  }
  columns_ = std::move(merged);
  sources_ = std::move(placed);

  if (!known_empty_) {
    level.rows = static_cast<std::uint32_t>(next.RowCount());
    levels_.push_back(std::move(level));
    BuildIndex(levels_.back());
  } else {
    levels_.push_back(std::move(level));
  }
}

void Chain::BuildIndex(Level& level) {
  if (!level.Keyed() || level.rows == 0) return;
  const int table = static_cast<int>(&level - levels_.data()) + 1;
  const Key* keys = keys_.data() + level.key_begin;
  const std::size_t key_count = level.key_end - level.key_begin;
  std::size_t capacity = 4;
  while (capacity < level.rows + level.rows / 2) capacity *= 2;
  level.slot_mask = static_cast<std::uint32_t>(capacity - 1);
  level.slots.reset(new Slot[capacity]);
  level.next.reset(new std::uint32_t[level.rows]);
  Slot* slots = level.slots.get();
  std::uint32_t* next = level.next.get();
  std::fill(slots, slots + capacity, Slot{0, kNoRow});
  level.one_int = key_count == 1 && !keys[0].text;
  // Puts row in front of slot's chain.
  auto link = [next](Slot& slot, std::uint32_t row) {
    const bool free = slot.head == kNoRow;
    next[row] = free ? kNoRow : slot.head & kRowBits;
    slot.head = row | (free ? 0 : kMoreBit);
  };
  // From the last row up, so that each chain ends up in row order.
  if (level.one_int) {
    const Cells& of = cells_[static_cast<std::size_t>(table)];
    const Cell* column = of.cells + keys[0].right;
    // Keys that lie close together, as numbered rows' do, need no hash.
    std::int32_t least = INT32_MAX, most = INT32_MIN;
    for (std::uint32_t r = 0; r < level.rows; ++r) {
      least = std::min(least, column[r * of.width].IntValue());
      most = std::max(most, column[r * of.width].IntValue());
    }
    level.direct = std::int64_t{most} - least <= std::int64_t{level.slot_mask};
    level.direct_base = static_cast<std::uint32_t>(least);
    for (std::uint32_t r = level.rows; r-- > 0;) {
      const auto key = static_cast<std::uint32_t>(column[r * of.width].IntValue());
      std::size_t at = IntHome(level, key);
      while (slots[at].head != kNoRow && slots[at].tag != key) at = (at + 1) & level.slot_mask;
      slots[at].tag = key;
      link(slots[at], r);
    }
  } else {
    auto same = [&](std::uint32_t a, std::uint32_t b) {
      for (std::size_t i = 0; i < key_count; ++i)
        if (!SameCell(CellOf(table, a, keys[i].right), CellOf(table, b, keys[i].right), keys[i].text))
          return false;
      return true;
    };
    for (std::uint32_t r = level.rows; r-- > 0;) {
      std::uint64_t hash = 0x9e3779b97f4a7c15ULL;
      for (std::size_t i = 0; i < key_count; ++i)
        hash = Combine(hash, HashCell(CellOf(table, r, keys[i].right), keys[i].text));
      const std::uint32_t tag = static_cast<std::uint32_t>(hash >> 32);
      std::size_t at = static_cast<std::size_t>(hash) & level.slot_mask;
      while (slots[at].head != kNoRow &&
             (slots[at].tag != tag || !same(slots[at].head & kRowBits, r)))
        at = (at + 1) & level.slot_mask;
      slots[at].tag = tag;
      link(slots[at], r);
    }
  }
  bool any_more = false;
  for (std::size_t at = 0; at < capacity; ++at) {
    if (slots[at].head == kNoRow || (slots[at].head & kMoreBit) == 0) continue;
    any_more = true;
    std::uint32_t length = 0;
    for (std::uint32_t r = slots[at].head & kRowBits; r != kNoRow && length < kLong; r = next[r])
      ++length;
    if (length == kLong) slots[at].head |= kLongBit;
  }
  if (!any_more) level.next.reset();
}

