// Choosing the report's target, making the new file, and removing a named
// new file on every way out of a run that a process can see.
#include "report_file.h"

#include <linux/capability.h>
#include <sys/syscall.h>

#include <cerrno>
#include <climits>
#include <csignal>
#include <cstring>
#include <ctime>
#include <vector>

#include "interrupt_cleanup.h"
#include "own_descriptor.h"
#include "size_text.h"
#include "system_calls.h"

namespace {

// Holds back every signal while it lives, so that the new file's name and
// the handler's knowledge of it change together, and so that a file that
// gets a name only to be renamed is never seen with it.
class SignalsHeld {
 public:
  SignalsHeld() {
    sigset_t all;
    sigfillset(&all);
    ::sigprocmask(SIG_BLOCK, &all, &before_);
  }
  ~SignalsHeld() { ::sigprocmask(SIG_SETMASK, &before_, nullptr); }
  SignalsHeld(const SignalsHeld&) = delete;
  SignalsHeld& operator=(const SignalsHeld&) = delete;

 private:
  sigset_t before_;
};

// Tries `make` with new names, ".natjoin-" and six letters or digits, until
// one is free: make(name) returns 0 or an errno, EEXIST for a name in use.
template <class Make>
int WithFreeName(Make make) {
  static std::uint64_t state = [] {
    timespec now;
    ::clock_gettime(CLOCK_REALTIME, &now);
    return static_cast<std::uint64_t>(now.tv_sec) << 32 ^ static_cast<std::uint64_t>(now.tv_nsec) ^
           static_cast<std::uint64_t>(::getpid()) << 20;
  }();
  static constexpr char kDigits[] =
      "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789";
  for (int attempt = 0; attempt < 100; ++attempt) {
    // splitmix64: a new, well-mixed value on every call.
    std::uint64_t z = state += 0x9E3779B97F4A7C15;
    z = (z ^ (z >> 30)) * 0xBF58476D1CE4E5B9;
    z = (z ^ (z >> 27)) * 0x94D049BB133111EB;
    z ^= z >> 31;
    std::string name = ".natjoin-";
    for (int i = 0; i < 6; ++i, z /= 62) name += kDigits[z % 62];
    if (const int error = make(name); error != EEXIST) return error;
  }
  return EEXIST;
}

// The folder part of path, up to and including its last '/'; "" when it
// has none.
std::string Folder(const std::string& path) { return path.substr(0, path.rfind('/') + 1); }

// The path of the file that path names, following each symbolic link of
// its last part by name. A relative link target is read from the link's
// folder. Stops at a link that cannot be read (or after too many), which
// then still names a link.
std::string FollowLinks(std::string path) {
  for (int hops = 0; hops < 40; ++hops) {
    struct stat status;
    if (sys::Retried([&] {
          return sys::fstatat(AT_FDCWD, path.c_str(), &status, AT_SYMLINK_NOFOLLOW);
        }) != 0 ||
        !S_ISLNK(status.st_mode))
      break;
    char target[PATH_MAX];
    const ssize_t size =
        sys::Retried([&] { return sys::readlink(path.c_str(), target, sizeof target); });
    if (size <= 0 || static_cast<std::size_t>(size) == sizeof target) break;
    std::string next(target, static_cast<std::size_t>(size));
    path = next[0] == '/' ? next : Folder(path) + next;
  }
  return path;
}

// Whether status and found describe the same file.
bool SameFile(const struct stat& status, const struct stat& found) {
  return found.st_dev == status.st_dev && found.st_ino == status.st_ino;
}

// Whether a folder whose status is of_folder keeps the runner from renaming
// over, or removing, the report that status describes: a sticky folder
// (/tmp), where only the owner of a file or of the folder may, or a process
// that may act as any file's owner.
bool StickyKeeps(const struct stat& of_folder, const struct stat& status) {
  if (!(of_folder.st_mode & S_ISVTX)) return false;
  const uid_t runner = ::geteuid();
  if (status.st_uid == runner || of_folder.st_uid == runner) return false;
  __user_cap_header_struct header = {_LINUX_CAPABILITY_VERSION_3, 0};
  __user_cap_data_struct capabilities[_LINUX_CAPABILITY_U32S_3] = {};
  return ::syscall(SYS_capget, &header, capabilities) != 0 ||
         !(capabilities[CAP_TO_INDEX(CAP_FOWNER)].effective & CAP_TO_MASK(CAP_FOWNER));
}

// Whether a folder that refused a new file with error_number takes none at
// all, so that the report is written in place: no permission, a read-only
// file system, or a folder whose names only the kernel makes (/proc).
bool Refuses(int error_number) {
  return error_number == EACCES || error_number == EPERM || error_number == EROFS ||
         error_number == ENOENT;
}

// The value of the extended attribute name of fd; "" when it has none.
std::string Attribute(int fd, const char* name) {
  std::string value(256, '\0');
  ssize_t size;
  while ((size = sys::Retried(
              [&] { return sys::fgetxattr(fd, name, value.data(), value.size()); })) < 0 &&
         errno == ERANGE)
    value.resize(value.size() * 2);
  value.resize(size < 0 ? 0 : static_cast<std::size_t>(size));
  return value;
}

// Whether the file open as from has extended attributes (an ACL among
// them) that the new file open as to would lose. A security label, which a
// file system under SELinux gives every file, counts only when it differs.
bool AttributesLost(int from, int to) {
  const ssize_t size = sys::Retried([&] { return sys::flistxattr(from, nullptr, 0); });
  if (size <= 0) return false;  // none, or a file system without them
  std::string names(static_cast<std::size_t>(size), '\0');
  const ssize_t listed =
      sys::Retried([&] { return sys::flistxattr(from, names.data(), names.size()); });
  if (listed < 0) return true;  // they changed meanwhile: keep them all
  for (std::size_t at = 0; at < static_cast<std::size_t>(listed);
       at += std::strlen(names.c_str() + at) + 1) {
    const char* name = names.c_str() + at;
    if (std::strcmp(name, "security.selinux") != 0 || Attribute(from, name) != Attribute(to, name))
      return true;
  }
  return false;
}

// "at least " before a count that saturated, which stands for that many
// or more.
std::string AtLeast(std::uint64_t count) { return count == UINT64_MAX ? "at least " : ""; }

// Throws Error when a report that needs `needs` on the file system of fd
// needs more than it has available now. A file system that cannot be
// asked, or that reports no size (proc, ramfs), refuses nothing.
void CheckRoom(int fd, const ReportNeeds& needs, const std::string& name) {
  const std::uint64_t bytes = needs.bytes;
  struct statvfs space;
  if (sys::Retried([&] { return sys::fstatvfs(fd, &space); }) != 0 || space.f_blocks == 0) return;
  const std::uint64_t blocks = space.f_bavail, block_size = space.f_frsize;
  const std::uint64_t available =
      block_size != 0 && blocks > UINT64_MAX / block_size ? UINT64_MAX : blocks * block_size;
  if (bytes <= available) return;
  // A saturated size stands for that many bytes or more.
  const bool at_least = needs.at_least || bytes == UINT64_MAX;
  const std::string cause = needs.cause ? needs.cause() : "";
  throw Error{ErrorKind::kReport,
              "cannot write report file " + Quoted(name) + ": it needs " +
                  (needs.rows ? AtLeast(*needs.rows) + Grouped(*needs.rows) + " rows, " : "") +
                  (at_least ? "at least " : "") + BinarySize(bytes, Rounding::kUp) +
                  "; the file system has " + BinarySize(available, Rounding::kDown) + " available" +
                  (cause.empty() ? "" : "; " + cause)};
}

// Copies the whole file open as from into to, by sendfile or, where that
// is refused for these files, by read and write. Returns 0, or the errno of
// the failure.
int CopyFile(int from, int to) {
  off_t offset = 0;
  for (;;) {
    const ssize_t sent =
        sys::RetriedOn(to, POLLOUT, [&] { return sys::sendfile(to, from, &offset, 1 << 30); });
    if (sent == 0) return 0;
    if (sent < 0) break;
  }
  if (errno != EINVAL && errno != ENOSYS && errno != EOPNOTSUPP) return errno;
  std::vector<char> buffer(1 << 16);
  for (;;) {
    const ssize_t got =
        sys::Retried([&] { return sys::pread(from, buffer.data(), buffer.size(), offset); });
    if (got <= 0) return got == 0 ? 0 : errno;
    if (const int error_number = WriteAll(to, buffer.data(), static_cast<std::size_t>(got)))
      return error_number;
    offset += got;
  }
}

}  // namespace

int NewFile::Make(int folder, unsigned mode, Naming naming) {
  folder_ = folder;
  if (naming == Naming::kUnnamedWherePossible) {
    file_ = FileDescriptor(sys::Retried(
        [&] { return sys::openat(folder, ".", O_TMPFILE | O_RDWR | O_CLOEXEC, mode); }));
    if (file_.is_open()) return 0;
    // Other than a file system without unnamed files, or a kernel older
    // than them, a named file would be refused alike.
    if (errno != EOPNOTSUPP && errno != EISDIR) return errno;
  }
  return WithFreeName([&](const std::string& name) {
    SignalsHeld held;
    file_ = FileDescriptor(sys::Retried([&] {
      return sys::openat(folder, name.c_str(), O_RDWR | O_CREAT | O_EXCL | O_CLOEXEC, mode);
    }));
    if (!file_.is_open()) return errno;
    name_ = name;
    UndoFileOnSignal(folder, name_.c_str());
    return 0;
  });
}

// Links the unnamed file into its folder. Returns 0, or the errno of the
// failure. REQUIRES: every signal is held.
int NewFile::Name() {
  // Linking the descriptor itself needs a privilege that linking its link
  // in /proc does not.
  const std::string self = "/proc/self/fd/" + std::to_string(file_.get());
  return WithFreeName([&](const std::string& name) {
    const auto link = [&](int from_folder, const char* from, int flags) {
      return sys::Retried(
          [&] { return sys::linkat(from_folder, from, folder_, name.c_str(), flags); });
    };
    if (link(file_.get(), "", AT_EMPTY_PATH) != 0 &&
        (errno == EEXIST || link(AT_FDCWD, self.c_str(), AT_SYMLINK_FOLLOW) != 0))
      return errno;
    name_ = name;
    return 0;
  });
}

int NewFile::Replace(const std::string& name) {
  SignalsHeld held;
  if (name_.empty())
    if (const int error_number = Name()) return error_number;
  if (sys::Retried([&] { return sys::renameat(folder_, name_.c_str(), folder_, name.c_str()); }) !=
      0) {
    const int error_number = errno;
    // A name that cannot be removed now is tried again by Remove.
    const int unnamed = Unname();
    return unnamed != 0 ? unnamed : error_number;
  }
  UndoFileOnSignal(folder_, nullptr);
  name_.clear();
  return 0;
}

// Removes the file's name. Returns 0, or the errno of the failure, after
// which the file keeps its name. REQUIRES: every signal is held.
int NewFile::Unname() {
  if (sys::Retried([&] { return sys::unlinkat(folder_, name_.c_str(), 0); }) != 0) return errno;
  UndoFileOnSignal(folder_, nullptr);
  name_.clear();
  return 0;
}

void NewFile::Remove() {
  if (!name_.empty()) {
    SignalsHeld held;
    Unname();
  }
  file_ = FileDescriptor();
}

ReportFile::ReportFile(const std::string& path, const std::optional<ReportNeeds>& bytes)
    : name_(path == "-" ? "(standard output)" : path) {
  // A file-size limit then fails the write (EFBIG) instead of ending the
  // run before it can remove the new file.
  std::signal(SIGXFSZ, SIG_IGN);
  if (path == "-") {
    descriptor_ = FileDescriptor(STDOUT_FILENO);
    return;
  }
  if (const int own = OwnDescriptor(path); own >= 0) {
    descriptor_ = FileDescriptor(::fcntl(own, F_DUPFD_CLOEXEC, 0));
    if (!descriptor_.is_open()) throw ReportFileError(name_, errno);
    return;
  }
  Choose(path, bytes);
}

void ReportFile::Choose(const std::string& path, const std::optional<ReportNeeds>& bytes) {
  struct stat report;
  const bool exists =
      sys::Retried([&] { return sys::fstatat(AT_FDCWD, path.c_str(), &report, 0); }) == 0;
  if (!exists && errno != ENOENT) Fail(errno);
  if (exists && (!S_ISREG(report.st_mode) || report.st_nlink != 1)) {
    if (const int error_number = OpenOld(AT_FDCWD, path)) Fail(error_number);
    return WriteInPlace(bytes);
  }
  const std::string file = FollowLinks(path);
  const std::string folder = Folder(file);
  folder_ = FileDescriptor(sys::Retried([&] {
    return sys::open(folder.empty() ? "." : folder.c_str(), O_PATH | O_DIRECTORY | O_CLOEXEC);
  }));
  if (!folder_.is_open()) Fail(errno);
  base_ = file.substr(folder.size());
  if (!exists) return Replace(0666, bytes);

  // Opened for writing to learn that it may be written, and to write it in
  // place should it not be replaced.
  const int error_number = OpenOld(folder_.get(), base_, O_NOFOLLOW);
  if (error_number != 0 && error_number != ENOENT && error_number != ELOOP) Fail(error_number);
  if (!old_.is_open() || !SameFile(report, Status(old_.get()))) {
    // No name leads to the file that the path names (a kernel's link to a
    // file out of this process's sight): written through the path.
    if (const int error = OpenOld(AT_FDCWD, path)) Fail(error);
    return WriteInPlace(bytes);
  }
  const struct stat of_folder = Status(folder_.get());
  if (StickyKeeps(of_folder, report) || MountPoint(report, of_folder)) return WriteInPlace(bytes);
  Replace(report.st_mode & 0777, bytes);
}

void ReportFile::Fail(int error_number) const { throw ReportFileError(name_, error_number); }

struct stat ReportFile::Status(int fd) const {
  struct stat status;
  if (sys::Retried([&] { return sys::fstat(fd, &status); }) != 0) Fail(errno);
  return status;
}

int ReportFile::OpenOld(int folder, const std::string& path, int flags) {
  old_ = FileDescriptor(sys::Retried([&] {
    return sys::openat(folder, path.c_str(), O_WRONLY | O_NOCTTY | O_CLOEXEC | flags, 0666);
  }));
  return old_.is_open() ? 0 : errno;
}

// Whether the old report, whose status is report, is the root of a mount
// of its own (a file bind-mounted on its name), which no rename may
// replace. Where the kernel does not tell, a file on another file system
// than its folder's is taken for one.
bool ReportFile::MountPoint(const struct stat& report, const struct stat& of_folder) const {
  struct statx status;
  if (sys::Retried([&] {
        return sys::statx(old_.get(), "", AT_EMPTY_PATH, STATX_BASIC_STATS, &status);
      }) != 0) {
    if (errno != ENOSYS) Fail(errno);
    status.stx_attributes_mask = 0;
  }
  if (status.stx_attributes_mask & STATX_ATTR_MOUNT_ROOT)
    return status.stx_attributes & STATX_ATTR_MOUNT_ROOT;
  return report.st_dev != of_folder.st_dev;
}

// Makes the new file that replaces the report, or writes the report in
// place where the folder, the report's owner or its attributes rule a new
// file out.
void ReportFile::Replace(unsigned mode, const std::optional<ReportNeeds>& bytes) {
  if (bytes) CheckRoom(folder_.get(), *bytes, name_);
  if (const int error_number = new_file_.Make(folder_.get(), mode)) {
    if (!Refuses(error_number)) Fail(error_number);
    return WriteInPlace(bytes);
  }
  if (old_.is_open()) {
    // The umask may have cleared some of the bits; they are set while the
    // runner still owns the file.
    if (sys::Retried([&] { return sys::fchmod(new_file_.get(), mode); }) != 0) Fail(errno);
    if (!KeepsOwnerAndAttributes()) {
      new_file_.Remove();
      return WriteInPlace(bytes);
    }
  }
  descriptor_ = FileDescriptor(sys::Retried([&] { return sys::dup(new_file_.get()); }));
  if (!descriptor_.is_open()) Fail(errno);
}

// Gives the new file the old report's owner and group; false when that is
// refused, or when the old report has extended attributes that the new
// file would lose.
bool ReportFile::KeepsOwnerAndAttributes() {
  const struct stat old = Status(old_.get());
  if (sys::Retried([&] { return sys::fchown(new_file_.get(), old.st_uid, old.st_gid); }) != 0) {
    if (errno != EPERM && errno != EINVAL) Fail(errno);
    return false;
  }
  return !AttributesLost(old_.get(), new_file_.get());
}

// Opens the report to be written in place: old_, emptied when it is a
// regular file, or where there is none, a file made as base_ in folder_.
// The room is checked before anything is emptied or made.
void ReportFile::WriteInPlace(const std::optional<ReportNeeds>& bytes) {
  if (!old_.is_open()) {
    if (bytes) CheckRoom(folder_.get(), *bytes, name_);
    if (const int error_number = OpenOld(folder_.get(), base_, O_CREAT | O_TRUNC))
      Fail(error_number);
  } else if (S_ISREG(Status(old_.get()).st_mode)) {
    if (bytes) CheckRoom(old_.get(), *bytes, name_);
    if (sys::Retried([&] { return sys::ftruncate(old_.get(), 0); }) != 0) Fail(errno);
  }
  descriptor_ = std::move(old_);
}

void ReportFile::Commit() {
  if (!new_file_.exists()) return;
  if (const int error_number = new_file_.Replace(base_)) {
    // Only a mount point that was not known for one refuses the rename so.
    if (error_number != EBUSY) Fail(error_number);
    CopyInPlace();
  }
  new_file_.Remove();
}

// Copies the complete new file into the report in place, as cp would, for
// a report that the new file may not replace (a mount point).
void ReportFile::CopyInPlace() {
  WriteInPlace(static_cast<std::uint64_t>(Status(new_file_.get()).st_size));
  FileDescriptor to = std::move(descriptor_);
  if (const int error_number = CopyFile(new_file_.get(), to.get())) Fail(error_number);
  if (const int error_number = to.Close()) Fail(error_number);
}
