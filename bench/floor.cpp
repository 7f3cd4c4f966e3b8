// Writes a copy of SOURCE over TARGET the way natjoin writes its report:
// the bytes go into a new file beside TARGET (mkstemp in TARGET's folder),
// which is closed and then renamed over TARGET. The kernel copies the
// bytes (copy_file_range, as cat does; read and write where it cannot).
// This is the least that natjoin's report can cost: bench/run times it,
// started directly by the timer, as the floor of each workload.
//
// Usage: floor SOURCE TARGET
// Exit status 0, or 1 with the reason on standard error (the new file
// removed).
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <string>

namespace {

int Fail(const char* what, const std::string& path) {
  std::fprintf(stderr, "floor: %s %s: %s\n", what, path.c_str(), std::strerror(errno));
  return 1;
}

// Copies the rest of in to out; false on an error (errno set).
bool Copy(int in, int out) {
  for (;;) {
    ssize_t copied = copy_file_range(in, nullptr, out, nullptr, 1 << 30, 0);
    if (copied == 0) return true;
    if (copied > 0) continue;
    if (errno != EXDEV && errno != ENOSYS && errno != EINVAL && errno != EOPNOTSUPP) return false;
    break;
  }
  static char buffer[1 << 17];
  for (;;) {
    ssize_t got = read(in, buffer, sizeof buffer);
    if (got == 0) return true;
    if (got < 0) return false;
    for (ssize_t done = 0; done < got;) {
      ssize_t put = write(out, buffer + done, static_cast<std::size_t>(got - done));
      if (put <= 0) return false;
      done += put;
    }
  }
}

}  // namespace

int main(int argc, char** argv) {
  if (argc != 3) {
    std::fputs("usage: floor SOURCE TARGET\n", stderr);
    return 2;
  }
  const std::string source = argv[1], target = argv[2];
  const std::size_t slash = target.rfind('/');
  std::string temporary =
      (slash == std::string::npos ? std::string() : target.substr(0, slash + 1)) + ".floor-XXXXXX";
  int in = open(source.c_str(), O_RDONLY | O_CLOEXEC);
  if (in < 0) return Fail("cannot read", source);
  int out = mkostemp(temporary.data(), O_CLOEXEC);
  if (out < 0) return Fail("cannot make a file beside", target);
  if (fchmod(out, 0644) != 0 || !Copy(in, out) || close(out) != 0) {
    Fail("cannot write", temporary);
    unlink(temporary.c_str());
    return 1;
  }
  close(in);
  if (rename(temporary.c_str(), target.c_str()) != 0) {
    Fail("cannot rename over", target);
    unlink(temporary.c_str());
    return 1;
  }
  return 0;
}
