// An open file descriptor with one owner, closed when the owner goes, so
// that no path out of a function, an error included, leaves one open; and
// the message for a file that failed.
#pragma once

#include <cstddef>
#include <string_view>

#include "error.h"

class FileDescriptor {
 public:
  FileDescriptor() = default;
  // Takes ownership of fd; a negative fd owns nothing.
  explicit FileDescriptor(int fd) : fd_(fd) {}
  FileDescriptor(FileDescriptor&& other) noexcept : fd_(other.fd_) { other.fd_ = -1; }
  FileDescriptor& operator=(FileDescriptor&& other) noexcept;
  FileDescriptor(const FileDescriptor&) = delete;
  FileDescriptor& operator=(const FileDescriptor&) = delete;
  // Closes the descriptor, if any, ignoring the outcome: use Close() where
  // the outcome matters.
  ~FileDescriptor();

  int get() const { return fd_; }
  bool is_open() const { return fd_ >= 0; }
  // Closes the descriptor now and owns nothing after. Returns 0, or the
  // errno of a failed close. REQUIRES: is_open().
  int Close();

 private:
  int fd_ = -1;
};

// Writes all size bytes at bytes to fd, a short write or an interrupted one
// continued. Returns 0, or the errno of the write that failed (EIO for one
// that writes nothing). Safe in a signal handler.
int WriteAll(int fd, const char* bytes, std::size_t size);

// "cannot read input file 'NAME': REASON", REASON the system's text for
// error_number, of kind kInput.
Error InputFileError(std::string_view name, int error_number);

// "cannot write report file 'NAME': REASON", REASON the system's text for
// error_number, of kind kReport: ReportFileError("out.txt", ENOSPC).
Error ReportFileError(std::string_view name, int error_number);
