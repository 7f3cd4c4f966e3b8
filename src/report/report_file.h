// Where the report goes. What the report's path names is judged by stat of
// the path itself, which follows every link on the way, the kernel's links
// of /dev/fd and /proc/self/fd included.
//
// A regular file with one link, or nothing yet, is replaced: the report is
// written into a new file in the folder of the file that the path names
// (symbolic links followed by name), which takes the report's place only
// once every byte is written and the file closed. The new file has no name
// while it is written where the file system allows that, so a run that
// ends in any way, SIGKILL included, leaves nothing behind; elsewhere it is
// named ".natjoin-" and six more characters, and every signal that would
// end the run removes it first. A replaced report keeps its permission
// bits, owner and group; a new one gets mode 0666 less the umask. Should
// the rename be refused as busy once the report is complete (a mount point
// that was not known for one), the new file's bytes are copied into the
// report in place, by read and write where sendfile is refused.
//
// Written to as it stands, from its current offset and neither emptied nor
// replaced: standard output (the path "-"), and a path that names one of
// the run's own open descriptors (/dev/stdout, /dev/stderr, /dev/fd/N,
// /proc/self/fd/N) that is open for writing.
//
// Written in place, opened for writing and emptied instead: what is not a regular file (a pipe, a
// terminal, a device); a file that no name leads to (a removed file still open as /dev/fd/N); a
// file with more than one hard link (a new file would break the links); a file that is a mount
// point of its own (a bind mount), which no rename may replace; a report whose owner and group a
// new file may not take, or that has extended attributes (an ACL) that a new file would lack; and a
// report whose folder takes no new file.
//
// A report that is or will be a regular file is refused before anything is
// created or emptied (one written in place included, on its own file
// system) when it is known to need more bytes than its file system has
// available, on a file system that reports its size. The space
// that the old report holds is not counted: a replaced report frees it only
// once the new one has taken its place. Every other failure is an Error
// with the system's reason, and leaves an old report as it was.
#pragma once

#include <sys/stat.h>

#include <cstdint>
#include <functional>
#include <optional>
#include <string>

#include "file_descriptor.h"

// What a report of known size needs of its file system: what the check that
// it fits weighs, and what a refusal says.
struct ReportNeeds {
  ReportNeeds(std::uint64_t bytes) : bytes(bytes) {}  // a size alone
  std::uint64_t bytes;                                // UINT64_MAX: that many or more
  bool at_least = false;                              // bytes is only the least it takes
  std::optional<std::uint64_t> rows;                  // the rows of its result, when known
  // Why it is that large, asked only for a refusal; "" or unset for no
  // reason known.
  std::function<std::string()> cause;
};

// The new file while one exists: removed when it goes, unless it has taken
// the report's place.
class NewFile {
 public:
  enum class Naming { kUnnamedWherePossible, kNamed };

  NewFile() = default;
  NewFile(const NewFile&) = delete;
  NewFile& operator=(const NewFile&) = delete;
  ~NewFile() { Remove(); }

  // Makes the file, open for reading and writing, in the folder open as
  // folder, with the permission bits mode less the umask: without a name
  // where the file system allows and naming is kUnnamedWherePossible,
  // otherwise named ".natjoin-XXXXXX". Returns 0, or the errno of the
  // failure. REQUIRES: folder outlives the file.
  int Make(int folder, unsigned mode, Naming naming = Naming::kUnnamedWherePossible);
  bool exists() const { return file_.is_open(); }
  int get() const { return file_.get(); }
  // Gives the file the name `name` in its folder, in place of what held it.
  // Returns 0, or the errno of the failure, after which the file still
  // exists but has no name; when even the name it was given could not be
  // removed, the errno of that.
  int Replace(const std::string& name);
  void Remove();

 private:
  int Name();
  int Unname();

  int folder_ = -1;
  FileDescriptor file_;
  std::string name_;  // the file's name in folder_; empty while it has none
};

class ReportFile {
 public:
  // Chooses the target of the report at path and opens it for writing;
  // bytes is the size of the report when known. Throws Error when the
  // report cannot be written, or cannot fit (see above).
  explicit ReportFile(const std::string& path,
                      const std::optional<ReportNeeds>& bytes = std::nullopt);
  ReportFile(const ReportFile&) = delete;
  ReportFile& operator=(const ReportFile&) = delete;

  // The report as messages name it: "(standard output)" for "-",
  // otherwise the path as given.
  const std::string& name() const { return name_; }
  // The descriptor to write the report to; handed over once.
  FileDescriptor TakeDescriptor() { return std::move(descriptor_); }
  // Puts the report in its place. REQUIRES: every byte has been written
  // to the descriptor and the descriptor closed without an error. Throws
  // Error when the report cannot take its place.
  void Commit();

 private:
  void Choose(const std::string& path, const std::optional<ReportNeeds>& bytes);
  [[noreturn]] void Fail(int error_number) const;
  // The status of the file open as fd; throws Error when it cannot be had.
  struct stat Status(int fd) const;
  // Opens old_ for writing as path in folder, with flags added. Returns 0,
  // or the errno of the failure.
  int OpenOld(int folder, const std::string& path, int flags = 0);
  bool MountPoint(const struct stat& report, const struct stat& of_folder) const;
  void Replace(unsigned mode, const std::optional<ReportNeeds>& bytes);
  bool KeepsOwnerAndAttributes();
  void WriteInPlace(const std::optional<ReportNeeds>& bytes);
  void CopyInPlace();

  std::string name_;
  FileDescriptor folder_;  // the folder of the file that the path names
  std::string base_;       // that file's name in folder_
  FileDescriptor old_;     // the report as it was, open for writing
  NewFile new_file_;
  FileDescriptor descriptor_;
};
