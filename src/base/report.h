// The report's output: bytes gathered in one large buffer and handed on in
// big blocks, either to an open file descriptor or to a string in memory.
// Any failure to write or close the file becomes an Error; nothing is lost
// silently.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

#include "file_descriptor.h"
#include "speed_paths.h"

class Report {
 public:
  // The largest room that reserve may be asked for.
  static constexpr std::size_t kReserveMax = 1 << 16;
  // The most bytes gathered before they are handed on. The buffer is used
  // from a window of kReserveMax up, which doubles with every hand-over: a
  // small report touches little memory, a large one goes out in large
  // blocks.
  static constexpr std::size_t kBufferSize = 1 << 19;
  // The buffer of a report known to be shorter than kLargeReport: half as
  // large, so that it shares its memory with the rest of a small run.
  static constexpr std::size_t kSmallBufferSize = kBufferSize / 2;
  static constexpr std::uint64_t kLargeReport = std::uint64_t{8} << 20;

  // Writes to the open file descriptor fd, which close() closes; name is
  // the report's in error messages; expected, the report's size where it is
  // known; paths, the speed paths that the report's writers take.
  Report(FileDescriptor fd, std::string name, std::uint64_t expected = UINT64_MAX,
         SpeedPaths paths = SpeedPaths::Default());
  // Appends everything written to *memory, which must outlive the Report.
  explicit Report(std::string* memory, SpeedPaths paths = SpeedPaths::Default());
  Report(const Report&) = delete;
  Report& operator=(const Report&) = delete;
  // Does not flush: only close() reports whether the bytes arrived.
  ~Report();

  // Returns room for at least n bytes at the end of the buffer; fill a
  // prefix of it and pass its end to commit. REQUIRES: n <= kReserveMax.
  char* reserve(std::size_t n) {
    if (static_cast<std::size_t>(limit_ - next_) < n) Drain();
    return next_;
  }
  void commit(char* end) { next_ = end; }

  // Appends bytes. A run as long as the buffer or longer is handed on from
  // where it lies, after what is buffered, rather than copied, unless the
  // report's paths leave kDirectWrite out.
  void put(std::string_view bytes);
  void put(char byte) {
    *reserve(1) = byte;
    ++next_;
  }

  // The speed paths that what writes into the report takes.
  const SpeedPaths& paths() const { return paths_; }

  // Hands on what is buffered and closes the file descriptor, if any.
  // Throws Error when a write or the close failed.
  void close();

 private:
  void Drain();
  // Hands bytes on to the file or the string. Throws Error when a write fails.
  void Deliver(std::string_view bytes);
  void Fail(int error_number) const;

  FileDescriptor fd_;
  std::string name_;
  SpeedPaths paths_;
  std::string* memory_ = nullptr;
  std::size_t size_;  // of the buffer
  char* buffer_;
  char* next_;
  char* limit_;
};
