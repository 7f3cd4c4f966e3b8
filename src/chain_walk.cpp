// The depth-first walk of the join chain and what it feeds: the report's
// writer, a sink of result rows, and the test for a first row.
#include <algorithm>
#include <cstring>

#include "report.h"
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
      for (std::size_t i = 0; i < frame.count; ++i)
        if (frame.slots[i] != kNoSlot &&
            !visitor.Last(levels_[k], frame.slots[i], frame.rows + i * stride))
          return;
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
  for (std::size_t at = 0; at < leaves_.size(); at += last + 1) {
    std::copy_n(leaves_.data() + at, last, rows.data());
    if (!visitor.Last(level, leaves_[at + last], rows.data())) return;
  }
}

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

  // Each call brings a new partial row: the constant stretches are made
  // again from it.
  bool Last(const Level& level, std::uint32_t slot, std::uint32_t* rows) {
    if (columns_.empty()) {
      chain_.EachRow(level, slot, [&](std::uint32_t) { return Counted(); });
    } else if (!prewritten_ && chain_.Single(level, slot)) {
      rows[last_] = chain_.Head(level, slot);
      Direct(rows);
      Counted();
    } else {
      Gather(rows);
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
         r = keyed ? (links != nullptr ? links[r] : kNoRow)
                   : (r + 1 < level_rows ? r + 1 : kNoRow)) {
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
    if (leaves_kept_)
      Replay(writer);
    else
      Walk(last, counter_.get(), writer);
    rows = writer.Rows();
  }
  if (progress) progress(rows);
}
