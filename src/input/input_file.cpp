// Reading the input in one go.
#include "input_file.h"

#include <cerrno>

#include "file_descriptor.h"
#include "system_calls.h"

namespace {

constexpr std::size_t kFirstRead = 1 << 16;

// Everything that fd yields up to its end; name is the input's in messages.
Bytes ReadAll(int fd, const std::string& name) {
  struct stat status;
  std::size_t expected = 0;
  if (sys::Retried([&] { return sys::fstat(fd, &status); }) == 0 && S_ISREG(status.st_mode))
    expected = static_cast<std::size_t>(status.st_size);
  // One byte more than a regular file holds, so that its end is seen
  // without the room growing; the room is not cleared before it is read into.
  Bytes bytes;
  bytes.Reserve(expected + 1 > kFirstRead ? expected + 1 : kFirstRead);
  std::size_t used = 0;
  for (;;) {
    if (used == bytes.capacity()) {
      bytes.Resize(used);  // kept as the room grows
      bytes.Reserve(2 * bytes.capacity());
    }
    const ssize_t got = sys::RetriedOn(
        fd, POLLIN, [&] { return sys::read(fd, bytes.room() + used, bytes.capacity() - used); });
    if (got == 0) break;
    if (got < 0) throw InputFileError(name, errno);
    used += static_cast<std::size_t>(got);
  }
  bytes.Resize(used);
  return bytes;
}

}  // namespace

std::string InputName(const std::string& path) { return path == "-" ? "(standard input)" : path; }

Bytes ReadInputFile(const std::string& path) {
  if (path == "-") return ReadAll(STDIN_FILENO, InputName(path));
  FileDescriptor file(sys::Retried([&] { return sys::open(path.c_str(), O_RDONLY | O_CLOEXEC); }));
  if (!file.is_open()) throw InputFileError(path, errno);
  return ReadAll(file.get(), path);
}
