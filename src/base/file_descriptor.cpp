// Ownership of file descriptors.
#include "file_descriptor.h"

#include <cerrno>
#include <cstring>
#include <string>

#include "system_calls.h"

FileDescriptor& FileDescriptor::operator=(FileDescriptor&& other) noexcept {
  if (this != &other) {
    if (fd_ >= 0) sys::close(fd_);
    fd_ = other.fd_;
    other.fd_ = -1;
  }
  return *this;
}

FileDescriptor::~FileDescriptor() {
  if (fd_ >= 0) sys::close(fd_);
}

int FileDescriptor::Close() {
  int fd = fd_;
  fd_ = -1;
  // Linux frees the descriptor even when close fails, EINTR included: a
  // second close could hit a descriptor opened since.
  return sys::Close(fd);
}

int WriteAll(int fd, const char* bytes, std::size_t size) {
  while (size > 0) {
    const ssize_t written =
        sys::RetriedOn(fd, POLLOUT, [&] { return sys::write(fd, bytes, size); });
    if (written < 0) return errno;
    // No progress, and none to hope for from trying again.
    if (written == 0) return EIO;
    bytes += written;
    size -= static_cast<std::size_t>(written);
  }
  return 0;
}

namespace {

Error FileError(ErrorKind kind, std::string_view what, std::string_view name, int error_number) {
  std::string message = "cannot ";
  message += what;
  message += " file ";
  message += QuotedPath(name);
  message += ": ";
  message += std::strerror(error_number);
  return Error{kind, std::move(message)};
}

}  // namespace

Error InputFileError(std::string_view name, int error_number) {
  return FileError(ErrorKind::kInput, "read input", name, error_number);
}

Error ReportFileError(std::string_view name, int error_number) {
  return FileError(ErrorKind::kReport, "write report", name, error_number);
}
