// The choice of a level's index.
#include "level_index.h"

// Tries the choices in order: a key set, then a direct index, then an int hash index, and a hash
// index for any other keys.
LevelIndex::LevelIndex(const JoinPlan& plan, std::size_t level, SpeedPaths paths)
    : rows_(static_cast<std::uint32_t>(plan.TableAt(level).RowCount())),
      keyed_(!plan.KeysOf(level).empty()) {
  // An unkeyed or empty level keeps no index; FindBatch answers it from rows_ and keyed_ alone.
  if (!keyed_ || rows_ == 0) return;
  const std::vector<Key>& keys = plan.KeysOf(level);
  if (keys.size() == 1 && !keys[0].text && keys[0].left.table >= 0) {
    // RowsReadLater looks at later levels' keys, which only a finished plan holds.
    if (plan.Finished() && !plan.RowsReadLater(level)) {
      std::optional<KeySet> set;
      if (paths.On(SpeedPath::kKeySet))
        set = KeySet::Of(plan, level, paths.On(SpeedPath::kRangeFilter));
      // Counted even when the path is off, as not taken.
      CountPath(SpeedPath::kKeySet, set.has_value());
      if (set) {
        CountPath(SpeedPath::kRangeFilter, set->Filled());
        index_ = std::move(*set);
        return;
      }
    }
    const std::optional<std::uint32_t> base = DirectIndex::DenseBase(plan, level);
    const bool direct = base && paths.On(SpeedPath::kDirectIndex);
    CountPath(SpeedPath::kDirectIndex, direct);
    if (direct)
      Take(std::get<DirectIndex>(index_ = DirectIndex(plan, level, *base)).Chains());
    else
      Take(std::get<IntHashIndex>(index_ = IntHashIndex(plan, level)).Chains());
    return;
  }
  // Text keys, several keys, or a key from the zero cell.
  Take(std::get<HashIndex>(index_ = HashIndex(plan, level)).Chains());
}

void LevelIndex::Take(const RowChains& chains) {
  slots_ = chains.Slots();
  next_ = chains.Links();
  mask_ = chains.Mask();
}

// rows_ and keyed_ stay, so Rows() still gives the level's size.
void LevelIndex::Release() {
  index_ = std::monostate();
  slots_ = nullptr;
  next_ = nullptr;
}
