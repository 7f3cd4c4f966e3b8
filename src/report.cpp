// The report's buffered output.
#include "report.h"

#include <cerrno>
#include <cstring>
#include <unistd.h>

#include "error.h"
#include "memory.h"

// The first window is kReserveMax bytes of the buffer; each Drain doubles it until it reaches
// kBufferSize.
Report::Report(int fd, std::string path)
    : fd_(fd), path_(std::move(path)),
      buffer_(static_cast<char*>(AllocateBlock(kBufferSize))),
      next_(buffer_), limit_(buffer_ + kReserveMax) {}

Report::Report(std::string* memory)
    : memory_(memory),
      buffer_(static_cast<char*>(AllocateBlock(kBufferSize))),
      next_(buffer_), limit_(buffer_ + kReserveMax) {}

// Closes a descriptor that close() did not take, ignoring any failure.
Report::~Report() {
  if (fd_ >= 0) ::close(fd_);
  FreeBlock(buffer_, kBufferSize);
}

void Report::Fail(int error_number) const {
  throw Error{"cannot write report file '" + path_ +
              "': " + std::strerror(error_number)};
}

// Retries on EINTR and carries on after short writes; any other failure stores errno and stops, so
// error_number must start at 0.
static void WriteAll(int fd, const char* bytes, std::size_t size,
                     int* error_number) {
  while (size > 0) {
    ssize_t written = ::write(fd, bytes, size);
    if (written < 0) {
      if (errno == EINTR) continue;
      *error_number = errno;
      return;
    }
    bytes += written;
    size -= static_cast<std::size_t>(written);
  }
}

// The buffer is reset before its bytes are handed on, so a failed write drops them instead of
// keeping them for a retry.
void Report::Drain() {
  const char* start = buffer_;
  std::size_t size = static_cast<std::size_t>(next_ - start);
  std::size_t window = static_cast<std::size_t>(limit_ - start);
  next_ = buffer_;
  limit_ = next_ + (window < kBufferSize ? 2 * window : kBufferSize);
  if (memory_ != nullptr) {
    memory_->append(start, size);
    return;
  }
  int error_number = 0;
  WriteAll(fd_, start, size, &error_number);
  if (error_number != 0) Fail(error_number);
}

// A larger piece fills each window, drains it and continues, keeping byte order within the fixed
// buffer.
void Report::put(std::string_view bytes) {
  if (bytes.empty()) return;
  if (bytes.size() <= static_cast<std::size_t>(limit_ - next_)) {
    std::memcpy(next_, bytes.data(), bytes.size());
    next_ += bytes.size();
    return;
  }
  while (!bytes.empty()) {
    std::size_t room = static_cast<std::size_t>(limit_ - next_);
    if (room == 0) {
      Drain();
      room = static_cast<std::size_t>(limit_ - next_);
    }
    std::size_t part = bytes.size() < room ? bytes.size() : room;
    std::memcpy(next_, bytes.data(), part);
    next_ += part;
    bytes.remove_prefix(part);
  }
}

void Report::close() {
  Drain();
  if (fd_ < 0) return;
  // Cleared first so the destructor never closes fd again, even when this close fails.
  int fd = fd_;
  fd_ = -1;
  if (::close(fd) != 0) Fail(errno);
}
