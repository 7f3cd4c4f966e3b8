// The fault-injection build's door to the system: every call and
// allocation is counted, and the one that NATJOIN_FAIL names fails.
#include "system_calls.h"

#ifdef NATJOIN_FAULTS

#include <algorithm>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <new>
#include <string>

namespace {

enum class Kind { kAllocation, kCall, kShortWrite, kPause, kSignal };

// One planned failure: the number of the allocation, call or write that
// fails, and for a call its errno, for a signal the signal's number; for a
// pause, the call it comes before and its length in milliseconds.
struct Fault {
  Kind kind;
  unsigned long long number;
  int value;
  unsigned long long milliseconds = 0;
};

// Written once, by ArmFaults, before anything is counted.
constexpr std::size_t kMostFaults = 8;
Fault faults[kMostFaults];
std::size_t fault_count = 0;
bool armed = false;
bool named = false;  // O_TMPFILE refused

unsigned long long allocations = 0, calls = 0, writes = 0;

struct NamedNumber {
  const char* name;
  int number;
};
constexpr NamedNumber kErrnos[] = {
    {"EIO", EIO},       {"ENOSPC", ENOSPC}, {"EACCES", EACCES}, {"EPERM", EPERM},
    {"EINTR", EINTR},   {"EAGAIN", EAGAIN}, {"EROFS", EROFS},   {"EBUSY", EBUSY},
    {"EXDEV", EXDEV},   {"EMFILE", EMFILE}, {"ENFILE", ENFILE}, {"EDQUOT", EDQUOT},
    {"EFBIG", EFBIG},   {"ENOENT", ENOENT}, {"ENOMEM", ENOMEM}, {"EOPNOTSUPP", EOPNOTSUPP},
    {"EINVAL", EINVAL},
};

constexpr NamedNumber kSignals[] = {
    {"SIGHUP", SIGHUP},   {"SIGINT", SIGINT},   {"SIGQUIT", SIGQUIT}, {"SIGPIPE", SIGPIPE},
    {"SIGALRM", SIGALRM}, {"SIGTERM", SIGTERM}, {"SIGUSR1", SIGUSR1}, {"SIGKILL", SIGKILL},
};

// The number of the errno or signal called name in known; 0 when none is.
template <std::size_t size>
int NumberNamed(const NamedNumber (&known)[size], const std::string& name) {
  for (const NamedNumber& entry : known)
    if (name == entry.name) return entry.number;
  return 0;
}

[[noreturn]] void Refuse(const char* value) {
  std::fprintf(stderr, "natjoin: NATJOIN_FAIL: cannot read '%s'\n", value);
  std::exit(1);
}

// The positive number that text holds whole; 0 when it holds none.
unsigned long long Number(const std::string& text) {
  if (text.empty() || text.find_first_not_of("0123456789") != std::string::npos) return 0;
  return std::strtoull(text.c_str(), nullptr, 10);
}

extern "C" void PrintCounts() {
  char line[96];
  const int size = std::snprintf(
      line, sizeof line, "natjoin: faults: %llu allocations, %llu calls\n", allocations, calls);
  if (size > 0) [[maybe_unused]]
    const ssize_t written = ::write(STDERR_FILENO, line, static_cast<std::size_t>(size));
}

// The planned fault of that kind and number, if any.
const Fault* Planned(Kind kind, unsigned long long number) {
  for (std::size_t i = 0; i < fault_count; ++i)
    if (faults[i].kind == kind && faults[i].number == number) return &faults[i];
  return nullptr;
}

// Waits before the call numbered `call` when a pause is planned there,
// once it has said so on standard error.
void PauseBefore(unsigned long long call) {
  const Fault* pause = Planned(Kind::kPause, call);
  if (pause == nullptr) return;
  char line[64];
  const int size = std::snprintf(line, sizeof line, "natjoin: faults: pause at call %llu\n", call);
  if (size > 0) [[maybe_unused]]
    const ssize_t written = ::write(STDERR_FILENO, line, static_cast<std::size_t>(size));
  timespec left = {static_cast<time_t>(pause->milliseconds / 1000),
                   static_cast<long>(pause->milliseconds % 1000 * 1000000)};
  while (::nanosleep(&left, &left) != 0 && errno == EINTR) {
  }
}

// The errno that the call about to be made fails with, counting it; 0 when
// it is made. A signal planned for it is raised first.
int CallFails() {
  if (!armed) return 0;
  const unsigned long long number = ++calls;
  PauseBefore(number);
  if (const Fault* signal = Planned(Kind::kSignal, number)) ::raise(signal->value);
  const Fault* fault = Planned(Kind::kCall, number);
  return fault != nullptr ? fault->value : 0;
}

// An unnamed file refused as a file system without them refuses it.
int Unnamed() {
  errno = EOPNOTSUPP;
  return -1;
}

// One item of NATJOIN_FAIL; false when it is none of the forms.
bool Plan(const std::string& item) {
  const std::size_t colon = item.find(':');
  const std::string kind = item.substr(0, colon);
  const std::string rest = colon == std::string::npos ? "" : item.substr(colon + 1);
  if (kind == "count" && colon == std::string::npos) {
    std::atexit(PrintCounts);
    return true;
  }
  if (kind == "named" && colon == std::string::npos) {
    named = true;
    return true;
  }
  if (fault_count == kMostFaults) return false;
  Fault& fault = faults[fault_count];
  if (kind == "alloc" || kind == "short") {
    fault = {kind == "alloc" ? Kind::kAllocation : Kind::kShortWrite, Number(rest), 0};
  } else if ((kind == "io" || kind == "signal") && rest.find(':') != std::string::npos) {
    const std::string name = rest.substr(rest.find(':') + 1);
    fault = {kind == "io" ? Kind::kCall : Kind::kSignal, Number(rest.substr(0, rest.find(':'))),
             kind == "io" ? NumberNamed(kErrnos, name) : NumberNamed(kSignals, name)};
    if (fault.value == 0) return false;
  } else if (kind == "pause" && rest.find(':') != std::string::npos) {
    fault = {Kind::kPause, Number(rest.substr(0, rest.find(':'))), 0,
             Number(rest.substr(rest.find(':') + 1))};
    if (fault.milliseconds == 0) return false;
  } else {
    return false;
  }
  if (fault.number == 0) return false;
  ++fault_count;
  return true;
}

}  // namespace

namespace sys {

void ArmFaults() {
  const char* value = std::getenv("NATJOIN_FAIL");
  if (value == nullptr || *value == '\0') return;
  const std::string text = value;
  for (std::size_t start = 0; start <= text.size();) {
    const std::size_t end = std::min(text.find(',', start), text.size());
    if (!Plan(text.substr(start, end - start))) Refuse(value);
    start = end + 1;
  }
  armed = true;
}

bool AllocationFails() { return armed && Planned(Kind::kAllocation, ++allocations) != nullptr; }

}  // namespace sys

// Each call: counted, then failed with the planned errno or made.
#define NATJOIN_CALL(call)               \
  do {                                   \
    if (const int error = CallFails()) { \
      errno = error;                     \
      return -1;                         \
    }                                    \
    return call;                         \
  } while (false)

namespace sys {

int open(const char* path, int flags, mode_t mode) { NATJOIN_CALL(::open(path, flags, mode)); }
int openat(int folder, const char* path, int flags, mode_t mode) {
  NATJOIN_CALL(named && (flags & O_TMPFILE) == O_TMPFILE ? Unnamed()
                                                         : ::openat(folder, path, flags, mode));
}
ssize_t read(int fd, void* bytes, std::size_t size) { NATJOIN_CALL(::read(fd, bytes, size)); }
ssize_t pread(int fd, void* bytes, std::size_t size, off_t offset) {
  NATJOIN_CALL(::pread(fd, bytes, size, offset));
}
ssize_t write(int fd, const void* bytes, std::size_t size) {
  const bool shortened = armed && Planned(Kind::kShortWrite, ++writes) != nullptr;
  NATJOIN_CALL(::write(fd, bytes, shortened ? (size + 1) / 2 : size));
}
int fstat(int fd, struct stat* status) { NATJOIN_CALL(::fstat(fd, status)); }
int fstatat(int folder, const char* path, struct stat* status, int flags) {
  NATJOIN_CALL(::fstatat(folder, path, status, flags));
}
int statx(int folder, const char* path, int flags, unsigned mask, struct statx* status) {
  NATJOIN_CALL(::statx(folder, path, flags, mask, status));
}
int fstatvfs(int fd, struct statvfs* space) { NATJOIN_CALL(::fstatvfs(fd, space)); }
ssize_t readlink(const char* path, char* target, std::size_t size) {
  NATJOIN_CALL(::readlink(path, target, size));
}
int ioctl(int fd, unsigned long request, int* argument) {
  NATJOIN_CALL(::ioctl(fd, request, argument));
}
ssize_t sendfile(int to, int from, off_t* offset, std::size_t size) {
  NATJOIN_CALL(::sendfile(to, from, offset, size));
}
int ftruncate(int fd, off_t size) { NATJOIN_CALL(::ftruncate(fd, size)); }
int fchmod(int fd, mode_t mode) { NATJOIN_CALL(::fchmod(fd, mode)); }
int fchown(int fd, uid_t owner, gid_t group) { NATJOIN_CALL(::fchown(fd, owner, group)); }
ssize_t flistxattr(int fd, char* names, std::size_t size) {
  NATJOIN_CALL(::flistxattr(fd, names, size));
}
ssize_t fgetxattr(int fd, const char* name, void* value, std::size_t size) {
  NATJOIN_CALL(::fgetxattr(fd, name, value, size));
}
int dup(int fd) { NATJOIN_CALL(::fcntl(fd, F_DUPFD_CLOEXEC, 0)); }
int fcntl(int fd, int command) { NATJOIN_CALL(::fcntl(fd, command)); }
int linkat(int from_folder, const char* from, int to_folder, const char* to, int flags) {
  NATJOIN_CALL(::linkat(from_folder, from, to_folder, to, flags));
}
int renameat(int from_folder, const char* from, int to_folder, const char* to) {
  NATJOIN_CALL(::renameat(from_folder, from, to_folder, to));
}
int unlinkat(int folder, const char* path, int flags) {
  NATJOIN_CALL(::unlinkat(folder, path, flags));
}

int close(int fd) {
  // A failed close has closed the descriptor all the same.
  if (const int error = CallFails()) {
    ::close(fd);
    errno = error;
    return -1;
  }
  return ::close(fd);
}

void* mmap(std::size_t size) {
  if (AllocationFails()) {
    errno = ENOMEM;
    return MAP_FAILED;
  }
  return ::mmap(nullptr, size, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
}

}  // namespace sys

// Every allocation by new goes through these (the array and nothrow forms
// call the first): counted, and failed when planned.
void* operator new(std::size_t size) {
  if (sys::AllocationFails()) throw std::bad_alloc();
  if (void* block = std::malloc(size == 0 ? 1 : size)) return block;
  throw std::bad_alloc();
}

void* operator new(std::size_t size, std::align_val_t alignment) {
  if (sys::AllocationFails()) throw std::bad_alloc();
  const std::size_t unit = static_cast<std::size_t>(alignment);
  if (void* block = std::aligned_alloc(unit, (size / unit + 1) * unit)) return block;
  throw std::bad_alloc();
}

void operator delete(void* block) noexcept { std::free(block); }
void operator delete(void* block, std::size_t) noexcept { std::free(block); }
void operator delete(void* block, std::align_val_t) noexcept { std::free(block); }
void operator delete(void* block, std::size_t, std::align_val_t) noexcept { std::free(block); }

#endif  // NATJOIN_FAULTS
