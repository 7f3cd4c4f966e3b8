// Recognising the paths of the process's own descriptors.
#include "own_descriptor.h"

#include <algorithm>
#include <climits>
#include <string>

#include "system_calls.h"

namespace {

// The number that text holds in decimal, all of it, at most INT_MAX; -1
// when it is not one.
int DescriptorNumber(std::string_view text) {
  if (text.empty()) return -1;
  long long number = 0;
  for (char c : text) {
    if (c < '0' || c > '9') return -1;
    number = std::min<long long>(number * 10 + (c - '0'), INT_MAX);
  }
  return static_cast<int>(number);
}

}  // namespace

std::optional<int> NamedDescriptor(std::string_view path) {
  if (path == "/dev/stdin") return STDIN_FILENO;
  if (path == "/dev/stdout") return STDOUT_FILENO;
  if (path == "/dev/stderr") return STDERR_FILENO;
  const std::string own = "/proc/" + std::to_string(::getpid()) + "/fd/";
  for (std::string_view folder : {std::string_view("/dev/fd/"), std::string_view("/proc/self/fd/"),
                                  std::string_view("/proc/thread-self/fd/"), std::string_view(own)})
    if (path.substr(0, folder.size()) == folder) {
      const int fd = DescriptorNumber(path.substr(folder.size()));
      return fd >= 0 ? std::optional<int>(fd) : std::nullopt;
    }
  return std::nullopt;
}

int UnwritableDescriptor(int fd) {
  const int flags = sys::Retried([&] { return sys::fcntl(fd, F_GETFL); });
  if (flags == -1) return errno;
  return (flags & O_ACCMODE) == O_RDONLY ? EBADF : 0;
}
