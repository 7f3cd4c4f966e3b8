// The one handler of the signals that end the run, and the entries it
// undoes.
#include "interrupt_cleanup.h"

#include <unistd.h>

#include <atomic>
#include <csignal>
#include <cstring>

#include "file_descriptor.h"
#include "system_calls.h"

namespace {

// The signals whose default action ends the process and that a handler can
// catch, the real-time ones aside. SIGXFSZ is not among them: it is ignored.
constexpr int kEndingSignals[] = {
    SIGHUP,    SIGINT,  SIGQUIT, SIGILL,  SIGTRAP, SIGABRT,   SIGBUS,  SIGFPE, SIGUSR1, SIGSEGV,
    SIGUSR2,   SIGPIPE, SIGALRM, SIGTERM, SIGXCPU, SIGVTALRM, SIGPROF, SIGIO,  SIGSYS,
#ifdef SIGSTKFLT
    SIGSTKFLT,
#endif
#ifdef SIGPWR
    SIGPWR,
#endif
};

// The entries, which the handler reads and nothing else. A file's folder
// is set before its name, and the name cleared first, so that a handler
// that sees a name sees its folder.
std::atomic<std::size_t> line_length{0};
std::atomic<int> file_folder{-1};
std::atomic<const char*> file_name{nullptr};
static_assert(std::atomic<std::size_t>::is_always_lock_free);
static_assert(std::atomic<int>::is_always_lock_free);
static_assert(std::atomic<const char*>::is_always_lock_free);

// A carriage return and spaces to cover the line with: progress lines are
// far shorter than that.
char blank_line[129];

void EraseLine() {
  const std::size_t length = line_length.load();
  if (length == 0) return;
  const std::size_t spaces = length < sizeof blank_line - 1 ? length : sizeof blank_line - 1;
  // A terminal that takes no more is not worth failing over.
  WriteAll(STDERR_FILENO, blank_line, spaces + 1);
  WriteAll(STDERR_FILENO, "\r", 1);
}

void RemoveFile() {
  if (const char* name = file_name.load()) RemoveName(file_folder.load(), name);
}

extern "C" void UndoAndRaise(int signal) {
  EraseLine();
  RemoveFile();
  // The handler was reset to the default on entry (SA_RESETHAND), and the
  // signal is held while it runs: once it returns, the signal ends the run
  // with its usual status.
  ::raise(signal);
}

void Catch(int signal) {
  struct sigaction action;
  if (::sigaction(signal, nullptr, &action) != 0 || action.sa_handler == SIG_IGN) return;
  action = {};
  action.sa_handler = UndoAndRaise;
  action.sa_flags = SA_RESETHAND;
  sigemptyset(&action.sa_mask);
  ::sigaction(signal, &action, nullptr);
}

void CatchEndingSignals() {
  static bool caught = false;
  if (caught) return;
  caught = true;
  std::memset(blank_line, ' ', sizeof blank_line);
  blank_line[0] = '\r';
  for (int signal : kEndingSignals) Catch(signal);
  for (int signal = SIGRTMIN; signal <= SIGRTMAX; ++signal) Catch(signal);
}

}  // namespace

int RemoveName(int folder, const char* name) {
  int error_number = 0;
  for (int attempt = 0; attempt < 2; ++attempt) {
    if (sys::Retried([&] { return sys::unlinkat(folder, name, 0); }) == 0) return 0;
    error_number = errno;
  }
  return error_number;
}

void UndoLineOnSignal(std::size_t length) {
  if (length != 0) CatchEndingSignals();
  line_length = length;
}

void UndoFileOnSignal(int folder, const char* name) {
  if (name != nullptr) CatchEndingSignals();
  file_name = nullptr;
  file_folder = folder;
  file_name = name;
}
