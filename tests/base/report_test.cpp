// The report's buffered output: bytes arrive whole and in order, whether
// they are copied through the buffer or handed on from where they lie, and
// a write that fails is an error.
#include "report.h"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <unistd.h>

#include <cerrno>
#include <cstdint>
#include <string>

#include "error.h"

namespace {

// Small pieces, a run longer than the buffer, then small pieces again.
std::string Pieces(Report& report) {
  std::string expected;
  auto put = [&](const std::string& bytes) {
    report.put(bytes);
    expected += bytes;
  };
  put("head,");
  report.put('\n');
  expected += '\n';
  put(std::string(Report::kBufferSize + 13, 'x'));
  put("mid");
  put(std::string(Report::kSmallBufferSize - 1, 'y'));
  put("!");
  put(std::string(Report::kBufferSize - 1, 'y'));
  put(std::string(3 * Report::kBufferSize, 'z'));
  put("tail\n");
  return expected;
}

// Long runs handed on from where they lie, or copied through the buffer.
const SpeedPaths kChoices[] = {SpeedPaths::All(),
                               SpeedPaths::All().With(SpeedPath::kDirectWrite, false)};

TEST(ReportTest, KeepsTheOrderOfEveryPieceInMemory) {
  for (const SpeedPaths& paths : kChoices) {
    SCOPED_TRACE(paths.On(SpeedPath::kDirectWrite) ? "direct" : "copied");
    std::string out;
    Report report(&out, paths);
    const std::string expected = Pieces(report);
    report.close();
    EXPECT_TRUE(out == expected);
  }
}

TEST(ReportTest, KeepsTheOrderOfEveryPieceInAFile) {
  // A small report's buffer, and a large or unknown one's.
  for (const SpeedPaths& paths : kChoices)
    for (std::uint64_t expected_size : {std::uint64_t{1000}, UINT64_MAX}) {
      SCOPED_TRACE(expected_size);
      SCOPED_TRACE(paths.On(SpeedPath::kDirectWrite) ? "direct" : "copied");
      char path[] = "/tmp/natjoin_report_test_XXXXXX";
      const int fd = mkstemp(path);
      ASSERT_GE(fd, 0);
      std::string expected;
      {
        Report report(FileDescriptor(dup(fd)), path, expected_size, paths);
        expected = Pieces(report);
        report.close();
      }
      std::string got(expected.size() + 1, '\0');
      const ssize_t read = pread(fd, got.data(), got.size(), 0);
      close(fd);
      unlink(path);
      ASSERT_EQ(static_cast<ssize_t>(expected.size()), read);
      got.resize(static_cast<std::size_t>(read));
      EXPECT_TRUE(got == expected);
    }
}

TEST(ReportTest, AFailedWriteIsAnError) {
  const int fd = open("/dev/full", O_WRONLY | O_CLOEXEC);
  if (fd < 0) GTEST_SKIP() << "no /dev/full";
  for (const SpeedPaths& paths : kChoices)
    for (std::size_t size : {std::size_t{10}, Report::kBufferSize}) {
      SCOPED_TRACE(size);
      Report report(FileDescriptor(dup(fd)), "full.txt", UINT64_MAX, paths);
      try {
        report.put(std::string(size, 'a'));
        report.close();
        ADD_FAILURE() << "no error";
      } catch (const Error& error) {
        EXPECT_EQ(ErrorKind::kReport, error.kind);
        EXPECT_EQ("cannot write report file 'full.txt': No space left on device", error.message);
      }
    }
  close(fd);
}

}  // namespace
