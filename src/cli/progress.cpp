// The progress line on standard error.
#include "progress.h"

#include <unistd.h>

#include "file_descriptor.h"
#include "interrupt_cleanup.h"

namespace {

constexpr std::chrono::seconds kFirstLine{1};
constexpr std::chrono::milliseconds kBetweenLines{250};

// Writes text to standard error; a terminal that takes no more is not worth
// failing the run for.
void Show(const std::string& text) { WriteAll(STDERR_FILENO, text.data(), text.size()); }

// n with a comma between each group of three digits: 4,200,000.
std::string Grouped(std::uint64_t n) {
  std::string digits = std::to_string(n);
  for (std::size_t at = digits.size(); at > 3; at -= 3) digits.insert(at - 3, 1, ',');
  return digits;
}

}  // namespace

std::string ProgressLine(std::uint64_t rows, std::optional<std::uint64_t> total) {
  if (!total || *total == UINT64_MAX || rows > *total) return "natjoin: " + Grouped(rows) + " rows";
  // Rounded down, so that 100% means done; a double holds the ratio of
  // counts too large to multiply by 100 in 64 bits.
  const unsigned percent =
      *total == 0
          ? 100
          : static_cast<unsigned>(100.0 * static_cast<double>(rows) / static_cast<double>(*total));
  return "natjoin: " + std::to_string(rows < *total && percent == 100 ? 99 : percent) + "% (" +
         Grouped(rows) + " of " + Grouped(*total) + " rows)";
}

Progress::Progress(Clock::time_point start, int report_fd, std::optional<std::uint64_t> total)
    : enabled_(::isatty(STDERR_FILENO) == 1 && ::isatty(report_fd) != 1),
      total_(total),
      due_(start + kFirstLine) {}

void Progress::Update(std::uint64_t rows) {
  if (!enabled_) return;
  const Clock::time_point now = Clock::now();
  if (now < due_) return;
  due_ = now + kBetweenLines;
  std::string line = ProgressLine(rows, total_);
  if (line.size() < shown_) line.resize(shown_, ' ');
  shown_ = line.size();
  UndoLineOnSignal(shown_);
  Show("\r" + line);
}

void Progress::Clear() {
  if (shown_ == 0) return;
  std::string blank(shown_ + 2, ' ');
  blank.front() = blank.back() = '\r';
  Show(blank);
  UndoLineOnSignal(0);
  shown_ = 0;
}
