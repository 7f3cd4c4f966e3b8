// What a signal that ends the run undoes: the progress line and the named
// new file, both, whichever of them came first.
#include "interrupt_cleanup.h"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <pty.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <csignal>
#include <filesystem>
#include <string>

#include "progress.h"
#include "report_file.h"
#include "test_support.h"

namespace {

// All that can be read from fd, up to its end or an error (a terminal
// whose other side has closed).
std::string ReadAll(int fd) {
  std::string text;
  char buffer[4096];
  for (ssize_t got; (got = ::read(fd, buffer, sizeof buffer)) > 0;)
    text.append(buffer, static_cast<std::size_t>(got));
  return text;
}

// The line that a terminal shows after text, which holds no line end, with
// '|' where the cursor stands.
std::string Screen(const std::string& text) {
  std::string line;
  std::size_t column = 0;
  for (char c : text) {
    if (c == '\r') {
      column = 0;
      continue;
    }
    if (column == line.size()) line += ' ';
    line[column++] = c;
  }
  return line.insert(column, 1, '|');
}

using InterruptCleanupTest = FolderTest;

// Each case in a child process with standard error on a terminal: it shows
// a progress line and makes a named new file, in either order, and is then
// ended by the signal. The terminal must show a blank line with the cursor
// at its start, the folder must be empty, and the child ended by that
// signal.
TEST_F(InterruptCleanupTest, ASignalErasesTheLineAndRemovesTheNewFileWhicheverCameFirst) {
  for (int signal : {SIGINT, SIGTERM}) {
    for (bool line_first : {true, false}) {
      SCOPED_TRACE(std::string(line_first ? "line first" : "new file first") + ", signal " +
                   std::to_string(signal));
      int terminal = -1, terminal_side = -1;
      ASSERT_EQ(0, ::openpty(&terminal, &terminal_side, nullptr, nullptr, nullptr));
      const pid_t child = ::fork();
      ASSERT_NE(-1, child);
      if (child == 0) {
        const rlimit no_core = {0, 0};
        ::setrlimit(RLIMIT_CORE, &no_core);
        ::dup2(terminal_side, STDERR_FILENO);
        const FileDescriptor folder(::open(folder_.c_str(), O_PATH | O_DIRECTORY | O_CLOEXEC));
        // Begun two seconds ago, so that a line is due at once.
        Progress progress(Progress::Clock::now() - std::chrono::seconds(2), folder.get(), 100);
        NewFile file;
        const auto make_file = [&] {
          if (file.Make(folder.get(), 0644, NewFile::Naming::kNamed) != 0) ::_exit(100);
        };
        if (!line_first) make_file();
        progress.Update(42);
        if (line_first) make_file();
        ::raise(signal);
        ::_exit(101);
      }
      ::close(terminal_side);
      int status = 0;
      ASSERT_EQ(child, ::waitpid(child, &status, 0));
      const std::string shown = ReadAll(terminal);
      ::close(terminal);
      EXPECT_TRUE(WIFSIGNALED(status) && WTERMSIG(status) == signal) << "status " << status;
      EXPECT_NE(std::string::npos, shown.find("natjoin: 42% (42 of 100 rows)")) << shown;
      EXPECT_EQ("|" + std::string(29, ' '), Screen(shown)) << shown;
      EXPECT_TRUE(std::filesystem::is_empty(folder_));
    }
  }
}

}  // namespace
