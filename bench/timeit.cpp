// Runs one command once and prints its wall seconds and peak resident set
// size in KiB on standard output: "SECONDS KIB".
//
// Usage: timeit [--cwd DIR] [--stdout FILE] [--timeout SECONDS]
//               [--max-memory MIB] -- COMMAND [ARG...]
//
// The command is started directly with posix_spawnp, and its peak memory
// is the ru_maxrss of its own resource usage (wait4). The clock runs from
// just before the spawn to the return of wait4, and nothing else runs in
// between.
//
// This is a small static program rather than a script because of how
// Linux counts ru_maxrss: at exec the new program's peak starts from the
// resident size of the process image it replaces, which for a child of an
// interpreter is the interpreter's own (about 8 MiB for Python). A child of
// this program starts from well under 1 MiB; a run of /bin/true shows what
// remains (bench/run prints it as the floor).
//
// --cwd runs the command in DIR (FILE and relative command paths are taken
// from there); --stdout sends its standard output to FILE, created or
// emptied, as a shell's "> FILE" would; --timeout kills it after SECONDS;
// --max-memory limits its address space (RLIMIT_AS) to MIB mebibytes.
// The figures are printed whenever the command ran; the exit status is 0
// when it exited with status 0 and 1 otherwise, with the reason on
// standard error.
#include <fcntl.h>
#include <spawn.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <ctime>

extern char** environ;

namespace {

void OnAlarm(int) {}

[[noreturn]] void Usage() {
  std::fputs(
      "usage: timeit [--cwd DIR] [--stdout FILE] [--timeout SECONDS] "
      "[--max-memory MIB] -- COMMAND [ARG...]\n",
      stderr);
  std::exit(2);
}

double Now() {
  timespec t;
  clock_gettime(CLOCK_MONOTONIC, &t);
  return static_cast<double>(t.tv_sec) + static_cast<double>(t.tv_nsec) * 1e-9;
}

// Waits for the child; after `timeout` seconds (0: never) kills it and
// says so through `timed_out`.
int Wait(pid_t pid, unsigned timeout, rusage& usage, bool& timed_out) {
  if (timeout > 0) {
    struct sigaction action {};
    action.sa_handler = OnAlarm;  // no SA_RESTART: the alarm ends wait4
    sigaction(SIGALRM, &action, nullptr);
    alarm(timeout);
  }
  int status = 0;
  while (wait4(pid, &status, 0, &usage) < 0) {
    if (errno != EINTR) {
      std::perror("timeit: wait4");
      std::exit(2);
    }
    timed_out = true;
    kill(pid, SIGKILL);
  }
  alarm(0);
  return status;
}

}  // namespace

int main(int argc, char** argv) {
  const char* cwd = nullptr;
  const char* out = nullptr;
  unsigned timeout = 0;
  unsigned long max_mib = 0;
  int i = 1;
  for (; i + 1 < argc && std::strcmp(argv[i], "--") != 0; i += 2) {
    if (std::strcmp(argv[i], "--cwd") == 0)
      cwd = argv[i + 1];
    else if (std::strcmp(argv[i], "--stdout") == 0)
      out = argv[i + 1];
    else if (std::strcmp(argv[i], "--timeout") == 0)
      timeout = std::strtoul(argv[i + 1], nullptr, 10);
    else if (std::strcmp(argv[i], "--max-memory") == 0)
      max_mib = std::strtoul(argv[i + 1], nullptr, 10);
    else
      Usage();
  }
  if (i >= argc || std::strcmp(argv[i], "--") != 0 || i + 1 >= argc) Usage();
  char** command = argv + i + 1;

  if (cwd != nullptr && chdir(cwd) != 0) {
    std::fprintf(stderr, "timeit: %s: %s\n", cwd, std::strerror(errno));
    return 2;
  }
  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  if (out != nullptr)
    posix_spawn_file_actions_addopen(&actions, 1, out, O_WRONLY | O_CREAT | O_TRUNC, 0666);
  if (max_mib > 0) {
    // Set here and inherited: this program itself needs far less.
    rlim_t bytes = static_cast<rlim_t>(max_mib) << 20;
    rlimit limit{bytes, bytes};
    setrlimit(RLIMIT_AS, &limit);
  }

  double start = Now();
  pid_t pid;
  int error = posix_spawnp(&pid, command[0], &actions, nullptr, command, environ);
  if (error != 0) {
    std::fprintf(stderr, "timeit: %s: %s\n", command[0], std::strerror(error));
    return 2;
  }
  rusage usage{};
  bool timed_out = false;
  int status = Wait(pid, timeout, usage, timed_out);
  double seconds = Now() - start;

  std::printf("%.6f %ld\n", seconds, usage.ru_maxrss);
  if (timed_out) {
    std::fprintf(stderr, "timeit: %s killed after %u s\n", command[0], timeout);
  } else if (WIFSIGNALED(status)) {
    std::fprintf(stderr, "timeit: %s killed by signal %d\n", command[0], WTERMSIG(status));
  } else if (WEXITSTATUS(status) != 0) {
    std::fprintf(stderr, "timeit: %s exited with status %d\n", command[0], WEXITSTATUS(status));
  } else {
    return 0;
  }
  return 1;
}
