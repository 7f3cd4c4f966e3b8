// The progress line on standard error.
#include "progress.h"

#include <unistd.h>

#include <atomic>
#include <csignal>
#include <cstring>
#include <iterator>

namespace {

constexpr std::chrono::seconds kFirstLine{1};
constexpr std::chrono::milliseconds kBetweenLines{250};

// The signals whose default action ends the run (SIGXFSZ aside, which the
// report's writing ignores): the line is erased before they take effect.
constexpr int kSignals[] = {SIGHUP,  SIGINT,  SIGQUIT, SIGPIPE, SIGALRM,  SIGTERM,
                            SIGUSR1, SIGUSR2, SIGXCPU, SIGVTALRM, SIGPROF};
// What each of them did before, restored when one arrives.
struct sigaction before_erasing[std::size(kSignals)];

// The line's length on the terminal, and spaces to cover it with, for the
// handler, which reads nothing else. Lines are far shorter than that.
std::atomic<std::size_t> shown_length{0};
static_assert(std::atomic<std::size_t>::is_always_lock_free);
char spaces[128];

// Writes all of size bytes at next to standard error; a terminal that takes
// no more is not worth failing the run for. Safe in a signal handler.
void Show(const char* next, std::size_t size) {
  while (size > 0) {
    const ssize_t written = ::write(STDERR_FILENO, next, size);
    if (written <= 0) return;
    next += written;
    size -= static_cast<std::size_t>(written);
  }
}

void Show(const std::string& text) { Show(text.data(), text.size()); }

extern "C" void EraseAndPassOn(int signal) {
  const std::size_t length = shown_length.load();
  if (length > 0) {
    Show("\r", 1);
    Show(spaces, length < sizeof spaces ? length : sizeof spaces);
    Show("\r", 1);
  }
  // The signal is held while this runs: raised again, it reaches what was
  // there before (the default action, or the report's own handler) as soon
  // as this returns.
  for (std::size_t i = 0; i < std::size(kSignals); ++i)
    if (kSignals[i] == signal) ::sigaction(signal, &before_erasing[i], nullptr);
  ::raise(signal);
}

// Installs EraseAndPassOn for every signal in kSignals, once per process; a
// signal that the run was started with ignored stays ignored.
void EraseOnSignals() {
  static bool installed = false;
  if (installed) return;
  installed = true;
  std::memset(spaces, ' ', sizeof spaces);
  for (std::size_t i = 0; i < std::size(kSignals); ++i) {
    if (::sigaction(kSignals[i], nullptr, &before_erasing[i]) != 0 ||
        before_erasing[i].sa_handler == SIG_IGN)
      continue;
    struct sigaction action = {};
    action.sa_handler = EraseAndPassOn;
    sigemptyset(&action.sa_mask);
    ::sigaction(kSignals[i], &action, nullptr);
  }
}

// n with a comma between each group of three digits: 4,200,000.
std::string Grouped(std::uint64_t n) {
  std::string digits = std::to_string(n);
  for (std::size_t at = digits.size(); at > 3; at -= 3) digits.insert(at - 3, 1, ',');
  return digits;
}

}  // namespace

std::string ProgressLine(std::uint64_t rows, std::optional<std::uint64_t> total) {
  if (!total || *total == UINT64_MAX || rows > *total)
    return "natjoin: " + Grouped(rows) + " rows";
  // Rounded down, so that 100% means done; a double holds the ratio of
  // counts too large to multiply by 100 in 64 bits.
  const unsigned percent =
      *total == 0 ? 100
                  : static_cast<unsigned>(100.0 * static_cast<double>(rows) /
                                          static_cast<double>(*total));
  return "natjoin: " + std::to_string(rows < *total && percent == 100 ? 99 : percent) +
         "% (" + Grouped(rows) + " of " + Grouped(*total) + " rows)";
}

Progress::Progress(Clock::time_point start, int report_fd,
                   std::optional<std::uint64_t> total)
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
  EraseOnSignals();
  shown_ = line.size();
  shown_length = shown_;
  Show("\r" + line);
}

void Progress::Clear() {
  if (shown_ == 0) return;
  std::string blank(shown_ + 2, ' ');
  blank.front() = blank.back() = '\r';
  shown_length = 0;
  Show(blank);
  shown_ = 0;
}
