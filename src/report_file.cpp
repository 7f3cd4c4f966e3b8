// Choosing the report's target, and the new file's removal on every way
// out of a run that a process can see.
#include "report_file.h"

#include <atomic>
#include <cerrno>
#include <climits>
#include <csignal>
#include <cstdlib>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace {

// The signals that end a run and remove the new file first.
constexpr int kSignals[] = {SIGHUP, SIGINT, SIGPIPE, SIGTERM};

// The new file's path while one exists, for the signal handler, which
// reads nothing else.
std::atomic<const char*> pending_file{nullptr};
static_assert(std::atomic<const char*>::is_always_lock_free);

extern "C" void RemoveAndRaise(int signal) {
  if (const char* path = pending_file.load()) ::unlink(path);
  // The handler was reset to the default on entry (SA_RESETHAND): once it
  // returns, the signal ends the run with its usual status.
  ::raise(signal);
}

// Installs the handler for every signal in kSignals, once per process;
// a signal that the run was started with ignored stays ignored.
void CatchSignals() {
  static bool caught = false;
  if (caught) return;
  caught = true;
  for (int signal : kSignals) {
    struct sigaction action;
    if (::sigaction(signal, nullptr, &action) != 0 ||
        action.sa_handler == SIG_IGN)
      continue;
    action = {};
    action.sa_handler = RemoveAndRaise;
    action.sa_flags = SA_RESETHAND;
    sigemptyset(&action.sa_mask);
    ::sigaction(signal, &action, nullptr);
  }
}

// Holds back the signals of kSignals while it lives, so that the new file
// and the handler's knowledge of it change together.
class SignalsHeld {
 public:
  SignalsHeld() {
    sigset_t held;
    sigemptyset(&held);
    for (int signal : kSignals) sigaddset(&held, signal);
    ::sigprocmask(SIG_BLOCK, &held, &before_);
  }
  ~SignalsHeld() { ::sigprocmask(SIG_SETMASK, &before_, nullptr); }
  SignalsHeld(const SignalsHeld&) = delete;
  SignalsHeld& operator=(const SignalsHeld&) = delete;

 private:
  sigset_t before_;
};

// The folder part of path, up to and including its last '/'; "" when it
// has none.
std::string Folder(const std::string& path) {
  return path.substr(0, path.rfind('/') + 1);
}

// The path of the file that path names, following each symbolic link of
// its last part. A relative link target is read from the link's folder.
// Stops at a link that cannot be read (or after too many), which then
// still names a link.
std::string FollowLinks(std::string path) {
  for (int hops = 0; hops < 40; ++hops) {
    struct stat status;
    if (::lstat(path.c_str(), &status) != 0 || !S_ISLNK(status.st_mode)) break;
    char target[PATH_MAX];
    ssize_t size = ::readlink(path.c_str(), target, sizeof target);
    if (size <= 0 || static_cast<std::size_t>(size) == sizeof target) break;
    std::string next(target, static_cast<std::size_t>(size));
    path = next[0] == '/' ? next : Folder(path) + next;
  }
  return path;
}

// How the report is written: replaced by a new file with the permission
// bits mode, or (replace false) in place.
struct Target {
  std::string file;  // the file the report's path names, links followed
  bool replace = false;
  bool exists = false;
  unsigned mode = 0;
};

Target ChooseTarget(const std::string& path) {
  Target target{FollowLinks(path)};
  struct stat status;
  if (::lstat(target.file.c_str(), &status) != 0) {
    target.replace = errno == ENOENT;
    const mode_t mask = ::umask(0);
    ::umask(mask);
    target.mode = 0666 & ~mask;
    return target;
  }
  target.exists = true;
  target.replace = S_ISREG(status.st_mode) && status.st_nlink == 1;
  target.mode = status.st_mode & 0777;
  return target;
}

FileDescriptor OpenInPlace(const std::string& path, const std::string& name) {
  FileDescriptor file(
      ::open(path.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0666));
  if (!file.is_open()) throw FileError("write report", name, errno);
  return file;
}

}  // namespace

FileDescriptor NewFile::Make(const std::string& folder, unsigned mode) {
  CatchSignals();
  std::string path = folder + ".natjoin-XXXXXX";
  FileDescriptor file;
  {
    SignalsHeld held;
    file = FileDescriptor(::mkostemp(path.data(), O_CLOEXEC));
    if (!file.is_open()) return file;
    path_ = std::move(path);
    pending_file = path_.c_str();
  }
  if (::fchmod(file.get(), mode) != 0) {
    Remove();
    return FileDescriptor();
  }
  return file;
}

int NewFile::RenameTo(const std::string& path) {
  SignalsHeld held;
  if (::rename(path_.c_str(), path.c_str()) != 0) {
    const int error_number = errno;
    Remove();
    return error_number;
  }
  pending_file = nullptr;
  path_.clear();
  return 0;
}

void NewFile::Remove() {
  if (path_.empty()) return;
  SignalsHeld held;
  ::unlink(path_.c_str());
  pending_file = nullptr;
  path_.clear();
}

ReportFile::ReportFile(const std::string& path)
    : name_(path == "-" ? "(standard output)" : path) {
  // A file-size limit then fails the write (EFBIG) instead of ending the
  // run before it can remove the new file.
  std::signal(SIGXFSZ, SIG_IGN);
  if (path == "-") {
    descriptor_ = FileDescriptor(STDOUT_FILENO);
    return;
  }
  Target target = ChooseTarget(path);
  if (target.replace) {
    // A report that may not be written is not replaced either.
    if (target.exists &&
        ::faccessat(AT_FDCWD, target.file.c_str(), W_OK, AT_EACCESS) != 0)
      throw FileError("write report", name_, errno);
    descriptor_ = new_file_.Make(Folder(target.file), target.mode);
    file_ = std::move(target.file);
  }
  if (!descriptor_.is_open()) descriptor_ = OpenInPlace(path, name_);
}

void ReportFile::Commit() {
  if (!new_file_.exists()) return;
  if (const int error_number = new_file_.RenameTo(file_))
    throw FileError("write report", name_, error_number);
}
