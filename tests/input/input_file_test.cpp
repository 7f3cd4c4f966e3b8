// Reading the input whole: from a file whose size is known ahead, and from
// a pipe, whose bytes arrive in pieces and outgrow the first room.
#include "input_file.h"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>
#include <string_view>
#include <thread>

#include "test_support.h"

namespace {

namespace fs = std::filesystem;

// Bytes that show where a piece went missing or came twice.
std::string Numbered(std::size_t bytes) {
  std::string text;
  for (std::size_t n = 0; text.size() < bytes; ++n) text += std::to_string(n) + ',';
  text.resize(bytes);
  return text;
}

// The bytes and the zeros that follow them, as a scan may read them.
void ExpectBytes(const std::string& expected, const Bytes& bytes) {
  EXPECT_EQ(expected, std::string_view(bytes));
  EXPECT_EQ(std::string(Bytes::kPadding, '\0'),
            std::string_view(bytes.data() + bytes.size(), Bytes::kPadding));
}

class InputFileTest : public FolderTest {};

TEST_F(InputFileTest, ReadsAFileWhole) {
  for (std::size_t size :
       {std::size_t{0}, std::size_t{1}, std::size_t{65536}, std::size_t{200003}}) {
    SCOPED_TRACE(size);
    const std::string text = Numbered(size);
    const fs::path path = folder_ / "in.txt";
    std::ofstream(path, std::ios::binary) << text;
    ExpectBytes(text, ReadInputFile(path.string()));
  }
}

TEST_F(InputFileTest, ReadsAPipeToItsEnd) {
  const std::string text = Numbered(300007);  // several times the first room
  const fs::path path = folder_ / "fifo";
  ASSERT_EQ(0, ::mkfifo(path.c_str(), 0600));
  std::thread writer([&] {
    std::ofstream out(path, std::ios::binary);
    // In pieces of odd sizes, so that reads end anywhere.
    for (std::size_t at = 0; at < text.size(); at += 4099)
      out.write(text.data() + at,
                static_cast<std::streamsize>(std::min<std::size_t>(4099, text.size() - at)))
          .flush();
  });
  const Bytes bytes = ReadInputFile(path.string());
  writer.join();
  ExpectBytes(text, bytes);
}

}  // namespace
