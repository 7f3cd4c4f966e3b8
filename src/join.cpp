// The natural join: merge of the attribute lists, placement of cells in the
// result row, and a hash index over the right table's common values.
#include "join.h"

#include "memory.h"
#include "report.h"
#include "string_helpers.h"

#include <algorithm>
#include <cstring>
#include <functional>
#include <string_view>

const TAttributum* KindClash(const Tabla& left, const Tabla& right) {
  for (const TAttributum* attribute : right.Attributumok()) {
    int in_left = left.GetIndex(attribute);
    if (in_left < 0) continue;
    const TAttributum* first_right = right.Attributum(right.GetIndex(attribute));
    if (left.Attributum(in_left)->IsText() != first_right->IsText()) return first_right;
  }
  return nullptr;
}

// Merges two attribute lists by name as two ascending lists are merged:
// a fresh copy of each attribute taken, in merge order; for a name met in
// both at the same step, the right one's copy, which also goes to common.
static std::vector<TAttributum*> Merge(const std::vector<TAttributum*>& lefts,
                                       const std::vector<TAttributum*>& rights,
                                       Arena& arena,
                                       std::vector<const TAttributum*>& common) {
  std::vector<TAttributum*> merged;
  std::size_t l = 0, r = 0;
  while (l < lefts.size() || r < rights.size()) {
    bool take_left = r == rights.size() ||
                     (l < lefts.size() && lefts[l]->Name < rights[r]->Name);
    bool take_right =
        !take_left && (l == lefts.size() || rights[r]->Name < lefts[l]->Name);
    TAttributum* copy =
        &arena.attributes.emplace_back(take_left ? *lefts[l] : *rights[r]);
    if (!take_left && !take_right) common.push_back(copy);
    l += !take_right;
    r += !take_left;
    merged.push_back(copy);
  }
  return merged;
}

Join::Join(const Tabla& left, const Tabla& right, Arena& arena)
    : left_(left), right_(right) {
  std::vector<const TAttributum*> common;
  std::vector<TAttributum*> merged =
      Merge(left.Attributumok(), right.Attributumok(), arena, common);
  merged_count_ = merged.size();
  result_ = &arena.tables.emplace_back("result", merged);
  for (const TAttributum* entry : common)
    keys_.push_back({left.GetIndex(entry), right.GetIndex(entry), entry->IsText()});
  PlanPlacement(common);
  if (!keys_.empty()) BuildIndex();
}

// Where each result column's cell comes from: the left row's cell for each
// left attribute, then the right row's for each right attribute outside the
// common list, each into the first result column of its name, a later one
// replacing an earlier; the zero cell where nothing is placed.
void Join::PlanPlacement(const std::vector<const TAttributum*>& common) {
  const std::vector<TAttributum*>& lefts = left_.Attributumok();
  const std::vector<TAttributum*>& rights = right_.Attributumok();
  placement_.assign(result_->AttributumSzam(), Source{Source::kZero, 0});
  for (std::size_t i = 0; i < lefts.size(); ++i) {
    int target = result_->GetIndex(lefts[i]);
    if (target >= 0) placement_[target] = {Source::kLeft, static_cast<int>(i)};
  }
  for (std::size_t j = 0; j < rights.size(); ++j) {
    bool is_common = std::any_of(common.begin(), common.end(),
                                 [&](const TAttributum* entry) {
                                   return egyenlo(entry->Name, rights[j]->Name);
                                 });
    int target = is_common ? -1 : result_->GetIndex(rights[j]);
    if (target >= 0) placement_[target] = {Source::kRight, static_cast<int>(j)};
  }
  std::size_t of_side[3] = {0, 0, 0};
  for (std::size_t c = 0; c < placement_.size(); ++c) {
    Source::Side side = placement_[c].side;
    if (c == 0 || side != runs_.back().side)
      runs_.push_back({side, c, c, of_side[side]++});
    runs_.back().last = c + 1;
  }
}

static std::uint64_t Mix(std::uint64_t h) {
  h ^= h >> 33;
  h *= 0xff51afd7ed558ccdULL;
  h ^= h >> 33;
  h *= 0xc4ceb9fe1a85ec53ULL;
  h ^= h >> 33;
  return h;
}

std::uint64_t Join::KeyHash(Row row, bool left_side) const {
  std::uint64_t hash = 0x9e3779b97f4a7c15ULL;
  for (const KeyColumn& key : keys_) {
    DataType cell = row[left_side ? key.left : key.right];
    std::uint64_t value =
        key.text ? std::hash<std::string_view>{}(cell.Text())
                 : static_cast<std::uint32_t>(cell.IntValue());
    hash = Mix(hash ^ value) + 0x9e3779b97f4a7c15ULL;
  }
  return hash;
}

bool Join::KeysEqual(Row row, bool left_side, Row right_row) const {
  for (const KeyColumn& key : keys_) {
    DataType a = row[left_side ? key.left : key.right];
    DataType b = right_row[key.right];
    if (key.text ? a.Text() != b.Text() : a.IntValue() != b.IntValue()) return false;
  }
  return true;
}

std::size_t Join::FindSlot(std::uint64_t hash, Row row, bool left_side) const {
  std::size_t mask = slots_.size() - 1;
  std::size_t at = static_cast<std::size_t>(hash) & mask;
  const std::uint32_t tag = static_cast<std::uint32_t>(hash >> 32);
  while (slots_[at].head >= 0 &&
         (slots_[at].tag != tag ||
          !KeysEqual(row, left_side, right_.SorCellak(slots_[at].head))))
    at = (at + 1) & mask;
  return at;
}

void Join::BuildIndex() {
  int rows = static_cast<int>(right_.SorSzam());
  std::size_t capacity = 16;
  while (capacity < static_cast<std::size_t>(rows) + rows / 2) capacity *= 2;
  slots_.assign(capacity, Slot{0, -1});
  next_.assign(rows, -1);
  for (int r = rows - 1; r >= 0; --r) {
    Row row = right_.SorCellak(r);
    std::uint64_t hash = KeyHash(row, false);
    Slot& slot = slots_[FindSlot(hash, row, false)];
    slot.tag = static_cast<std::uint32_t>(hash >> 32);
    next_[r] = slot.head;
    slot.head = r;
  }
}

int Join::FirstMatch(Row left_row) const {
  return slots_[FindSlot(KeyHash(left_row, true), left_row, true)].head;
}

bool Join::AnyMatch() const {
  bool found = false;
  ForEachPair([&found](int, int) {
    found = true;
    return false;
  });
  return found;
}

Tabla* Join::IntoTable() const {
  // Most joins give about one row per left row; more only grows the table.
  result_->Reserve(static_cast<std::size_t>(left_.SorSzam()), placement_.size());
  ForEachRow([this](Row row) {
    result_->betesz(row);
    return true;
  });
  return result_;
}

// The written values of some rows' runs of one side: for each row, the
// values of each such run's columns separated by commas, one after another.
class Join::Pieces {
 public:
  // Room for `rows` rows, so that the bytes never move.
  Pieces(const Join& join, Source::Side side, std::size_t rows)
      : join_(join), side_(side) {
    for (const Run& run : join.runs_) {
      if (run.side != side) continue;
      ++runs_;
      for (std::size_t c = run.first; c < run.last; ++c) {
        int size = join.result_->Attributum(static_cast<int>(c))->Size;
        row_bound_ += (size == 0 ? 11 : static_cast<std::size_t>(size) + 2) + 1;
      }
    }
    capacity_ = rows * row_bound_ + 1;
    bytes_ = static_cast<char*>(AllocateBlock(capacity_));
    ends_.reserve(rows * runs_ + 1);
    ends_.push_back(0);
  }
  Pieces(const Pieces&) = delete;
  Pieces& operator=(const Pieces&) = delete;
  ~Pieces() { FreeBlock(bytes_, capacity_); }

  // Appends row's runs. REQUIRES: fewer rows added than room was made for.
  void Add(Row row) {
    for (const Run& run : join_.runs_) {
      if (run.side != side_) continue;
      char* next = bytes_ + ends_.back();
      for (std::size_t c = run.first; c < run.last; ++c) {
        if (c > run.first) *next++ = ',';
        DataType cell =
            side_ == Source::kZero ? kZero : row[join_.placement_[c].column];
        next = KiirErtek(next, cell,
                         join_.result_->Attributum(static_cast<int>(c))->Size);
      }
      ends_.push_back(static_cast<std::uint32_t>(next - bytes_));
    }
  }
  void Clear() { ends_.resize(1); }
  // The index-th run of this side in the row-th row added.
  std::string_view Get(std::size_t row, std::size_t index) const {
    std::size_t at = row * runs_ + index;
    return std::string_view(bytes_ + ends_[at], ends_[at + 1] - ends_[at]);
  }

 private:
  const Join& join_;
  Source::Side side_;
  std::size_t runs_ = 0;
  std::size_t row_bound_ = 0;  // the most bytes one row's runs can take
  std::size_t capacity_;
  char* bytes_;
  // ends_[row * runs_ + index + 1]: where that run's bytes end; 32 bits
  // suffice, as a right table has at most SorMax rows.
  std::vector<std::uint32_t, BlockAllocator<std::uint32_t>> ends_;
};

void Join::Kiir(Report& out) const {
  result_->KiirFej(out);
  // Each right row's values are written once and copied into every result
  // row that uses them; a left row's once for the run of its matches.
  const std::size_t rights = static_cast<std::size_t>(right_.SorSzam());
  Pieces zero(*this, Source::kZero, 1), left(*this, Source::kLeft, 1),
      right(*this, Source::kRight, rights);
  zero.Add(Row());
  for (std::size_t r = 0; r < rights; ++r)
    right.Add(right_.SorCellak(static_cast<int>(r)));
  // The pieces that stay the same while the left row does: its own runs
  // and the zero runs; a right run's piece comes from its row each time.
  const std::size_t count = runs_.size();
  const Run* runs = runs_.data();
  const std::size_t longest = result_->LongestLine();
  std::vector<std::string_view> fixed(count);
  int current = -1;
  ForEachPair([&](int l, int r) {
    if (l != current) {
      left.Clear();
      left.Add(left_.SorCellak(l));
      for (std::size_t k = 0; k < count; ++k)
        if (runs[k].side != Source::kRight)
          fixed[k] = (runs[k].side == Source::kLeft ? left : zero).Get(0, runs[k].index);
      current = l;
    }
    char* next = out.reserve(longest);
    for (std::size_t k = 0; k < count; ++k) {
      if (k > 0) *next++ = ',';
      std::string_view piece = runs[k].side == Source::kRight
                                   ? right.Get(static_cast<std::size_t>(r), runs[k].index)
                                   : fixed[k];
      std::memcpy(next, piece.data(), piece.size());
      next += piece.size();
    }
    *next++ = '\n';
    out.commit(next);
    return true;
  });
}
