// The count of each step of the chain.
#include "chain_steps.h"

#include "chain_walk.h"
#include "group_count.h"

namespace {

// Counts the rows of the leaves that a walk reaches within its budget.
class LeafRows {
 public:
  bool Last(const LevelIndex& level, std::uint32_t slot, std::uint32_t*) {
    level.EachRow(slot, [&](std::uint32_t) {
      ++rows;
      return true;
    });
    return true;
  }
  std::uint64_t rows = 0;
};

// The least number of rows of the join of tables 0 to last: those that a
// walk reaches within a budget in proportion to the input.
std::uint64_t LeastRows(const JoinPlan& plan, const LevelIndexes& levels, std::size_t last,
                        SpeedPaths paths) {
  std::uint64_t input_rows = 0;
  for (std::size_t t = 0; t <= last; ++t)
    input_rows += static_cast<std::uint64_t>(plan.TableAt(t).RowCount());
  std::int64_t budget = static_cast<std::int64_t>(16 * input_rows + (1 << 16));
  LeafRows leaves;
  const std::vector<std::uint32_t> reads;  // LeafRows reads no table's row
  ChainWalk(plan, levels, paths.On(SpeedPath::kBatchedProbes), paths.On(SpeedPath::kLiveRows),
            paths.On(SpeedPath::kOneRowChains))
      .Walk(last, nullptr, leaves, &budget, &reads);
  return leaves.rows;
}

}  // namespace

std::vector<RowCount> CountSteps(const JoinPlan& plan, const LevelIndexes& levels,
                                 SpeedPaths paths) {
  std::vector<RowCount> steps;
  bool empty = plan.TableAt(0).RowCount() == 0;
  for (std::size_t k = 1; k <= plan.Levels(); ++k) {
    empty = empty || levels[k - 1].Rows() == 0;
    if (empty) {
      steps.push_back({0, false});
      continue;
    }
    if (const std::optional<Tally> tally = Counter(plan, levels, k, false).Run(false)) {
      steps.push_back({tally->rows, tally->rows == UINT64_MAX});
      empty = tally->rows == 0;
    } else {
      steps.push_back({LeastRows(plan, levels, k, paths), true});
    }
  }
  return steps;
}
