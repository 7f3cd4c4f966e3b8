// Where the report goes. A report that is a regular file with one link, or
// that does not exist yet, is written into a new file in the same folder,
// named ".natjoin-" and six more characters, which takes the report's place
// only once every byte is written and the file closed: a run that fails,
// or that SIGINT, SIGTERM, SIGHUP or SIGPIPE stops, removes the new file
// and leaves the old report as it was. (SIGKILL leaves both.) A symbolic
// link is followed: the file it names is replaced, the link stays.
//
// Everything else is written in place, opened for writing and emptied:
// standard output (the path "-"), what is not a regular file (a device, a
// FIFO, a terminal), a file with more than one hard link (a new file would
// break the links), and a report whose folder takes no new file.
#pragma once

#include <string>

#include "file_descriptor.h"

// The new file while one exists: removed when it goes, unless it has been
// renamed into the report's place.
class NewFile {
 public:
  NewFile() = default;
  NewFile(const NewFile&) = delete;
  NewFile& operator=(const NewFile&) = delete;
  ~NewFile() { Remove(); }

  // Creates the file exclusively in folder ("" or a path ending in '/')
  // with the permission bits mode. Returns a closed descriptor when the
  // folder takes no new file.
  FileDescriptor Make(const std::string& folder, unsigned mode);
  bool exists() const { return !path_.empty(); }
  // Renames the file to path. Returns 0, or the errno of a failed rename;
  // either way the new file is gone afterwards.
  int RenameTo(const std::string& path);
  void Remove();

 private:
  std::string path_;  // empty when there is none
};

class ReportFile {
 public:
  // Chooses the target of the report at path and opens it for writing.
  // Throws Error when the report cannot be written.
  explicit ReportFile(const std::string& path);
  ReportFile(const ReportFile&) = delete;
  ReportFile& operator=(const ReportFile&) = delete;

  // The report as messages name it: "(standard output)" for "-",
  // otherwise the path as given.
  const std::string& name() const { return name_; }
  // The descriptor to write the report to; handed over once.
  FileDescriptor TakeDescriptor() { return std::move(descriptor_); }
  // Puts the report in its place. REQUIRES: every byte has been written
  // to the descriptor and the descriptor closed without an error. Throws
  // Error when the new file cannot take the report's place.
  void Commit();

 private:
  std::string name_;
  std::string file_;  // the file the path names, symbolic links followed
  NewFile new_file_;
  FileDescriptor descriptor_;
};
