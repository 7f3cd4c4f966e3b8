// The join chain: the merge of each level's column lists and the placement
// of cells, a hash index per joined table, the count of the result from the
// last table back, and the depth-first walk that writes the rows.
#include "join.h"

#include <algorithm>
#include <cstring>
#include <string_view>

#include "report.h"
#include "string_helpers.h"

namespace {

constexpr std::uint32_t kNoRow = UINT32_MAX;
constexpr std::uint32_t kNoSlot = UINT32_MAX;
// A slot's head row with this bit set starts a chain of kLong rows or more,
// whose groups the count keeps rather than finds again at each visit.
constexpr std::uint32_t kLongBit = std::uint32_t{1} << 31;
constexpr std::uint32_t kLong = 8;

std::uint64_t AddSat(std::uint64_t a, std::uint64_t b) {
  std::uint64_t sum;
  return __builtin_add_overflow(a, b, &sum) ? UINT64_MAX : sum;
}

std::uint64_t MulSat(std::uint64_t a, std::uint64_t b) {
  std::uint64_t product;
  return __builtin_mul_overflow(a, b, &product) ? UINT64_MAX : product;
}

std::uint64_t Mix(std::uint64_t h) {
  h ^= h >> 33;
  h *= 0xff51afd7ed558ccdULL;
  h ^= h >> 33;
  h *= 0xc4ceb9fe1a85ec53ULL;
  h ^= h >> 33;
  return h;
}

std::uint64_t HashCell(Cell cell, bool text) {
  return text ? std::hash<std::string_view>{}(cell.Text())
              : static_cast<std::uint32_t>(cell.IntValue());
}

std::uint64_t Combine(std::uint64_t hash, std::uint64_t value) {
  return Mix(hash ^ value) + 0x9e3779b97f4a7c15ULL;
}

bool SameCell(Cell a, Cell b, bool text) {
  return text ? a.Text() == b.Text() : a.IntValue() == b.IntValue();
}

// The first position in list of a column named name; -1 if none.
int FirstIndex(const std::vector<const Column*>& list, const std::string& name) {
  for (std::size_t i = 0; i < list.size(); ++i)
    if (list[i]->Name == name) return static_cast<int>(i);
  return -1;
}

// Merges two column lists by name as two ascending lists are merged; for
// a name met in both at the same step, the right one, which also goes to
// common.
std::vector<const Column*> Merge(const std::vector<const Column*>& lefts,
                                      const std::vector<Column*>& rights,
                                      std::vector<const Column*>& common) {
  std::vector<const Column*> merged;
  std::size_t l = 0, r = 0;
  while (l < lefts.size() || r < rights.size()) {
    bool take_left = r == rights.size() ||
                     (l < lefts.size() && lefts[l]->Name < rights[r]->Name);
    bool take_right =
        !take_left && (l == lefts.size() || rights[r]->Name < lefts[l]->Name);
    const Column* taken = take_left ? lefts[l] : rights[r];
    if (!take_left && !take_right) common.push_back(taken);
    l += !take_right;
    r += !take_left;
    merged.push_back(taken);
  }
  return merged;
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
  std::uint32_t tag;   // the high half of the key's hash
  std::uint32_t head;  // the first row, with kLongBit for a long chain
};

// The join of table k (k >= 1) to the result of the tables before it. Its
// rows are indexed by its key columns; without keys every row matches, as
// one chain of all rows.
struct Chain::Level {
  std::uint32_t rows = 0;  // 0 also when the chain is known to be empty here
  std::uint32_t key_begin = 0, key_end = 0;  // keys_[key_begin, key_end)
  std::uint32_t slot_mask = 0;               // slots: slot_mask + 1 of them
  std::unique_ptr<Slot[]> slots;
  std::unique_ptr<std::uint32_t[]> next;  // next[row]: the next row of its chain
  bool Keyed() const { return key_end > key_begin; }
};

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
    if (joined->RowCount() >= static_cast<std::int64_t>(kLongBit) - 1)
      throw std::length_error("a table of too many rows to join");
  tables_.push_back(&next);
  cells_.push_back({next.AllCells().data(), next.Columns().size()});

  std::vector<const Column*> common;
  std::vector<const Column*> merged = Merge(columns_, next.Columns(), common);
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

Cell Chain::KeyValue(const Key& key, const std::uint32_t* rows) const {
  if (key.left.table < 0) return Cell();
  return CellOf(key.left.table, rows[key.left.table], key.left.column);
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
  const bool one_int = key_count == 1 && !keys[0].text;
  auto same = [&](std::uint32_t a, std::uint32_t b) {
    if (one_int)
      return CellOf(table, a, keys[0].right).IntValue() == CellOf(table, b, keys[0].right).IntValue();
    for (std::size_t i = 0; i < key_count; ++i)
      if (!SameCell(CellOf(table, a, keys[i].right), CellOf(table, b, keys[i].right), keys[i].text))
        return false;
    return true;
  };
  // From the last row up, so that each chain ends up in row order.
  for (std::uint32_t r = level.rows; r-- > 0;) {
    std::uint64_t hash = 0x9e3779b97f4a7c15ULL;
    if (one_int)
      hash = Combine(hash, static_cast<std::uint32_t>(CellOf(table, r, keys[0].right).IntValue()));
    else
      for (std::size_t i = 0; i < key_count; ++i)
        hash = Combine(hash, HashCell(CellOf(table, r, keys[i].right), keys[i].text));
    const std::uint32_t tag = static_cast<std::uint32_t>(hash >> 32);
    std::size_t at = static_cast<std::size_t>(hash) & level.slot_mask;
    while (slots[at].head != kNoRow && (slots[at].tag != tag || !same(slots[at].head, r)))
      at = (at + 1) & level.slot_mask;
    slots[at].tag = tag;
    next[r] = slots[at].head;
    slots[at].head = r;
  }
  for (std::size_t at = 0; at < capacity; ++at) {
    std::uint32_t length = 0;
    for (std::uint32_t r = slots[at].head; r != kNoRow && length < kLong; r = next[r]) ++length;
    if (length == kLong) slots[at].head |= kLongBit;
  }
}

std::uint32_t Chain::Find(const Level& level, const std::uint32_t* rows) const {
  if (level.rows == 0) return kNoSlot;
  if (!level.Keyed()) return 0;
  const int table = static_cast<int>(&level - levels_.data()) + 1;
  const Key* keys = keys_.data() + level.key_begin;
  const Key* keys_end = keys_.data() + level.key_end;
  // The first key's value is kept; one key is the usual case.
  const Cell first = KeyValue(*keys, rows);
  if (keys + 1 == keys_end && !keys->text) return FindInt(level, table, keys->right, first);
  std::uint64_t hash = Combine(0x9e3779b97f4a7c15ULL, HashCell(first, keys->text));
  for (const Key* key = keys + 1; key != keys_end; ++key)
    hash = Combine(hash, HashCell(KeyValue(*key, rows), key->text));
  const std::uint32_t tag = static_cast<std::uint32_t>(hash >> 32);
  const Slot* slots = level.slots.get();
  for (std::size_t at = static_cast<std::size_t>(hash) & level.slot_mask;;
       at = (at + 1) & level.slot_mask) {
    if (slots[at].head == kNoRow) return kNoSlot;
    if (slots[at].tag != tag) continue;
    const std::uint32_t head = slots[at].head & ~kLongBit;
    if (!SameCell(first, CellOf(table, head, keys->right), keys->text)) continue;
    const Key* key = keys + 1;
    while (key != keys_end &&
           SameCell(KeyValue(*key, rows), CellOf(table, head, key->right), key->text))
      ++key;
    if (key == keys_end) return static_cast<std::uint32_t>(at);
  }
}

std::uint32_t Chain::FindInt(const Level& level, int table, int column, Cell value) const {
  const std::int32_t wanted = value.IntValue();
  const std::uint64_t hash =
      Combine(0x9e3779b97f4a7c15ULL, static_cast<std::uint32_t>(wanted));
  const std::uint32_t tag = static_cast<std::uint32_t>(hash >> 32);
  const Slot* slots = level.slots.get();
  const Cells& of = cells_[static_cast<std::size_t>(table)];
  const Cell* cells = of.cells + column;
  for (std::size_t at = static_cast<std::size_t>(hash) & level.slot_mask;;
       at = (at + 1) & level.slot_mask) {
    const Slot slot = slots[at];
    if (slot.head == kNoRow) return kNoSlot;
    if (slot.tag == tag && cells[(slot.head & ~kLongBit) * of.width].IntValue() == wanted)
      return static_cast<std::uint32_t>(at);
  }
}

std::uint32_t Chain::Head(const Level& level, std::uint32_t slot) const {
  if (!level.Keyed()) return 0;
  return level.slots[slot].head & ~kLongBit;
}

std::uint32_t Chain::Next(const Level& level, std::uint32_t row) const {
  if (!level.Keyed()) return row + 1 < level.rows ? row + 1 : kNoRow;
  return level.next[row];
}

bool Chain::LongChain(const Level& level, std::uint32_t slot) const {
  if (!level.Keyed()) return level.rows >= kLong;
  return (level.slots[slot].head & kLongBit) != 0;
}

// The count of a chain's rows, level by level from the last table back:
// the rows and bytes that the tables from level k on add to a partial row
// depend only on the partial row's values that those tables read (its
// state at k). A level's matching rows are taken in groups that agree on
// what later levels read of them, so a cross product costs one step per
// group; where one state can recur, its tally is kept (memoised) by the
// state. Work and kept tallies have a budget proportional to the input;
// beyond it the count gives up.
class Chain::Counter {
 public:
  // The count of the rows of tables 0 to last; bytes only when `bytes`.
  // REQUIRES: 1 <= last <= levels, and when `bytes`, the result planned.
  Counter(const Chain& chain, std::size_t last, bool bytes);
  // The tally of the rows of the first table's rows, or nullopt when the
  // budget ran out; stops at the first row when first_only.
  std::optional<Tally> Run(bool first_only);
  // Whether the partial row `rows` (of the tables before level) is known to
  // give no row, given the slot of level's index that it matches.
  bool Dead(std::size_t level, std::uint32_t slot, const std::uint32_t* rows) const;

 private:
  // Rows of one chain that agree on what later levels read of them.
  struct Group {
    std::uint64_t rows, bytes;
    std::uint32_t first;
  };
  // Tallies by state: the slot matched, and the extra values of the state.
  struct Memo {
    std::vector<std::uint32_t> table;  // entry + 1; 0 is free
    std::vector<std::uint32_t> slots;
    std::vector<Cell> values;  // extra.size() per entry
    std::vector<Tally> tallies;
  };
  // The rows of a later table, one for each distinct projection on the
  // key columns whose sources a partial row already holds: a partial row
  // whose values no row of that table holds leads to nothing.
  struct Check {
    int table;
    std::vector<Key> keys;
    std::vector<Slot> slots;  // each a projection's tag and a row that holds it
    std::size_t mask = 0;
  };
  struct PerLevel {
    std::vector<Check> checks;  // made on entering the level
    std::vector<Source> extra;  // state sources outside the level's key
    std::vector<bool> extra_text;
    std::vector<int> carried;  // own columns that later levels read
    bool memo_on = false;
    Memo memo;
    // Groups of long chains: (slot, first group) in slot order; a slot's
    // groups end where the next slot's begin.
    std::vector<std::pair<std::uint32_t, std::uint32_t>> long_groups;
    std::vector<Group> groups;
    std::vector<Group> scratch;  // the groups of a short chain
    Group single;                // the one group of a short chain
    // The level's frame while its state is being counted.
    std::uint32_t slot = 0;
    const Group* begin = nullptr;
    std::size_t count = 0, next = 0;
    std::uint64_t hash = 0;
    Tally tally;
  };

  std::uint64_t RowBytes(std::size_t table, std::uint32_t row) const;
  std::uint64_t StateHash(const PerLevel& at, std::uint32_t slot, const std::uint32_t* rows) const;
  std::int64_t FindMemo(const PerLevel& at, std::uint64_t hash, std::uint32_t slot,
                        const std::uint32_t* rows) const;
  void Remember(PerLevel& at, const std::uint32_t* rows);
  bool SameCarried(std::size_t level, std::uint32_t a, std::uint32_t b) const;
  void AddChecks(std::size_t level);
  bool Blocked(std::size_t level, const std::uint32_t* rows) const;
  void GroupChain(std::size_t level, std::uint32_t slot, std::vector<Group>& out);
  bool Enter(std::size_t level, Tally* out);
  bool CountFirst(Tally* out);
  static void Add(Tally& tally, const Group& group, const Tally& child) {
    tally.rows = AddSat(tally.rows, MulSat(group.rows, child.rows));
    tally.bytes = AddSat(tally.bytes, AddSat(MulSat(group.bytes, child.rows),
                                             MulSat(group.rows, child.bytes)));
  }

  const Chain& chain_;
  std::size_t last_;
  std::vector<PerLevel> at_;  // at_[k] for level k, 1 to last
  // written_[t]: (column, width) of each result column that table t fills.
  std::vector<std::vector<std::pair<int, int>>> written_;
  std::vector<std::uint32_t> rows_;  // the current row of each table
  std::int64_t work_left_;
  std::size_t entries_left_;
  bool exhausted_ = false;
};

Chain::Counter::Counter(const Chain& chain, std::size_t last, bool bytes)
    : chain_(chain), last_(last), at_(last + 1), written_(last + 1), rows_(last + 1) {
  std::uint64_t input_rows = 0;
  for (std::size_t t = 0; t <= last; ++t)
    input_rows += static_cast<std::uint64_t>(chain.tables_[t]->RowCount());
  work_left_ = static_cast<std::int64_t>(16 * input_rows + (1 << 16));
  entries_left_ = input_rows + (1 << 16);
  if (bytes) {
    for (std::size_t c = 0; c < chain.sources_.size(); ++c) {
      const Source& source = chain.sources_[c];
      if (source.table >= 0)
        written_[static_cast<std::size_t>(source.table)].push_back(
            {source.column, chain.columns_[c]->Size});
    }
  }
  // From the last level back: `later` holds the sources of earlier tables
  // that the levels after k read.
  std::vector<Source> later, state, previous_state;
  std::vector<std::vector<Source>> states(last + 1);
  for (std::size_t k = last; k >= 1; --k) {
    PerLevel& at = at_[k];
    for (const Source& source : later)
      if (source.table == static_cast<int>(k)) at.carried.push_back(source.column);
    std::erase_if(later, [k](const Source& s) { return s.table == static_cast<int>(k); });
    const Level& level = chain.levels_[k - 1];
    std::vector<Source> key;
    for (std::uint32_t i = level.key_begin; i < level.key_end; ++i)
      if (chain.keys_[i].left.table >= 0) key.push_back(chain.keys_[i].left);
    std::sort(key.begin(), key.end());
    key.erase(std::unique(key.begin(), key.end()), key.end());
    std::set_difference(later.begin(), later.end(), key.begin(), key.end(),
                        std::back_inserter(at.extra));
    for (const Source& source : at.extra)
      at.extra_text.push_back(chain.tables_[static_cast<std::size_t>(source.table)]
                                  ->ColumnAt(source.column)
                                  ->IsText());
    std::vector<Source> joined;
    std::set_union(later.begin(), later.end(), key.begin(), key.end(),
                   std::back_inserter(joined));
    later = joined;
    states[k] = joined;
  }
  // A level whose state is the previous level's, reached through a table
  // that later levels read nothing of, meets each state exactly as often as
  // the previous level does: only the first level of such a run keeps
  // tallies. The last level's tally is its chain's, at hand.
  for (std::size_t k = 1; k < last; ++k)
    at_[k].memo_on = !(k >= 2 && at_[k - 1].carried.empty() && states[k] == states[k - 1]);
  for (std::size_t k = 2; k <= last; ++k) AddChecks(k);
  for (std::size_t k = 1; k <= last; ++k) {
    PerLevel& at = at_[k];
    const Level& level = chain.levels_[k - 1];
    if (level.rows == 0) continue;
    const std::uint32_t slot_count = level.Keyed() ? level.slot_mask + 1 : 1;
    for (std::uint32_t slot = 0; slot < slot_count; ++slot) {
      if (level.Keyed() && level.slots[slot].head == kNoRow) continue;
      if (!chain.LongChain(level, slot)) continue;
      at.long_groups.push_back({slot, static_cast<std::uint32_t>(at.groups.size())});
      GroupChain(k, slot, at.groups);
    }
  }
}

std::uint64_t Chain::Counter::RowBytes(std::size_t table, std::uint32_t row) const {
  std::uint64_t bytes = 0;
  for (const auto& [column, size] : written_[table])
    bytes += ValueLength(chain_.CellOf(static_cast<int>(table), row, column), size);
  return bytes;
}

bool Chain::Counter::SameCarried(std::size_t level, std::uint32_t a, std::uint32_t b) const {
  const int table = static_cast<int>(level);
  for (int column : at_[level].carried) {
    bool text = chain_.tables_[level]->ColumnAt(column)->IsText();
    if (!SameCell(chain_.CellOf(table, a, column), chain_.CellOf(table, b, column), text))
      return false;
  }
  return true;
}

// Registers the checks of level's table at the levels where some, but not
// all, of its key's sources are at hand: one for each earlier table that
// the key reads, but the last.
void Chain::Counter::AddChecks(std::size_t level) {
  const Level& of = chain_.levels_[level - 1];
  const int table = static_cast<int>(level);
  std::vector<int> sources;
  for (std::uint32_t i = of.key_begin; i < of.key_end; ++i)
    if (chain_.keys_[i].left.table >= 0) sources.push_back(chain_.keys_[i].left.table);
  std::sort(sources.begin(), sources.end());
  sources.erase(std::unique(sources.begin(), sources.end()), sources.end());
  if (of.rows == 0 || sources.size() < 2) return;
  for (std::size_t s = 0; s + 1 < sources.size(); ++s) {
    Check check{table, {}, {}, 0};
    for (std::uint32_t i = of.key_begin; i < of.key_end; ++i)
      if (chain_.keys_[i].left.table >= 0 && chain_.keys_[i].left.table <= sources[s])
        check.keys.push_back(chain_.keys_[i]);
    std::size_t capacity = 4;
    while (capacity < 2 * static_cast<std::size_t>(of.rows)) capacity *= 2;
    check.slots.assign(capacity, Slot{0, kNoRow});
    check.mask = capacity - 1;
    for (std::uint32_t r = 0; r < of.rows; ++r) {
      work_left_ -= 1;
      std::uint64_t hash = 0x9e3779b97f4a7c15ULL;
      for (const Key& key : check.keys)
        hash = Combine(hash, HashCell(chain_.CellOf(table, r, key.right), key.text));
      const auto tag = static_cast<std::uint32_t>(hash >> 32);
      std::size_t at = static_cast<std::size_t>(hash) & check.mask;
      for (; check.slots[at].head != kNoRow; at = (at + 1) & check.mask) {
        if (check.slots[at].tag != tag) continue;
        const std::uint32_t held = check.slots[at].head;
        if (std::all_of(check.keys.begin(), check.keys.end(), [&](const Key& key) {
              return SameCell(chain_.CellOf(table, held, key.right), chain_.CellOf(table, r, key.right),
                              key.text);
            }))
          break;
      }
      if (check.slots[at].head == kNoRow) check.slots[at] = Slot{tag, r};
    }
    at_[static_cast<std::size_t>(sources[s]) + 1].checks.push_back(std::move(check));
  }
}

bool Chain::Counter::Blocked(std::size_t level, const std::uint32_t* rows) const {
  for (const Check& check : at_[level].checks) {
    std::uint64_t hash = 0x9e3779b97f4a7c15ULL;
    for (const Key& key : check.keys) hash = Combine(hash, HashCell(chain_.KeyValue(key, rows), key.text));
    const auto tag = static_cast<std::uint32_t>(hash >> 32);
    bool held = false;
    for (std::size_t at = static_cast<std::size_t>(hash) & check.mask;
         !held && check.slots[at].head != kNoRow; at = (at + 1) & check.mask) {
      if (check.slots[at].tag != tag) continue;
      const std::uint32_t row = check.slots[at].head;
      held = std::all_of(check.keys.begin(), check.keys.end(), [&](const Key& key) {
        return SameCell(chain_.KeyValue(key, rows), chain_.CellOf(check.table, row, key.right),
                        key.text);
      });
    }
    if (!held) return true;
  }
  return false;
}

// Appends the groups of slot's chain at level to out: its rows that agree
// on the carried columns, with their count and bytes, in no set order.
void Chain::Counter::GroupChain(std::size_t level, std::uint32_t slot, std::vector<Group>& out) {
  const Level& of = chain_.levels_[level - 1];
  const std::vector<int>& carried = at_[level].carried;
  const std::size_t first_group = out.size();
  auto add = [&](std::size_t g, std::uint32_t row) {
    if (g == out.size()) out.push_back({0, 0, row});
    out[g].rows += 1;
    out[g].bytes = AddSat(out[g].bytes, RowBytes(level, row));
  };
  if (carried.empty()) {
    Group group{0, 0, chain_.Head(of, slot)};
    for (std::uint32_t r = group.first; r != kNoRow; r = chain_.Next(of, r)) {
      --work_left_;
      group.rows += 1;
      group.bytes = AddSat(group.bytes, RowBytes(level, r));
    }
    out.push_back(group);
    return;
  }
  if (!chain_.LongChain(of, slot)) {
    for (std::uint32_t r = chain_.Head(of, slot); r != kNoRow; r = chain_.Next(of, r)) {
      --work_left_;
      std::size_t g = first_group;
      while (g < out.size() && !SameCarried(level, out[g].first, r)) ++g;
      add(g, r);
    }
    return;
  }
  // A long chain: its rows sorted by the hash of their carried values, so
  // that only rows of one hash need comparing.
  std::vector<std::pair<std::uint64_t, std::uint32_t>> hashed;
  for (std::uint32_t r = chain_.Head(of, slot); r != kNoRow; r = chain_.Next(of, r)) {
    --work_left_;
    std::uint64_t hash = 0;
    for (int column : carried)
      hash = Combine(hash, HashCell(chain_.CellOf(static_cast<int>(level), r, column),
                                    chain_.tables_[level]->ColumnAt(column)->IsText()));
    hashed.push_back({hash, r});
  }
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

std::uint64_t Chain::Counter::StateHash(const PerLevel& at, std::uint32_t slot,
                                        const std::uint32_t* rows) const {
  std::uint64_t hash = Mix(slot + 0x9e3779b97f4a7c15ULL);
  for (std::size_t i = 0; i < at.extra.size(); ++i) {
    const Source& source = at.extra[i];
    hash = Combine(hash, HashCell(chain_.CellOf(source.table, rows[source.table], source.column),
                                  at.extra_text[i]));
  }
  return hash;
}

std::int64_t Chain::Counter::FindMemo(const PerLevel& at, std::uint64_t hash, std::uint32_t slot,
                                      const std::uint32_t* rows) const {
  const Memo& memo = at.memo;
  if (memo.table.empty()) return -1;
  const std::size_t mask = memo.table.size() - 1;
  const std::size_t width = at.extra.size();
  for (std::size_t i = static_cast<std::size_t>(hash) & mask;; i = (i + 1) & mask) {
    if (memo.table[i] == 0) return -1;
    const std::size_t entry = memo.table[i] - 1;
    if (memo.slots[entry] != slot) continue;
    std::size_t v = 0;
    for (; v < width; ++v) {
      const Source& source = at.extra[v];
      if (!SameCell(memo.values[entry * width + v],
                    chain_.CellOf(source.table, rows[source.table], source.column),
                    at.extra_text[v]))
        break;
    }
    if (v == width) return static_cast<std::int64_t>(entry);
  }
}

// Keeps the tally of at's frame under its state, which rows still hold.
void Chain::Counter::Remember(PerLevel& at, const std::uint32_t* rows) {
  if (entries_left_ == 0) {
    exhausted_ = true;
    return;
  }
  --entries_left_;
  Memo& memo = at.memo;
  const std::uint32_t entry = static_cast<std::uint32_t>(memo.tallies.size());
  memo.slots.push_back(at.slot);
  for (const Source& source : at.extra)
    memo.values.push_back(chain_.CellOf(source.table, rows[source.table], source.column));
  memo.tallies.push_back(at.tally);
  auto place = [&memo](std::uint64_t hash, std::uint32_t value) {
    const std::size_t mask = memo.table.size() - 1;
    std::size_t i = static_cast<std::size_t>(hash) & mask;
    while (memo.table[i] != 0) i = (i + 1) & mask;
    memo.table[i] = value + 1;
  };
  if (2 * memo.tallies.size() > memo.table.size()) {
    // Grow, placing every entry again by the hash of its state.
    memo.table.assign(memo.table.empty() ? 64 : 2 * memo.table.size(), 0);
    const std::size_t width = at.extra.size();
    for (std::uint32_t e = 0; e < entry; ++e) {
      std::uint64_t hash = Mix(memo.slots[e] + 0x9e3779b97f4a7c15ULL);
      for (std::size_t v = 0; v < width; ++v)
        hash = Combine(hash, HashCell(memo.values[e * width + v], at.extra_text[v]));
      place(hash, e);
    }
  }
  place(at.hash, entry);
}

// Opens level's frame for the current rows and returns true; or, when the
// tally is at hand (no matching row, the last level, a kept tally), stores it
// in *out and returns false.
bool Chain::Counter::Enter(std::size_t level, Tally* out) {
  if (--work_left_ < 0) {
    exhausted_ = true;
    return false;
  }
  PerLevel& at = at_[level];
  const Level& of = chain_.levels_[level - 1];
  const std::uint32_t slot = chain_.Find(of, rows_.data());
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
  at.slot = slot;
  if (Blocked(level, rows_.data())) {
    *out = Tally();
    at.tally = Tally();
    if (at.memo_on) Remember(at, rows_.data());
    return false;
  }
  if (at.carried.empty() && !chain_.LongChain(of, slot)) {
    at.single = Group{0, 0, chain_.Head(of, slot)};
    for (std::uint32_t r = at.single.first; r != kNoRow; r = chain_.Next(of, r)) {
      at.single.rows += 1;
      at.single.bytes += RowBytes(level, r);
    }
    work_left_ -= static_cast<std::int64_t>(at.single.rows);
    at.begin = &at.single;
    at.count = 1;
  } else if (chain_.LongChain(of, slot)) {
    auto found = std::lower_bound(at.long_groups.begin(), at.long_groups.end(),
                                  std::make_pair(slot, 0u));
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
    for (std::size_t g = 0; g < at.count; ++g) Add(tally, at.begin[g], Tally{1, 0});
    *out = tally;
    return false;
  }
  at.next = 0;
  at.tally = Tally();
  return true;
}

// The tally of level 1 on for the first table's current row.
bool Chain::Counter::CountFirst(Tally* out) {
  if (!Enter(1, out)) return !exhausted_;
  std::size_t k = 1;
  for (;;) {
    PerLevel& at = at_[k];
    if (at.next < at.count) {
      const Group& group = at.begin[at.next];
      rows_[k] = group.first;
      Tally child;
      if (Enter(k + 1, &child)) {
        ++k;
        continue;
      }
      if (exhausted_) return false;
      Add(at.tally, group, child);
      ++at.next;
      continue;
    }
    if (at.memo_on) Remember(at, rows_.data());
    if (exhausted_) return false;
    if (k == 1) {
      *out = at.tally;
      return true;
    }
    --k;
    PerLevel& parent = at_[k];
    Add(parent.tally, parent.begin[parent.next], at.tally);
    ++parent.next;
  }
}

std::optional<Tally> Chain::Counter::Run(bool first_only) {
  Tally total;
  const auto rows = static_cast<std::uint32_t>(chain_.tables_[0]->RowCount());
  for (std::uint32_t a = 0; a < rows; ++a) {
    rows_[0] = a;
    Tally tally;
    if (!CountFirst(&tally)) return std::nullopt;
    if (tally.rows == 0) continue;
    total.rows = AddSat(total.rows, tally.rows);
    total.bytes = AddSat(total.bytes, AddSat(MulSat(RowBytes(0, a), tally.rows), tally.bytes));
    if (first_only) break;
  }
  return total;
}

bool Chain::Counter::Dead(std::size_t level, std::uint32_t slot, const std::uint32_t* rows) const {
  const PerLevel& at = at_[level];
  if (Blocked(level, rows)) return true;
  if (!at.memo_on) return false;
  std::int64_t entry = FindMemo(at, StateHash(at, slot, rows), slot, rows);
  return entry >= 0 && at.memo.tallies[static_cast<std::size_t>(entry)].rows == 0;
}

template <class F>
bool Chain::EachRow(const Level& level, std::uint32_t slot, F f) const {
  if (!level.Keyed()) {
    for (std::uint32_t r = 0; r < level.rows; ++r)
      if (!f(r)) return false;
    return true;
  }
  const std::uint32_t* next = level.next.get();
  for (std::uint32_t r = Head(level, slot); r != kNoRow; r = next[r])
    if (!f(r)) return false;
  return true;
}

template <class Visitor>
void Chain::Walk(std::size_t last, const Counter* counter, Visitor& visitor) const {
  const auto first_rows = static_cast<std::uint32_t>(tables_[0]->RowCount());
  // Per table: its current row, and the next row of its chain to take.
  std::vector<std::uint32_t> rows(last + 1), cursor(last + 1, kNoRow);
  cursor[0] = first_rows > 0 ? 0 : kNoRow;
  std::size_t k = 0;
  for (;;) {
    const std::uint32_t row = cursor[k];
    if (row == kNoRow) {
      if (k == 0) return;
      --k;
      continue;
    }
    cursor[k] = k == 0 ? (row + 1 < first_rows ? row + 1 : kNoRow) : Next(levels_[k - 1], row);
    rows[k] = row;
    visitor.Enter(k, row);
    const Level& level = levels_[k];
    const std::uint32_t slot = Find(level, rows.data());
    if (slot == kNoSlot || (counter != nullptr && counter->Dead(k + 1, slot, rows.data())))
      continue;
    if (k + 1 < last) {
      cursor[k + 1] = Head(level, slot);
      ++k;
      continue;
    }
    // The last table's matching rows, each a result row.
    if (!visitor.Last(level, slot, rows.data())) return;
  }
}

// Hands each result row to a sink as cells.
class Chain::CellSink {
 public:
  CellSink(const Chain& chain, const std::function<bool(Row)>& sink)
      : chain_(chain), sink_(sink), cells_(chain.sources_.size()) {}
  void Enter(std::size_t, std::uint32_t) {}
  bool Last(const Level& level, std::uint32_t slot, std::uint32_t* rows) {
    const std::size_t last = chain_.tables_.size() - 1;
    return chain_.EachRow(level, slot, [&](std::uint32_t r) {
      rows[last] = r;
      return Emit(rows);
    });
  }
  bool Emit(const std::uint32_t* rows) {
    for (std::size_t c = 0; c < cells_.size(); ++c) {
      const Source& source = chain_.sources_[c];
      cells_[c] = source.table < 0 ? Cell()
                                   : chain_.CellOf(source.table, rows[source.table], source.column);
    }
    return sink_(Row(cells_));
  }

 private:
  const Chain& chain_;
  const std::function<bool(Row)>& sink_;
  std::vector<Cell> cells_;
};

// Stops the walk at the first row.
class Chain::FirstRow {
 public:
  void Enter(std::size_t, std::uint32_t) {}
  bool Last(const Level&, std::uint32_t, std::uint32_t*) {
    found = true;
    return false;
  }
  bool found = false;
};

// Writes result lines. A line whose last table's row is the only match of
// its partial row is written straight from the cells. Otherwise the line is
// made of pieces: the written values of each run of result columns that
// come from one table (or are zero cells), joined by commas. What stays the
// same while the last table's rows go by is gathered once into constant
// stretches; the last table's pieces are written for each of its rows, or,
// when `prewrite` says that its rows recur, once for each ahead of the walk.
class Chain::Writer {
 public:
  Writer(const Chain& chain, Report& out, const std::function<void(std::uint64_t)>& progress,
         bool prewrite)
      : chain_(chain), out_(out), progress_(progress), last_(chain.tables_.size() - 1),
        longest_(chain.result_->LongestLine()), constant_(longest_) {
    const std::vector<Source>& sources = chain.sources_;
    for (std::size_t c = 0; c < sources.size(); ++c) {
      columns_.push_back({sources[c].table, sources[c].column, chain.columns_[c]->Size});
      if (c == 0 || sources[c].table != sources[c - 1].table)
        runs_.push_back({sources[c].table, c, c});
      runs_.back().last = c + 1;
    }
    for (std::size_t i = 0; i < runs_.size(); ++i) {
      if (runs_[i].table != static_cast<int>(last_)) continue;
      own_.push_back(i);
      for (std::size_t c = runs_[i].first; c < runs_[i].last; ++c)
        row_bound_ += (columns_[c].size == 0 ? 11 : static_cast<std::size_t>(columns_[c].size) + 2) + 1;
    }
    scratch_.resize(row_bound_);
    last_ends_.assign(own_.size() + 1, 0);
    prewritten_ = prewrite && !own_.empty();
    if (prewritten_) Prewrite();
  }

  // The rows of the tables before the last are read from the walk's rows
  // when needed; a change only makes the constant stretches stale.
  void Enter(std::size_t, std::uint32_t) { changed_ = true; }

  bool Last(const Level& level, std::uint32_t slot, std::uint32_t* rows) {
    const std::uint32_t head = chain_.Head(level, slot);
    if (columns_.empty()) {
      chain_.EachRow(level, slot, [&](std::uint32_t) { return Counted(); });
    } else if (!prewritten_ && chain_.Next(level, head) == kNoRow) {
      rows[last_] = head;
      Direct(rows);
      Counted();
    } else {
      if (changed_) Gather(rows);
      if (prewritten_)
        Lines<true>(level, slot);
      else
        Lines<false>(level, slot);
    }
    return true;
  }

  std::uint64_t Rows() const { return rows_; }

 private:
  struct Column {
    int table;  // < 0 for the zero cell
    int column;
    int size;
  };
  struct Run {
    int table;                // < 0 for zero cells
    std::size_t first, last;  // result columns [first, last)
  };
  // Constant bytes of the line, then the last table's piece-th piece (none
  // when negative).
  struct Stretch {
    std::uint32_t begin, size;
    int piece;
  };

  bool Counted() {
    if ((++rows_ & 0xfff) == 0 && progress_) progress_(rows_);
    return true;
  }
  Cell CellOf(const Column& column, const std::uint32_t* rows) const {
    return column.table < 0 ? Cell() : chain_.CellOf(column.table, rows[column.table], column.column);
  }
  // Writes the line of rows straight from the cells.
  void Direct(const std::uint32_t* rows) {
    char* next = WriteRun(Run{0, 0, columns_.size()}, rows, out_.reserve(longest_));
    *next++ = '\n';
    out_.commit(next);
  }
  // Writes the values of run's columns, with commas between them, at next.
  char* WriteRun(const Run& run, const std::uint32_t* rows, char* next) const {
    for (std::size_t c = run.first; c < run.last; ++c) {
      if (c > run.first) *next++ = ',';
      next = WriteValue(next, CellOf(columns_[c], rows), columns_[c].size);
    }
    return next;
  }
  // The last table's pieces of row into out, their ends into ends[1...].
  char* WriteOwn(std::uint32_t row, char* out, std::uint32_t* ends, const char* base) const {
    for (std::size_t j = 0; j < own_.size(); ++j) {
      const Run& run = runs_[own_[j]];
      for (std::size_t c = run.first; c < run.last; ++c) {
        if (c > run.first) *out++ = ',';
        out = WriteValue(out, chain_.CellOf(run.table, row, columns_[c].column), columns_[c].size);
      }
      ends[j + 1] = static_cast<std::uint32_t>(out - base);
    }
    return out;
  }
  // The line with every piece but the last table's, in constant stretches.
  void Gather(const std::uint32_t* rows) {
    stretches_.clear();
    std::uint32_t at = 0, begin = 0;
    int piece = 0;
    for (std::size_t i = 0; i < runs_.size(); ++i) {
      if (i > 0) constant_[at++] = ',';
      if (runs_[i].table == static_cast<int>(last_)) {
        stretches_.push_back({begin, at - begin, piece++});
        begin = at;
        continue;
      }
      at = static_cast<std::uint32_t>(WriteRun(runs_[i], rows, constant_.data() + at) -
                                       constant_.data());
    }
    constant_[at++] = '\n';
    stretches_.push_back({begin, at - begin, -1});
    changed_ = false;
  }
  void Prewrite() {
    const auto rows = static_cast<std::uint32_t>(chain_.tables_[last_]->RowCount());
    store_.resize(static_cast<std::size_t>(rows) * row_bound_);
    ends_.assign(static_cast<std::size_t>(rows) * own_.size() + 1, 0);
    char* next = store_.data();
    for (std::uint32_t r = 0; r < rows; ++r)
      next = WriteOwn(r, next, ends_.data() + static_cast<std::size_t>(r) * own_.size(),
                      store_.data());
  }
  // Writes the line of each row of slot's chain at level, the last table's.
  // Lines go into the report in batches of room asked for once, and what
  // they copy from is held in locals, since the bytes written may alias
  // anything in memory.
  template <bool kPrewritten>
  void Lines(const Level& level, std::uint32_t slot) {
    const std::size_t pieces = own_.size();
    const char* const constant = constant_.data();
    const Stretch* const stretches = stretches_.data();
    const std::size_t stretch_count = stretches_.size();
    const std::uint32_t first_size = stretches[0].size;
    const char* const second = constant + stretches[stretch_count - 1].begin;
    const std::uint32_t second_size = stretches[stretch_count - 1].size;
    const std::size_t longest = longest_;
    const std::size_t batch = Report::kReserveMax / longest;
    const bool keyed = level.Keyed();
    const std::uint32_t* const links = level.next.get();
    const std::uint32_t level_rows = level.rows;
    const char* base = kPrewritten ? store_.data() : scratch_.data();
    std::uint32_t* const all_ends = kPrewritten ? ends_.data() : last_ends_.data();
    std::uint64_t rows = rows_;
    std::size_t room = batch;
    char* next = out_.reserve(batch * longest);
    for (std::uint32_t r = chain_.Head(level, slot); r != kNoRow;
         r = keyed ? links[r] : (r + 1 < level_rows ? r + 1 : kNoRow)) {
      if (room == 0) {
        out_.commit(next);
        next = out_.reserve(batch * longest);
        room = batch;
      }
      --room;
      if (!kPrewritten) WriteOwn(r, scratch_.data(), all_ends, scratch_.data());
      const std::uint32_t* ends = kPrewritten ? all_ends + static_cast<std::size_t>(r) * pieces
                                              : all_ends;
      if (pieces == 1) {
        // The usual shape: the last table's one piece between two stretches.
        next = CopyShort(next, constant, first_size);
        next = CopyShort(next, base + ends[0], ends[1] - ends[0]);
        next = CopyShort(next, second, second_size);
      } else {
        for (std::size_t i = 0; i < stretch_count; ++i) {
          next = CopyShort(next, constant + stretches[i].begin, stretches[i].size);
          if (stretches[i].piece < 0) continue;
          const std::size_t p = static_cast<std::size_t>(stretches[i].piece);
          next = CopyShort(next, base + ends[p], ends[p + 1] - ends[p]);
        }
      }
      if ((++rows & 0xfff) == 0 && progress_) progress_(rows);
    }
    out_.commit(next);
    rows_ = rows;
  }
  // Copies n bytes to out and returns their end; short copies, the usual
  // ones, without a call.
  static char* CopyShort(char* out, const char* from, std::size_t n) {
    if (n >= 8 && n <= 16) {
      std::memcpy(out, from, 8);
      std::memcpy(out + n - 8, from + n - 8, 8);
    } else if (n >= 4 && n < 8) {
      std::memcpy(out, from, 4);
      std::memcpy(out + n - 4, from + n - 4, 4);
    } else if (n > 0 && n < 4) {
      out[0] = from[0];
      out[n / 2] = from[n / 2];
      out[n - 1] = from[n - 1];
    } else if (n > 16) {
      std::memcpy(out, from, n);
    }
    return out + n;
  }

  const Chain& chain_;
  Report& out_;
  const std::function<void(std::uint64_t)>& progress_;
  const std::size_t last_;  // the last table
  std::vector<Column> columns_;
  std::vector<Run> runs_;
  std::vector<std::size_t> own_;  // the last table's runs
  std::size_t row_bound_ = 0;     // the most bytes of a row's pieces
  std::vector<char> scratch_;     // the last table's pieces of one row
  std::vector<std::uint32_t> last_ends_;  // where they end in scratch_
  bool prewritten_ = false;
  std::vector<char, BlockAllocator<char>> store_;
  // ends_[row * own + j + 1]: where the row's j-th piece ends in store_.
  std::vector<std::uint32_t, BlockAllocator<std::uint32_t>> ends_;
  const std::size_t longest_;
  std::vector<char> constant_;
  std::vector<Stretch> stretches_;
  bool changed_ = true;
  std::uint64_t rows_ = 0;
};

bool Chain::AnyRow() const {
  if (known_empty_) return false;
  bool any;
  if (levels_.empty()) {
    any = tables_[0]->RowCount() > 0;
  } else {
    Counter counter(*this, levels_.size(), false);
    std::optional<Tally> tally = counter.Run(true);
    if (tally) {
      any = tally->rows > 0;
    } else {
      FirstRow first;
      Walk(levels_.size(), &counter, first);
      any = first.found;
    }
  }
  known_empty_ = !any;
  return any;
}

void Chain::Finish(Arena& arena) {
  std::vector<Column*> copies;
  for (const Column* column : columns_)
    copies.push_back(&arena.columns.emplace_back(*column));
  result_ = &arena.tables.emplace_back("result", copies);
  const Table& first = *tables_[0];
  if (levels_.empty()) {
    Tally tally;
    tally.rows = static_cast<std::uint64_t>(first.RowCount());
    for (std::int64_t r = 0; r < first.RowCount(); ++r)
      tally.bytes += result_->RowLength(first.RowAt(r));
    count_ = tally;
    return;
  }
  known_empty_ = known_empty_ || std::any_of(tables_.begin(), tables_.end(), [](const Table* t) {
                   return t->RowCount() == 0;
                 });
  if (known_empty_) {
    count_ = Tally();
    return;
  }
  counter_ = std::make_unique<Counter>(*this, levels_.size(), true);
  count_ = counter_->Run(false);
  if (!count_ || columns_.empty()) return;
  // Each line's commas and line end, and the zero cells.
  std::uint64_t fixed = columns_.size();
  for (std::size_t c = 0; c < columns_.size(); ++c)
    if (sources_[c].table < 0) fixed += ValueLength(Cell(), columns_[c]->Size);
  count_->bytes = AddSat(count_->bytes, MulSat(count_->rows, fixed));
}

void Chain::ForEachRow(const std::function<bool(Row)>& sink) const {
  const Table& first = *tables_[0];
  if (levels_.empty()) {
    for (std::int64_t r = 0; r < first.RowCount(); ++r)
      if (!sink(first.RowAt(r))) return;
    return;
  }
  if (known_empty_) return;
  CellSink cells(*this, sink);
  Walk(levels_.size(), counter_.get(), cells);
}

void Chain::Write(Report& out, const std::function<void(std::uint64_t)>& progress) const {
  result_->WriteHeader(out);
  const Table& first = *tables_[0];
  std::uint64_t rows = 0;
  if (levels_.empty()) {
    for (std::int64_t r = 0; r < first.RowCount(); ++r) {
      result_->WriteRow(out, first.RowAt(r));
      if ((++rows & 0xfff) == 0 && progress) progress(rows);
    }
  } else if (!known_empty_) {
    // The last table's pieces are written ahead when its rows recur: when
    // the result has more rows than it does, or may have.
    const std::size_t last = levels_.size();
    const auto last_rows = static_cast<std::uint64_t>(tables_[last]->RowCount());
    const bool recur = !count_ || count_->rows > last_rows;
    const bool fits = last_rows * result_->LongestLine() < UINT32_MAX;
    Writer writer(*this, out, progress, recur && fits);
    Walk(last, counter_.get(), writer);
    rows = writer.Rows();
  }
  if (progress) progress(rows);
}
