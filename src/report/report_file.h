// Where the report goes. What the report's path names is what the kernel
// opens by it: every link on the way is followed by the kernel alone, with
// its protections (fs.protected_symlinks), the kernel's links of /dev/fd
// and /proc/self/fd included; an existing report is opened for writing with
// O_CREAT, as a shell's '>' opens it, so that the kernel's rule of sticky
// folders (fs.protected_regular) refuses what it refuses there. Only the
// file that was opened and judged is written; a name that has come to lead
// to another file meanwhile is judged again.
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
// the run's own descriptors (/dev/stdout, /dev/stderr, /dev/fd/N,
// /proc/self/fd/N), which must be open for writing: one that is closed, or
// open for reading only (/dev/stdin, a pipe's end), is refused as a bad
// file descriptor.
//
// Written in place, opened for writing and emptied instead: what is not a regular file (a pipe, a
// terminal, a device); a file that no name leads to (a removed file still open as /dev/fd/N); a
// file with more than one hard link (a new file would break the links); a file that is a mount
// point of its own (a bind mount), which no rename may replace; a report whose owner and group a
// new file may not take, or that has extended attributes (an ACL) that a new file would lack; a
// report whose folder takes no new file; and one in a folder that keeps its names (append-only or
// immutable), where a report that does not exist yet is made directly.
//
// A report that is or will be a regular file is refused before anything is
// created or emptied (one written in place included, on its own file
// system) when it is known to need more bytes than its file system has
// available, on a file system that reports its size. The space
// that a replaced report holds is not counted: it is freed only once the
// new one has taken its place; that of a report emptied in place is. Every
// other failure is an Error with the system's reason, and leaves an old
// report as it was; a named new file whose name cannot be removed then is
// named in its message.
//
// Once the report is complete and in its place (from the rename on), every
// signal is held until the process ends: the run has succeeded.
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
  // Its name in its folder; "" while it has none.
  const std::string& name() const { return name_; }
  // Gives the file the name `name` in its folder, in place of what held it.
  // Returns 0, or the errno of the failure, after which the file still
  // exists but has no name; when even the name it was given could not be
  // removed, the errno of that.
  int Replace(const std::string& name);
  // Closes the file and removes its name, if it has one. Returns 0, or the
  // errno of a removal that failed (tried again first), after which the
  // file is left behind under that name and no longer known for its own.
  int Remove();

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
  // Puts the report in its place, and holds every signal from then until
  // the process ends. REQUIRES: every byte has been written to the
  // descriptor and the descriptor closed without an error. Throws Error
  // when the report cannot take its place.
  void Commit();
  // Removes the new file of a run that failed with error, if there is one.
  // Returns error, its message naming the file should it stay behind:
  // "...; cannot remove its new file '/dir/.natjoin-Ab12Cd': REASON".
  Error Abandoned(Error error);

 private:
  // How often the report is judged, at most, when its name has come to
  // lead to another file each time it was opened.
  static constexpr int kJudgements = 8;

  void Choose(const std::string& path, const std::optional<ReportNeeds>& bytes);
  // Judges what path names now and opens the report's target; false when
  // the name came to lead to another file meanwhile, so that it is judged
  // again.
  bool Judge(const std::string& path, const std::optional<ReportNeeds>& bytes);
  // The same for a path that names nothing yet.
  bool JudgeMissing(const std::string& path, const std::optional<ReportNeeds>& bytes);
  // Opens the folder of file as folder_, and sets base_ to its last part.
  void OpenFolder(const std::string& file);
  // Finds the name that leads to the file open as found, whose status is
  // report, without following a link: the path's own last part, or the
  // path that the kernel tells of the file it opened. Sets folder_ and
  // base_; false when no name in sight leads to that file.
  bool FindName(const std::string& path, int found, const struct stat& report);
  // Opens old_ for writing through path, as the kernel follows it; false
  // when it is no longer the file whose status is report.
  bool OpenThroughPath(const std::string& path, const struct stat& report);
  [[noreturn]] void Fail(int error_number) const;
  // The status of the file open as fd; throws Error when it cannot be had.
  struct stat Status(int fd) const;
  // Opens old_ for writing as path in folder, with flags added. Returns 0,
  // or the errno of the failure.
  int OpenOld(int folder, const std::string& path, int flags = 0);
  bool MountPoint(const struct stat& report, const struct stat& of_folder) const;
  // Makes the new file that replaces the report, or writes the report in
  // place where the folder, the report's owner or its attributes rule a
  // new file out. False as Judge is.
  bool Replace(unsigned mode, const std::optional<ReportNeeds>& bytes);
  bool KeepsOwnerAndAttributes();
  // Opens the report to be written in place: old_, emptied when it is a
  // regular file, or where there is none, a file made as base_ in folder_.
  // The room is checked before anything is emptied or made. False when a
  // file was made as base_ meanwhile.
  bool WriteInPlace(const std::optional<ReportNeeds>& bytes);
  bool TakesPlace();
  void CopyInPlace();

  std::string name_;
  FileDescriptor folder_;  // the folder of the file that the path names
  std::string base_;       // that file's name in folder_
  FileDescriptor old_;     // the report as it was, open for writing
  NewFile new_file_;
  FileDescriptor descriptor_;
};
