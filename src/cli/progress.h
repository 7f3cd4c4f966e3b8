// The progress line: while a long report is written, one line on standard
// error, overwritten in place, says how far the result has got. It appears
// only when standard error is a terminal that the report does not go to,
// once the run has lasted a second, and it is gone again before anything
// else is printed there, and before a signal ends the run.
#pragma once

#include <chrono>
#include <cstdint>
#include <optional>
#include <string>

// The line for `rows` result rows written of total, without a line end:
// "natjoin: 42% (4,200,000 of 10,000,000 rows)", or "natjoin: 4,200,000
// rows" when total is not known.
std::string ProgressLine(std::uint64_t rows, std::optional<std::uint64_t> total);

class Progress {
 public:
  using Clock = std::chrono::steady_clock;

  // For a run that began at start and writes its report to report_fd; total
  // is the number of result rows when known. Shows nothing unless standard
  // error is a terminal and report_fd is no terminal.
  Progress(Clock::time_point start, int report_fd, std::optional<std::uint64_t> total);
  Progress(const Progress&) = delete;
  Progress& operator=(const Progress&) = delete;
  ~Progress() { Clear(); }

  // Whether the line may appear at all.
  bool enabled() const { return enabled_; }
  // Shows that `rows` result rows have been written, when a new line is due:
  // a second into the run, then a few times a second at most. While a line
  // is shown, a signal that ends the run erases it first.
  void Update(std::uint64_t rows);
  // Removes the line from the terminal, if it is shown.
  void Clear();

 private:
  bool enabled_;
  std::optional<std::uint64_t> total_;
  Clock::time_point due_;  // when the next line may be drawn
  std::size_t shown_ = 0;  // the length of the line on the terminal
};
