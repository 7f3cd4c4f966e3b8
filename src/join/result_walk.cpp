// The row sink of the join chain's result.
#include "result_walk.h"

#include <vector>

namespace {

// Hands each result row to a sink as cells.
class CellSink {
 public:
  // One cell per source, refilled for every row.
  CellSink(const JoinPlan& plan, const RowSink& sink)
      : plan_(plan), sink_(sink), cells_(plan.Sources().size()) {}
  // Inlined into the walk: it is called for every leaf.
  [[gnu::always_inline]] bool Last(const LevelIndex& level, std::uint32_t slot,
                                   std::uint32_t* rows) {
    const std::size_t last = plan_.Levels();
    // Each row of the slot's chain fills the last table's word of rows, then the whole row is
    // emitted.
    return level.EachRow(slot, [&](std::uint32_t r) {
      rows[last] = r;
      return Emit(rows);
    });
  }
  void Soon(const std::uint32_t*, std::uint32_t) const {}

 private:
  bool Emit(const std::uint32_t* rows) {
    const std::vector<Source>& sources = plan_.Sources();
    for (std::size_t c = 0; c < cells_.size(); ++c) {
      const Source& source = sources[c];
      // A negative table gives an empty cell; else the column of that table's row in rows.
      cells_[c] =
          source.table < 0 ? Cell() : plan_.CellOf(source.table, rows[source.table], source.column);
    }
    return sink_(Row(cells_));
  }

  const JoinPlan& plan_;
  const RowSink& sink_;
  std::vector<Cell> cells_;
};

}  // namespace

void ForEachRow(const JoinPlan& plan, const LevelIndexes& levels, const ResultCount& count,
                SpeedPaths paths, const RowSink& sink) {
  // With no levels the first table alone is the result; its rows go straight to the sink.
  if (levels.empty()) {
    const Table& first = plan.TableAt(0);
    for (std::int64_t r = 0; r < first.RowCount(); ++r)
      if (!sink(first.RowAt(r))) return;
    return;
  }
  // WalkResult requires a non-empty count, so a known empty result stops here.
  if (count.empty) return;
  CellSink cells(plan, sink);
  WalkResult(plan, levels, count, paths, cells);
}
