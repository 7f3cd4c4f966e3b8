// The speed paths of natjoin and the switch that chooses, for each, between
// it and its plain twin. Every speed path gives the very bytes its twin
// gives; it is only faster. A run takes them all by default, or all the
// twins in a build configured with NATJOIN_PLAIN; a test or the fuzzer can
// switch any one off, so that a fault can be found by switching them off one
// at a time.
//
// A build with NATJOIN_PATH_COUNTS defined also counts, for each path, how
// often it was taken and how often its twin or fallback was, so that a
// fuzzer can show a path that its inputs never reach. Without it the counts
// cost nothing.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <string_view>

enum class SpeedPath : std::uint8_t {
  // The reader.
  kIntWords,        // ints as written found and checked by word arithmetic
  kLinesAsWritten,  // runs of data lines as written read straight into cells
  kAllIntLoop,      // tables of ints only read in a loop of their own
  // The writer.
  kEightDigits,     // ints written eight digits at a time
  kTextsAsWritten,  // texts copied from the input lines that hold them as written
  kPaddedMoves,     // recurring pieces of result lines moved 16 bytes at a time
  kDirectWrite,     // long runs handed to the file from where they lie
  // The join.
  kDirectIndex,    // dense int keys indexed by their offset, without a hash
  kBatchedProbes,  // probes taken in batches, their slots and rows prefetched
  kCountByWalk,    // the result counted by one walk that keeps its leaves
  kReplay,         // the kept leaves replayed in place of a second walk
  // The join's levels.
  kLiveRows,      // a partial row holds only the rows that a later level or the result reads
  kKeySet,        // a filter level of unique dense int keys tested in a bitmap
  kRangeFilter,   // a filter level whose keys fill their range tested by a range check
  kOneRowChains,  // a level whose every chain is one row expanded without following chains
  // The result's writer.
  kRunsAsWritten,  // runs of a result line's fields copied whole from their input line
  kCsvLines,       // the CSV's lines made by the result's line writer
  // The reader's fields and lines.
  kLineEndMasks,       // a block's lines counted by their LFs, 64 bytes at a time
  kFieldsAcrossLines,  // the fields of a run of lines read as one sequence
};
inline constexpr std::size_t kSpeedPathCount = 19;

// The name of a path, as tests and the fuzzer's counts print it.
std::string_view SpeedPathName(SpeedPath path);

// Which speed paths a run takes. A value: each phase of a run is handed the
// one the run was started with.
class SpeedPaths {
 public:
  // Every speed path.
  static constexpr SpeedPaths All() { return SpeedPaths(true); }
  // Every plain twin.
  static constexpr SpeedPaths Plain() { return SpeedPaths(false); }
  // All(), or Plain() in a build configured with NATJOIN_PLAIN.
  static constexpr SpeedPaths Default() {
#ifdef NATJOIN_PLAIN
    return Plain();
#else
    return All();
#endif
  }

  constexpr bool On(SpeedPath path) const { return on_[Index(path)]; }
  // This choice with path switched on or off.
  constexpr SpeedPaths With(SpeedPath path, bool on) const {
    SpeedPaths changed = *this;
    changed.on_[Index(path)] = on;
    return changed;
  }
  friend constexpr bool operator==(const SpeedPaths&, const SpeedPaths&) = default;

 private:
  constexpr explicit SpeedPaths(bool on) { on_.fill(on); }
  static constexpr std::size_t Index(SpeedPath path) { return static_cast<std::size_t>(path); }
  std::array<bool, kSpeedPathCount> on_{};
};

// How often each path was taken, and how often its twin or fallback was
// taken in its place, since the start or the last ResetPathCounts. All
// zero unless the build defines NATJOIN_PATH_COUNTS.
struct PathCount {
  std::uint64_t taken = 0;
  std::uint64_t fallback = 0;
};
const std::array<PathCount, kSpeedPathCount>& PathCounts();
void ResetPathCounts();

#ifdef NATJOIN_PATH_COUNTS
void CountPath(SpeedPath path, bool taken);
#else
// Counts nothing: the release build pays nothing for the counts.
inline void CountPath(SpeedPath, bool) {}
#endif
