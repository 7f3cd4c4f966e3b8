// Recognising the paths of the process's own descriptors.
#include "own_descriptor.h"

#include <fcntl.h>
#include <unistd.h>

#include <string_view>

namespace {

// The number that text holds in decimal, all of it; -1 when it is not one.
int DescriptorNumber(std::string_view text) {
  if (text.empty() || text.size() > 9) return -1;
  int number = 0;
  for (char c : text) {
    if (c < '0' || c > '9') return -1;
    number = number * 10 + (c - '0');
  }
  return number;
}

// The descriptor that path names as it is written; -1 when it names none.
int NamedDescriptor(std::string_view path) {
  if (path == "/dev/stdin") return STDIN_FILENO;
  if (path == "/dev/stdout") return STDOUT_FILENO;
  if (path == "/dev/stderr") return STDERR_FILENO;
  const std::string own = "/proc/" + std::to_string(::getpid()) + "/fd/";
  for (std::string_view folder : {std::string_view("/dev/fd/"), std::string_view("/proc/self/fd/"),
                                  std::string_view("/proc/thread-self/fd/"), std::string_view(own)})
    if (path.substr(0, folder.size()) == folder)
      return DescriptorNumber(path.substr(folder.size()));
  return -1;
}

bool OpenForWriting(int fd) {
  const int flags = ::fcntl(fd, F_GETFL);
  return flags != -1 && (flags & O_ACCMODE) != O_RDONLY;
}

}  // namespace

int OwnDescriptor(const std::string& path) {
  const int fd = NamedDescriptor(path);
  return fd >= 0 && OpenForWriting(fd) ? fd : -1;
}
