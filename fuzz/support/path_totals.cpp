// The session's totals of the speed paths' counts, written at exit.
#include "path_totals.h"

#include <array>
#include <cstdio>
#include <cstdlib>
#include <string>

#include "speed_paths.h"

namespace {

// Sums over every kept run, one entry per speed path, indexed by the path's numeric value; zero at
// start as a namespace-scope object.
std::array<PathCount, kSpeedPathCount> totals;
// Set only by WritePathTotalsAtExit, before WriteTotals is registered, so WriteTotals always reads
// a set name.
std::string totals_file;

void WriteTotals() {
  std::FILE* file = std::fopen(totals_file.c_str(), "w");
  // A file that cannot be opened is skipped without a message, since the process is already
  // exiting.
  if (file == nullptr) return;
  for (std::size_t p = 0; p < kSpeedPathCount; ++p) {
    const std::string_view name = SpeedPathName(static_cast<SpeedPath>(p));
    std::fprintf(file, "%.*s %llu %llu\n", static_cast<int>(name.size()), name.data(),
                 static_cast<unsigned long long>(totals[p].taken),
                 static_cast<unsigned long long>(totals[p].fallback));
  }
  std::fclose(file);
}

}  // namespace

void StartPathCount() { ResetPathCounts(); }

// Adding is not idempotent: calling this twice without StartPathCount between adds the same run's
// counts twice.
void KeepPathCount() {
  const std::array<PathCount, kSpeedPathCount>& counts = PathCounts();
  for (std::size_t p = 0; p < kSpeedPathCount; ++p) {
    totals[p].taken += counts[p].taken;
    totals[p].fallback += counts[p].fallback;
  }
}

void WritePathTotalsAtExit() {
  const char* file = std::getenv("NATJOIN_FUZZ_PATH_COUNTS");
  // With the variable unset or empty, nothing is registered and the totals are gathered but never
  // written.
  if (file == nullptr || *file == '\0') return;
  totals_file = file;
  std::atexit(WriteTotals);
}
