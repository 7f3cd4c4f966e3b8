// The count of the join chain's result: by one walk that keeps its leaves,
// and by groups where the walk would cost too much.
#include "result_count.h"

#include <algorithm>
#include <numeric>

#include "chain_walk.h"

namespace {

// Counts the result's rows and bytes from the partial rows that reach the
// last level, and keeps the rows of `tables` of them as leaves while they
// fit in keep_words. The tables before the last that write a result
// column are among `tables`.
class Tallier {
 public:
  Tallier(const JoinPlan& plan, const LevelIndex& level, std::int64_t* budget,
          std::size_t keep_words, const std::vector<std::uint32_t>& tables,
          std::vector<std::uint32_t>& leaves)
      : plan_(plan),
        last_(plan.Levels()),
        budget_(budget),
        keep_words_(keep_words),
        tables_(tables),
        leaves_(leaves),
        keep_(keep_words > 0) {
    // Each slot's rows and their bytes at the last level.
    own_.resize(level.SlotCount());
    for (std::uint32_t slot = 0; slot < own_.size(); ++slot) {
      if (!level.Used(slot)) continue;
      level.EachRow(slot, [&](std::uint32_t r) {
        own_[slot].rows += 1;
        own_[slot].bytes += plan.RowBytes(last_, r);
        return true;
      });
      *budget_ -= static_cast<std::int64_t>(own_[slot].rows);
    }
    // A leaf for each row of the first table, as a chain of keys that
    // each row matches once gives, is room asked for once.
    leaves_.reserve(std::min(
        keep_words, static_cast<std::size_t>(plan.TableAt(0).RowCount()) * (tables.size() + 1)));
  }
  // Inlined into the walk: it is called for every leaf.
  [[gnu::always_inline]] bool Last(const LevelIndex&, std::uint32_t slot, std::uint32_t* rows) {
    if (--*budget_ < 0) return false;
    const Tally& own = own_[slot];
    std::uint64_t before = 0;
    for (const std::uint32_t t : tables_) before += plan_.RowBytes(t, rows[t]);
    tally_.rows = AddSat(tally_.rows, own.rows);
    tally_.bytes = AddSat(tally_.bytes, AddSat(MulSat(before, own.rows), own.bytes));
    if (!keep_) return true;
    if (leaves_.size() + tables_.size() + 1 > keep_words_) {
      keep_ = false;
      std::vector<std::uint32_t>().swap(leaves_);
      return true;
    }
    for (const std::uint32_t t : tables_) leaves_.push_back(rows[t]);
    leaves_.push_back(slot);
    return true;
  }
  const Tally& tally() const { return tally_; }
  bool kept() const { return keep_; }

 private:
  const JoinPlan& plan_;
  const std::size_t last_;
  std::int64_t* budget_;
  const std::size_t keep_words_;
  const std::vector<std::uint32_t>& tables_;
  std::vector<std::uint32_t>& leaves_;
  std::vector<Tally> own_;
  Tally tally_;
  bool keep_;
};

// Stops the walk at the first row.
class FirstRow {
 public:
  bool Last(const LevelIndex&, std::uint32_t, std::uint32_t*) {
    found = true;
    return false;
  }
  bool found = false;
};

std::uint64_t InputRows(const JoinPlan& plan) {
  std::uint64_t rows = 0;
  for (std::size_t t = 0; t <= plan.Levels(); ++t)
    rows += static_cast<std::uint64_t>(plan.TableAt(t).RowCount());
  return rows;
}

// The result's count, found by walking it within a budget of work in
// proportion to the input (nullopt past it), into count; keeps the walk's
// leaves when keep and they take little memory.
//
// Speed path (kCountByWalk; twin: the count by groups alone). What must
// hold: the walk visits every leaf of the result once, as the writer's walk
// will. Why it is faster: a chain whose result is about as large as its
// input is counted in one pass that the writer then replays, where the
// count by groups hashes every state. Measured (callgrind): 38% fewer
// instructions on W5 (a chain of keys), 1.3% on W1.
bool CountByWalk(const JoinPlan& plan, LevelIndexes& levels, bool keep, SpeedPaths paths,
                 ResultCount& count) {
  const std::uint64_t input_rows = InputRows(plan);
  std::int64_t budget = static_cast<std::int64_t>(16 * input_rows + (1 << 16));
  const std::size_t last = levels.size();
  const bool live = paths.On(SpeedPath::kLiveRows);
  std::vector<std::uint32_t>& tables = count.leaf_tables;
  if (live) {
    tables = plan.WritingTables(last);
  } else {
    tables.resize(last);
    std::iota(tables.begin(), tables.end(), 0u);
  }
  Tallier tallier(plan, levels.back(), &budget, keep ? 2 * input_rows + (1 << 16) : 0, tables,
                  count.leaves);
  ChainWalk(plan, levels, paths.On(SpeedPath::kBatchedProbes), live,
            paths.On(SpeedPath::kOneRowChains))
      .Walk(last, nullptr, tallier, &budget, &tables);
  count.leaves_kept = budget >= 0 && tallier.kept();
  if (!count.leaves_kept) std::vector<std::uint32_t>().swap(count.leaves);
  if (budget < 0) return false;
  count.tally = tallier.tally();
  // The leaves replace every index but the last level's: their memory goes
  // back for the writing.
  if (count.leaves_kept)
    for (std::size_t k = 0; k + 1 < levels.size(); ++k) levels[k].Release();
  return true;
}

}  // namespace

bool AnyRow(const JoinPlan& plan, const LevelIndexes& levels, SpeedPaths paths) {
  if (levels.empty()) return plan.TableAt(0).RowCount() > 0;
  Counter counter(plan, levels, levels.size(), false);
  if (const std::optional<Tally> tally = counter.Run(true)) return tally->rows > 0;
  FirstRow first;
  ChainWalk(plan, levels, paths.On(SpeedPath::kBatchedProbes)).Walk(levels.size(), &counter, first);
  return first.found;
}

ResultCount CountResult(const JoinPlan& plan, LevelIndexes& levels, bool known_empty,
                        SpeedPaths paths) {
  ResultCount count;
  const Table& first = plan.TableAt(0);
  if (levels.empty()) {
    Tally tally;
    tally.rows = static_cast<std::uint64_t>(first.RowCount());
    for (std::int64_t r = 0; r < first.RowCount(); ++r)
      tally.bytes += plan.LineBytes(first.RowAt(r));
    count.tally = tally;
    return count;
  }
  count.empty = known_empty ||
                std::any_of(levels.begin(), levels.end(),
                            [](const LevelIndex& l) { return l.Rows() == 0; }) ||
                first.RowCount() == 0;
  if (count.empty) {
    count.tally = Tally();
    return count;
  }
  const bool by_walk = paths.On(SpeedPath::kCountByWalk) &&
                       CountByWalk(plan, levels, paths.On(SpeedPath::kReplay), paths, count);
  CountPath(SpeedPath::kCountByWalk, by_walk);
  CountPath(SpeedPath::kReplay, count.leaves_kept);
  if (!by_walk) {
    count.counter = std::make_unique<Counter>(plan, levels, levels.size(), true);
    count.tally = count.counter->Run(false);
  }
  if (count.tally && !plan.Columns().empty())
    count.tally->bytes =
        AddSat(count.tally->bytes, MulSat(count.tally->rows, plan.FixedLineBytes()));
  return count;
}
