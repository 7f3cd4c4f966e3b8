// The names of the speed paths and their counts.
#include "speed_paths.h"

namespace {

// One count pair per path, indexed by the path's enum value; only CountPath adds to it, so without
// NATJOIN_PATH_COUNTS it stays all zero until read.
std::array<PathCount, kSpeedPathCount> counts;

}  // namespace

std::string_view SpeedPathName(SpeedPath path) {
  // One name per path, in the enum's order, since a path's value is cast straight to an index into
  // this array.
  static constexpr std::array<std::string_view, kSpeedPathCount> kNames = {
      "int-words",
      "lines-as-written",
      "all-int-loop",
      "eight-digits",
      "texts-as-written",
      "padded-moves",
      "direct-write",
      "direct-index",
      "batched-probes",
      "count-by-walk",
      "replay",
      "live-rows",
      "key-set",
      "range-filter",
      "one-row-chains",
      "runs-as-written",
      "csv-lines",
      "line-end-masks",
      "fields-across-lines",
  };
  return kNames[static_cast<std::size_t>(path)];
}

const std::array<PathCount, kSpeedPathCount>& PathCounts() { return counts; }

void ResetPathCounts() { counts = {}; }

#ifdef NATJOIN_PATH_COUNTS
void CountPath(SpeedPath path, bool taken) {
  // A taken path adds to taken, and its twin or fallback adds to fallback.
  PathCount& count = counts[static_cast<std::size_t>(path)];
  (taken ? count.taken : count.fallback) += 1;
}
#endif
