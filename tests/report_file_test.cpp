// The report's target refused when it is known not to fit its file system.
#include "report_file.h"

#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>

#include <gtest/gtest.h>

#include "error.h"

namespace {

namespace fs = std::filesystem;

std::string Contents(const fs::path& path) {
  std::ifstream in(path, std::ios::binary);
  return std::string(std::istreambuf_iterator<char>(in), {});
}

class ReportFileTest : public testing::Test {
 protected:
  void SetUp() override {
    // mkdtemp rewrites the XXXXXX in place, which is why it gets the string's writable data(). If
    // it fails, the ASSERT stops the test before the body runs.
    std::string folder = (fs::temp_directory_path() / "natjoin-XXXXXX").string();
    ASSERT_NE(nullptr, ::mkdtemp(folder.data()));
    folder_ = folder;
  }
  // Removing the folder and everything in it after each test gives every test a fresh, empty
  // folder of its own.
  void TearDown() override { fs::remove_all(folder_); }

  // The message of the Error that choosing the target throws; empty when
  // none.
  static std::string Refusal(const std::string& path, std::uint64_t bytes) {
    // Building the ReportFile is enough to run the check. The object is destroyed at the end of
    // the try block.
    try {
      ReportFile file(path, bytes);
    } catch (const Error& error) {
      return error.message;
    }
    return "";
  }

  fs::path folder_;
};

TEST_F(ReportFileTest, RefusesARegularReportThatCannotFit) {
  const std::string report = (folder_ / "report").string();
  // Only the prefix is compared, because the rest of the message gives the file system's available
  // space, which differs from machine to machine.
  const std::string prefix = "cannot write report file '" + report +
                             "': it needs at least 18446744073709551615 bytes"
                             " and its file system has ";
  EXPECT_EQ(prefix, Refusal(report, UINT64_MAX).substr(0, prefix.size()));
  // A refused target leaves no file behind.
  EXPECT_TRUE(fs::is_empty(folder_));

  std::ofstream(report) << "an earlier report\n";
  // An existing report is refused the same way and keeps its contents; the folder still holds just
  // that one file.
  EXPECT_EQ(prefix, Refusal(report, UINT64_MAX).substr(0, prefix.size()));
  EXPECT_EQ("an earlier report\n", Contents(report));
  EXPECT_EQ(1, std::distance(fs::directory_iterator(folder_), {}));

  // 1000 bytes fits, so nothing is thrown, and merely choosing the target does not touch the
  // existing report.
  EXPECT_EQ("", Refusal(report, 1000));
  EXPECT_EQ("an earlier report\n", Contents(report));
}

// Standard output ("-") and pipes: in tests/program.
TEST_F(ReportFileTest, NeverRefusesADevice) {
  // /dev/null is not refused even for UINT64_MAX bytes.
  EXPECT_EQ("", Refusal("/dev/null", UINT64_MAX));
}

}  // namespace
