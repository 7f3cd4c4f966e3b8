// Choosing the report's target, making the new file, and removing a named
// new file on every way out of a run that a process can see.
#include "report_file.h"

#include <linux/capability.h>
#include <linux/fs.h>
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

// Holds back every signal from now until the process ends; returns the
// signals that were held before.
sigset_t HoldSignals() {
  sigset_t all, before;
  sigfillset(&all);
  ::sigprocmask(SIG_BLOCK, &all, &before);
  return before;
}

// Holds back every signal while it lives, so that the new file's name and
// the handler's knowledge of it change together, and so that a file that
// gets a name only to be renamed is never seen with it; or, once kept,
// until the process ends.
class SignalsHeld {
 public:
  SignalsHeld() : before_(HoldSignals()) {}
  ~SignalsHeld() {
    if (!kept_) ::sigprocmask(SIG_SETMASK, &before_, nullptr);
  }
  SignalsHeld(const SignalsHeld&) = delete;
  SignalsHeld& operator=(const SignalsHeld&) = delete;
  void KeepUntilExit() { kept_ = true; }

 private:
  sigset_t before_;
  bool kept_ = false;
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

// How a message names the file called name in the folder open as folder:
// its path from the root where /proc tells the folder's, else name alone.
std::string Shown(int folder, const std::string& name) {
  const std::string link = "/proc/self/fd/" + std::to_string(folder);
  char target[PATH_MAX];
  const ssize_t size =
      sys::Retried([&] { return sys::readlink(link.c_str(), target, sizeof target); });
  if (size <= 0 || static_cast<std::size_t>(size) == sizeof target || target[0] != '/') return name;
  return std::string(target, size == 1 ? 0 : static_cast<std::size_t>(size)) + "/" + name;
}

// The folder part of path, up to and including its last '/'; "" when it
// has none.
std::string Folder(const std::string& path) { return path.substr(0, path.rfind('/') + 1); }

// The path of the file open as fd, as the kernel tells it; "" when it
// tells none (no /proc, or a file that has no path, as a pipe has not).
std::string OpenedPath(int fd) {
  const std::string self = "/proc/self/fd/" + std::to_string(fd);
  char target[PATH_MAX];
  const ssize_t size =
      sys::Retried([&] { return sys::readlink(self.c_str(), target, sizeof target); });
  if (size <= 0 || static_cast<std::size_t>(size) == sizeof target || target[0] != '/') return "";
  return std::string(target, static_cast<std::size_t>(size));
}

// Whether the folder open as folder keeps its names (append-only or
// immutable), so that no new file may be renamed over a name of it, nor a
// name removed. A folder whose flags cannot be read keeps none.
bool KeepsNames(int folder) {
  const FileDescriptor readable(
      sys::Retried([&] { return sys::openat(folder, ".", O_RDONLY | O_DIRECTORY | O_CLOEXEC); }));
  int flags = 0;
  return readable.is_open() &&
         sys::Retried([&] { return sys::ioctl(readable.get(), FS_IOC_GETFLAGS, &flags); }) == 0 &&
         (flags & (FS_APPEND_FL | FS_IMMUTABLE_FL)) != 0;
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
// needs more than it has available now, counting `freed` bytes more that
// are freed before the report is written. A file system that cannot be
// asked, or that reports no size (proc, ramfs), refuses nothing.
void CheckRoom(int fd, const ReportNeeds& needs, const std::string& name, std::uint64_t freed = 0) {
  const std::uint64_t bytes = needs.bytes;
  struct statvfs space;
  if (sys::Retried([&] { return sys::fstatvfs(fd, &space); }) != 0 || space.f_blocks == 0) return;
  const std::uint64_t blocks = space.f_bavail, block_size = space.f_frsize;
  const std::uint64_t free_now =
      block_size != 0 && blocks > UINT64_MAX / block_size ? UINT64_MAX : blocks * block_size;
  const std::uint64_t available = free_now > UINT64_MAX - freed ? UINT64_MAX : free_now + freed;
  if (bytes <= available) return;
  // A saturated size stands for that many bytes or more.
  const bool at_least = needs.at_least || bytes == UINT64_MAX;
  const std::string cause = needs.cause ? needs.cause() : "";
  throw Error{ErrorKind::kReport,
              "cannot write report file " + QuotedPath(name) + ": it needs " +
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

// Removes the file's name, tried once more after a failure. Returns 0, or
// the errno of the failure, after which the file keeps its name. REQUIRES:
// every signal is held.
int NewFile::Unname() {
  if (const int error_number = RemoveName(folder_, name_.c_str())) return error_number;
  UndoFileOnSignal(folder_, nullptr);
  name_.clear();
  return 0;
}

int NewFile::Remove() {
  int error_number = 0;
  if (!name_.empty()) {
    SignalsHeld held;
    error_number = Unname();
    // Left behind: neither a later removal nor a signal's may then take
    // away a file that a message has named.
    UndoFileOnSignal(folder_, nullptr);
    name_.clear();
  }
  file_ = FileDescriptor();
  return error_number;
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
  if (const std::optional<int> own = NamedDescriptor(path)) {
    if (const int error_number = UnwritableDescriptor(*own)) Fail(error_number);
    descriptor_ = FileDescriptor(sys::Retried([&] { return sys::dup(*own); }));
    if (!descriptor_.is_open()) Fail(errno);
    return;
  }
  try {
    Choose(path, bytes);
  } catch (Error& error) {
    throw Abandoned(std::move(error));
  }
}

Error ReportFile::Abandoned(Error error) {
  const std::string name = new_file_.name();
  if (const int error_number = new_file_.Remove())
    error.message += "; cannot remove its new file " + QuotedPath(Shown(folder_.get(), name)) +
                     ": " + std::strerror(error_number);
  return error;
}

void ReportFile::Choose(const std::string& path, const std::optional<ReportNeeds>& bytes) {
  for (int judgement = 0; judgement < kJudgements; ++judgement)
    if (Judge(path, bytes)) return;
  throw Error{ErrorKind::kReport, "cannot write report file " + QuotedPath(name_) +
                                      ": it was replaced each time it was opened"};
}

bool ReportFile::Judge(const std::string& path, const std::optional<ReportNeeds>& bytes) {
  // The kernel follows every link on the way, and refuses those that its
  // protections forbid (fs.protected_symlinks); no link is read by hand.
  const FileDescriptor found(
      sys::Retried([&] { return sys::open(path.c_str(), O_PATH | O_CLOEXEC); }));
  if (!found.is_open()) {
    if (errno != ENOENT) Fail(errno);
    return JudgeMissing(path, bytes);
  }
  const struct stat report = Status(found.get());
  if (!S_ISREG(report.st_mode) || report.st_nlink != 1 || !FindName(path, found.get(), report))
    return OpenThroughPath(path, report) && WriteInPlace(bytes);
  // Opened for writing to learn that it may be written, and to write it in
  // place should it not be replaced. With O_CREAT the kernel applies its
  // rule of files in sticky folders (fs.protected_regular) as it does to a
  // shell's '>'.
  if (const int error_number = OpenOld(folder_.get(), base_, O_CREAT | O_NOFOLLOW)) {
    if (error_number == ELOOP) return false;  // the name has become a link
    Fail(error_number);
  }
  if (!SameFile(report, Status(old_.get()))) return false;
  const struct stat of_folder = Status(folder_.get());
  if (StickyKeeps(of_folder, report) || MountPoint(report, of_folder) || KeepsNames(folder_.get()))
    return WriteInPlace(bytes);
  return Replace(report.st_mode & 0777, bytes);
}

bool ReportFile::JudgeMissing(const std::string& path, const std::optional<ReportNeeds>& bytes) {
  OpenFolder(path);
  struct stat named;
  if (sys::Retried([&] {
        return sys::fstatat(folder_.get(), base_.c_str(), &named, AT_SYMLINK_NOFOLLOW);
      }) == 0) {
    // Something was made there meanwhile; or the path ends in a link to
    // nothing, whose file the kernel makes, following the link as it
    // follows any; either way the report is judged again.
    if (S_ISLNK(named.st_mode) && OpenOld(AT_FDCWD, path, O_CREAT) != 0) Fail(errno);
    return false;
  }
  if (errno != ENOENT) Fail(errno);
  if (KeepsNames(folder_.get())) return WriteInPlace(bytes);
  return Replace(0666, bytes);
}

void ReportFile::OpenFolder(const std::string& file) {
  const std::string folder = Folder(file);
  folder_ = FileDescriptor(sys::Retried([&] {
    return sys::open(folder.empty() ? "." : folder.c_str(), O_PATH | O_DIRECTORY | O_CLOEXEC);
  }));
  if (!folder_.is_open()) Fail(errno);
  base_ = file.substr(folder.size());
}

bool ReportFile::FindName(const std::string& path, int found, const struct stat& report) {
  for (const std::string& file : {path, OpenedPath(found)}) {
    if (file.empty()) break;
    OpenFolder(file);
    struct stat named;
    if (sys::Retried([&] {
          return sys::fstatat(folder_.get(), base_.c_str(), &named, AT_SYMLINK_NOFOLLOW);
        }) == 0 &&
        SameFile(report, named))
      return true;
  }
  return false;
}

bool ReportFile::OpenThroughPath(const std::string& path, const struct stat& report) {
  if (const int error_number = OpenOld(AT_FDCWD, path, O_CREAT)) Fail(error_number);
  return SameFile(report, Status(old_.get()));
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
bool ReportFile::Replace(unsigned mode, const std::optional<ReportNeeds>& bytes) {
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
  return true;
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

bool ReportFile::WriteInPlace(const std::optional<ReportNeeds>& bytes) {
  if (!old_.is_open()) {
    if (bytes) CheckRoom(folder_.get(), *bytes, name_);
    if (const int error_number = OpenOld(folder_.get(), base_, O_CREAT | O_EXCL | O_NOFOLLOW)) {
      if (error_number == EEXIST) return false;  // made meanwhile
      Fail(error_number);
    }
  } else if (const struct stat old = Status(old_.get()); S_ISREG(old.st_mode)) {
    // Emptying it frees its blocks before a byte is written.
    const std::uint64_t held = static_cast<std::uint64_t>(old.st_blocks) * 512;
    if (bytes) CheckRoom(old_.get(), *bytes, name_, held);
    if (sys::Retried([&] { return sys::ftruncate(old_.get(), 0); }) != 0) Fail(errno);
  }
  descriptor_ = std::move(old_);
  return true;
}

void ReportFile::Commit() {
  try {
    if (new_file_.exists() && !TakesPlace()) CopyInPlace();
  } catch (Error& error) {
    throw Abandoned(std::move(error));
  }
  // Written in place, the report is complete: as after a rename, no signal
  // may end the run as a failure any more.
  HoldSignals();
  new_file_.Remove();
}

bool ReportFile::TakesPlace() {
  SignalsHeld held;
  const int error_number = new_file_.Replace(base_);
  if (error_number == 0) held.KeepUntilExit();
  // Only a mount point that was not known for one refuses the rename so.
  else if (error_number != EBUSY)
    Fail(error_number);
  return error_number == 0;
}

// Copies the complete new file into the report in place, as cp would, for
// a report that the new file may not replace (a mount point).
void ReportFile::CopyInPlace() {
  WriteInPlace(static_cast<std::uint64_t>(Status(new_file_.get()).st_size));
  FileDescriptor to = std::move(descriptor_);
  if (const int error_number = CopyFile(new_file_.get(), to.get())) Fail(error_number);
  if (const int error_number = to.Close()) Fail(error_number);
}
