// What the walk of the join chain feeds, but the report: the count of the
// result by one walk that keeps what it found, the end of the chain that
// makes the result table and counts it, a sink of result rows, and the test
// for a first row.
#include <algorithm>

#include "chain_walk.h"

// Counts the result's rows and bytes from the partial rows that reach the
// last level, and keeps them as leaves while they fit.
class Chain::Tallier {
 public:
  Tallier(Chain& chain, std::int64_t* budget, std::size_t keep_words)
      : chain_(chain), last_(chain.levels_.size()), budget_(budget), keep_words_(keep_words) {
    // Each slot's rows and their bytes at the last level.
    const Level& level = chain.levels_[last_ - 1];
    own_.resize(level.Keyed() ? std::size_t{level.slot_mask} + 1 : 1);
    for (std::uint32_t slot = 0; slot < own_.size(); ++slot) {
      if (level.Keyed() && level.slots[slot].head == kNoRow) continue;
      chain.EachRow(level, slot, [&](std::uint32_t r) {
        own_[slot].rows += 1;
        own_[slot].bytes += chain.RowBytes(last_, r);
        return true;
      });
      *budget_ -= static_cast<std::int64_t>(own_[slot].rows);
    }
    // A leaf for each row of the first table, as a chain of keys that
    // each row matches once gives, is room asked for once.
    chain.leaves_.clear();
    chain.leaves_.reserve(std::min(keep_words, static_cast<std::size_t>(chain.tables_[0]->RowCount()) * (last_ + 1)));
  }
  bool Last(const Level&, std::uint32_t slot, std::uint32_t* rows) {
    if (--*budget_ < 0) return false;
    const Tally& own = own_[slot];
    std::uint64_t before = 0;
    for (std::size_t t = 0; t < last_; ++t) before += chain_.RowBytes(t, rows[t]);
    tally_.rows = AddSat(tally_.rows, own.rows);
    tally_.bytes = AddSat(tally_.bytes, AddSat(MulSat(before, own.rows), own.bytes));
    if (!keep_) return true;
    std::vector<std::uint32_t>& leaves = chain_.leaves_;
    if (leaves.size() + last_ + 1 > keep_words_) {
      keep_ = false;
      std::vector<std::uint32_t>().swap(leaves);
      return true;
    }
    leaves.insert(leaves.end(), rows, rows + last_);
    leaves.push_back(slot);
    return true;
  }
  const Tally& tally() const { return tally_; }
  bool kept() const { return keep_; }

 private:
  Chain& chain_;
  const std::size_t last_;
  std::int64_t* budget_;
  const std::size_t keep_words_;
  std::vector<Tally> own_;
  Tally tally_;
  bool keep_ = true;
};

std::optional<Tally> Chain::CountByWalk() {
  std::uint64_t input_rows = 0;
  for (const Table* table : tables_) input_rows += static_cast<std::uint64_t>(table->RowCount());
  std::int64_t budget = static_cast<std::int64_t>(16 * input_rows + (1 << 16));
  Tallier tallier(*this, &budget, 2 * input_rows + (1 << 16));
  Walk(levels_.size(), nullptr, tallier, &budget);
  leaves_kept_ = budget >= 0 && tallier.kept();
  if (!leaves_kept_) std::vector<std::uint32_t>().swap(leaves_);
  if (budget < 0) return std::nullopt;
  // The leaves replace every index but the last level's: their memory goes
  // back for the writing.
  if (leaves_kept_)
    for (std::size_t k = 0; k + 1 < levels_.size(); ++k) {
      levels_[k].slots.reset();
      levels_[k].next.reset();
    }
  return tallier.tally();
}

// Hands each result row to a sink as cells.
class Chain::CellSink {
 public:
  CellSink(const Chain& chain, const std::function<bool(Row)>& sink)
      : chain_(chain), sink_(sink), cells_(chain.sources_.size()) {}
  bool Last(const Level& level, std::uint32_t slot, std::uint32_t* rows) {
    const std::size_t last = chain_.tables_.size() - 1;
    return chain_.EachRow(level, slot, [&](std::uint32_t r) {
      rows[last] = r;
      return Emit(rows);
    });
  }
  void Soon(const std::uint32_t*, std::uint32_t) const {}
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
  bool Last(const Level&, std::uint32_t, std::uint32_t*) {
    found = true;
    return false;
  }
  bool found = false;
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

void Chain::ForEachRow(const std::function<bool(Row)>& sink) const {
  const Table& first = *tables_[0];
  if (levels_.empty()) {
    for (std::int64_t r = 0; r < first.RowCount(); ++r)
      if (!sink(first.RowAt(r))) return;
    return;
  }
  if (known_empty_) return;
  CellSink cells(*this, sink);
  if (leaves_kept_)
    Replay(cells);
  else
    Walk(levels_.size(), counter_.get(), cells);
}

void Chain::Finish(Arena& arena) {
  std::vector<Column*> copies;
  for (const Column* column : columns_)
    copies.push_back(&arena.columns.emplace_back(*column));
  result_ = &arena.tables.emplace_back("result", copies);
  written_.assign(tables_.size(), {});
  for (std::size_t c = 0; c < sources_.size(); ++c)
    if (sources_[c].table >= 0)
      written_[static_cast<std::size_t>(sources_[c].table)].push_back(
          {sources_[c].column, columns_[c]->Size});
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
  count_ = CountByWalk();
  if (!count_) {
    counter_.reset(new Counter(*this, levels_.size(), true));
    count_ = counter_->Run(false);
  }
  if (!count_ || columns_.empty()) return;
  // Each line's commas and line end, and the zero cells.
  std::uint64_t fixed = columns_.size();
  for (std::size_t c = 0; c < columns_.size(); ++c)
    if (sources_[c].table < 0) fixed += ValueLength(Cell(), columns_[c]->Size);
  count_->bytes = AddSat(count_->bytes, MulSat(count_->rows, fixed));
}
