// The report's target refused when it is known not to fit its file system,
// and the new file: how it takes the report's place, and how a named one
// goes with every signal that ends a run.
#include "report_file.h"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <csignal>
#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "error.h"
#include "test_support.h"

namespace {

namespace fs = std::filesystem;

std::string Contents(const fs::path& path) {
  std::ifstream in(path, std::ios::binary);
  return std::string(std::istreambuf_iterator<char>(in), {});
}

class ReportFileTest : public FolderTest {
 protected:
  // The message of the Error that choosing the target throws, which must
  // be a report error; empty when none.
  static std::string Refusal(const std::string& path, std::uint64_t bytes) {
    try {
      ReportFile file(path, bytes);
    } catch (const Error& error) {
      EXPECT_EQ(ErrorKind::kReport, error.kind);
      return error.message;
    }
    return "";
  }

  // The names in the folder, sorted, separated by spaces.
  std::string Listing() const {
    std::vector<std::string> names;
    for (const auto& entry : fs::directory_iterator(folder_))
      names.push_back(entry.path().filename().string());
    std::sort(names.begin(), names.end());
    std::string listing;
    for (const std::string& name : names) listing += (listing.empty() ? "" : " ") + name;
    return listing;
  }
  FileDescriptor OpenFolder() const {
    return FileDescriptor(::open(folder_.c_str(), O_PATH | O_DIRECTORY | O_CLOEXEC));
  }
};

constexpr NewFile::Naming kNamings[] = {NewFile::Naming::kUnnamedWherePossible,
                                        NewFile::Naming::kNamed};

TEST_F(ReportFileTest, NewFileTakesTheReportsPlaceAndNothingElse) {
  std::ofstream(folder_ / "report") << "an earlier report\n";
  fs::create_directory(folder_ / "folder");
  std::ofstream in_it(folder_ / "folder" / "in it");
  FileDescriptor folder = OpenFolder();
  for (NewFile::Naming naming : kNamings) {
    // A rename that fails leaves the file without a name, still open.
    NewFile failing;
    ASSERT_EQ(0, failing.Make(folder.get(), 0644, naming));
    EXPECT_NE(0, failing.Replace("folder"));
    EXPECT_TRUE(failing.exists());
    EXPECT_EQ("folder report", Listing());

    NewFile file;
    ASSERT_EQ(0, file.Make(folder.get(), 0644, naming));
    ASSERT_EQ(4, ::write(file.get(), "new\n", 4));
    EXPECT_EQ(0, file.Replace("report"));
    file.Remove();
    EXPECT_EQ("folder report", Listing());
    EXPECT_EQ("new\n", Contents(folder_ / "report"));
  }
}

// Each in a child process, which the signal ends: the named file is gone
// and the child ended by that signal.
TEST_F(ReportFileTest, NamedNewFileGoesWithEverySignalThatEndsTheRun) {
  std::vector<int> signals = {SIGHUP,  SIGINT,  SIGQUIT,   SIGILL,   SIGTRAP,      SIGABRT,
                              SIGBUS,  SIGFPE,  SIGUSR1,   SIGSEGV,  SIGUSR2,      SIGPIPE,
                              SIGALRM, SIGTERM, SIGSTKFLT, SIGXCPU,  SIGVTALRM,    SIGPROF,
                              SIGIO,   SIGPWR,  SIGSYS,    SIGRTMIN, SIGRTMIN + 5, SIGRTMAX};
  for (int signal : signals) {
    const pid_t child = ::fork();
    ASSERT_NE(-1, child);
    if (child == 0) {
      const rlimit no_core = {0, 0};
      ::setrlimit(RLIMIT_CORE, &no_core);
      FileDescriptor folder = OpenFolder();
      NewFile file;
      if (file.Make(folder.get(), 0644, NewFile::Naming::kNamed) != 0 || fs::is_empty(folder_))
        ::_exit(100);
      ::raise(signal);
      ::_exit(101);
    }
    int status = 0;
    ASSERT_EQ(child, ::waitpid(child, &status, 0));
    EXPECT_TRUE(WIFSIGNALED(status) && WTERMSIG(status) == signal)
        << "signal " << signal << ": status " << status;
    EXPECT_EQ("", Listing()) << "signal " << signal;
  }
}

TEST_F(ReportFileTest, RefusesARegularReportThatCannotFit) {
  const std::string report = (folder_ / "report").string();
  const std::string prefix =
      "cannot write report file '" + report + "': it needs at least 16 EiB; the file system has ";
  EXPECT_EQ(prefix, Refusal(report, UINT64_MAX).substr(0, prefix.size()));
  EXPECT_TRUE(fs::is_empty(folder_));

  std::ofstream(report) << "an earlier report\n";
  EXPECT_EQ(prefix, Refusal(report, UINT64_MAX).substr(0, prefix.size()));
  EXPECT_EQ("an earlier report\n", Contents(report));
  EXPECT_EQ(1, std::distance(fs::directory_iterator(folder_), {}));

  EXPECT_EQ("", Refusal(report, 1000));
  EXPECT_EQ("an earlier report\n", Contents(report));
}

TEST_F(ReportFileTest, RefusalNamesTheRowsAndTheCause) {
  ReportNeeds needs(UINT64_MAX - 1);
  needs.rows = 1000000000000;
  needs.cause = [] { return std::string("tables 'A' and 'B' share no column"); };
  std::string message;
  try {
    ReportFile file((folder_ / "report").string(), needs);
  } catch (const Error& error) {
    message = error.message;
  }
  EXPECT_NE(std::string::npos,
            message.find(": it needs 1,000,000,000,000 rows, 16 EiB; the file system has "));
  EXPECT_EQ("; tables 'A' and 'B' share no column",
            message.substr(message.find(" available") + 10));
}

// Standard output ("-") and pipes: in tests/program.
TEST_F(ReportFileTest, NeverRefusesADevice) { EXPECT_EQ("", Refusal("/dev/null", UINT64_MAX)); }

}  // namespace
