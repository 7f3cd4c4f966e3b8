// The one door through which natjoin makes the system calls on its files
// (the input, the report, the report's folder and the new file) and asks
// the system for large blocks of memory. Each entry behaves as the libc
// call of the same name. In a build with NATJOIN_FAULTS the entries are
// functions that may fail on purpose, as the environment variable
// NATJOIN_FAIL asks (see ArmFaults); otherwise they are the libc calls
// themselves, inline, and cost nothing.
//
// The Retried* helpers are what the rest of natjoin calls: they make a call
// again for as long as it fails with EINTR or EAGAIN, so that neither ever
// becomes an error.
#pragma once

#include <fcntl.h>
#include <poll.h>
#include <sys/ioctl.h>
#include <sys/mman.h>
#include <sys/sendfile.h>
#include <sys/stat.h>
#include <sys/statvfs.h>
#include <sys/types.h>
#include <sys/xattr.h>
#include <unistd.h>

#include <cerrno>
#include <cstddef>
#include <cstdio>

namespace sys {

#ifdef NATJOIN_FAULTS

// Reads NATJOIN_FAIL and counts or fails from then on: "alloc:N" fails the
// Nth allocation (operator new, and the blocks that memory.cpp maps),
// "io:N:ERRNO" fails the Nth call of this file with the errno named ERRNO
// (EIO, ENOSPC, EINTR, EAGAIN, ...), "short:N" makes the Nth write write
// half of what it is asked, "pause:N:MILLISECONDS" waits that long before
// the Nth call, once it has said "natjoin: faults: pause at call N" on
// standard error (so that a test may change the files meanwhile),
// "signal:N:NAME" raises the signal NAME (SIGTERM, ...) just before the Nth
// call, "named" makes every new file named, as on a file system without
// unnamed files (O_TMPFILE fails with EOPNOTSUPP), and "count" fails
// nothing but prints "natjoin: faults: A allocations, C calls" on standard
// error at exit. Up to eight of them may be given, comma-separated
// ("io:9:EBUSY,io:12:EINVAL"). Unset or empty, nothing fails. Exits with
// status 1 on any other value.
void ArmFaults();
// Whether the allocation about to be made is to fail, counting it.
bool AllocationFails();

int open(const char* path, int flags, mode_t mode = 0);
int openat(int folder, const char* path, int flags, mode_t mode = 0);
ssize_t read(int fd, void* bytes, std::size_t size);
ssize_t pread(int fd, void* bytes, std::size_t size, off_t offset);
ssize_t write(int fd, const void* bytes, std::size_t size);
int fstat(int fd, struct stat* status);
int fstatat(int folder, const char* path, struct stat* status, int flags);
int statx(int folder, const char* path, int flags, unsigned mask, struct statx* status);
int fstatvfs(int fd, struct statvfs* space);
ssize_t readlink(const char* path, char* target, std::size_t size);
// ioctl with an int argument (FS_IOC_GETFLAGS).
int ioctl(int fd, unsigned long request, int* argument);
ssize_t sendfile(int to, int from, off_t* offset, std::size_t size);
int ftruncate(int fd, off_t size);
int fchmod(int fd, mode_t mode);
int fchown(int fd, uid_t owner, gid_t group);
ssize_t flistxattr(int fd, char* names, std::size_t size);
ssize_t fgetxattr(int fd, const char* name, void* value, std::size_t size);
int dup(int fd);
int fcntl(int fd, int command);  // a command without an argument (F_GETFL)
int linkat(int from_folder, const char* from, int to_folder, const char* to, int flags);
int renameat(int from_folder, const char* from, int to_folder, const char* to);
int unlinkat(int folder, const char* path, int flags);
// Like close, the descriptor is closed even when it reports a failure.
int close(int fd);
void* mmap(std::size_t size);

#else

inline void ArmFaults() {}
inline bool AllocationFails() { return false; }

inline int open(const char* path, int flags, mode_t mode = 0) { return ::open(path, flags, mode); }
inline int openat(int folder, const char* path, int flags, mode_t mode = 0) {
  return ::openat(folder, path, flags, mode);
}
inline ssize_t read(int fd, void* bytes, std::size_t size) { return ::read(fd, bytes, size); }
inline ssize_t pread(int fd, void* bytes, std::size_t size, off_t offset) {
  return ::pread(fd, bytes, size, offset);
}
inline ssize_t write(int fd, const void* bytes, std::size_t size) {
  return ::write(fd, bytes, size);
}
inline int fstat(int fd, struct stat* status) { return ::fstat(fd, status); }
inline int fstatat(int folder, const char* path, struct stat* status, int flags) {
  return ::fstatat(folder, path, status, flags);
}
inline int statx(int folder, const char* path, int flags, unsigned mask, struct statx* status) {
  return ::statx(folder, path, flags, mask, status);
}
inline int fstatvfs(int fd, struct statvfs* space) { return ::fstatvfs(fd, space); }
inline ssize_t readlink(const char* path, char* target, std::size_t size) {
  return ::readlink(path, target, size);
}
inline int ioctl(int fd, unsigned long request, int* argument) {
  return ::ioctl(fd, request, argument);
}
inline ssize_t sendfile(int to, int from, off_t* offset, std::size_t size) {
  return ::sendfile(to, from, offset, size);
}
inline int ftruncate(int fd, off_t size) { return ::ftruncate(fd, size); }
inline int fchmod(int fd, mode_t mode) { return ::fchmod(fd, mode); }
inline int fchown(int fd, uid_t owner, gid_t group) { return ::fchown(fd, owner, group); }
inline ssize_t flistxattr(int fd, char* names, std::size_t size) {
  return ::flistxattr(fd, names, size);
}
inline ssize_t fgetxattr(int fd, const char* name, void* value, std::size_t size) {
  return ::fgetxattr(fd, name, value, size);
}
inline int dup(int fd) { return ::fcntl(fd, F_DUPFD_CLOEXEC, 0); }
inline int fcntl(int fd, int command) { return ::fcntl(fd, command); }
inline int linkat(int from_folder, const char* from, int to_folder, const char* to, int flags) {
  return ::linkat(from_folder, from, to_folder, to, flags);
}
inline int renameat(int from_folder, const char* from, int to_folder, const char* to) {
  return ::renameat(from_folder, from, to_folder, to);
}
inline int unlinkat(int folder, const char* path, int flags) {
  return ::unlinkat(folder, path, flags);
}
inline int close(int fd) { return ::close(fd); }
inline void* mmap(std::size_t size) {
  return ::mmap(nullptr, size, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
}

#endif

// Whether a call that failed with error_number is worth making again.
inline bool Transient(int error_number) { return error_number == EINTR || error_number == EAGAIN; }

// call() made again while it fails (returns -1) with EINTR or EAGAIN.
template <class Call>
auto Retried(Call call) {
  for (;;) {
    auto result = call();
    if (result != -1 || !Transient(errno)) return result;
  }
}

// The same for a call on fd that waits for `events` (POLLIN, POLLOUT) before
// it tries again after EAGAIN, so that a descriptor that does not block
// (a pipe made so) is waited for rather than spun on.
template <class Call>
auto RetriedOn(int fd, short events, Call call) {
  for (;;) {
    auto result = call();
    if (result != -1 || !Transient(errno)) return result;
    if (errno == EAGAIN) {
      pollfd wait = {fd, events, 0};
      ::poll(&wait, 1, -1);
    }
  }
}

// close(fd), where EINTR or EAGAIN counts as closed (Linux frees the
// descriptor whatever close says). Returns 0, or the errno of the failure.
inline int Close(int fd) { return sys::close(fd) == 0 || Transient(errno) ? 0 : errno; }

}  // namespace sys
