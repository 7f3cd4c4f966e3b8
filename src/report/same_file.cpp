// Telling whether the input and the report are one file.
#include "same_file.h"

#include <cerrno>

#include "error.h"
#include "file_descriptor.h"
#include "input_file.h"
#include "system_calls.h"

namespace {

// The status of what path names, "-" being the descriptor fd: 0, or the
// errno of the failure to learn it (ENOENT when nothing is there yet).
int StatusOf(const std::string& path, int fd, struct stat* status) {
  const int result = sys::Retried([&] {
    return path == "-" ? sys::fstat(fd, status) : sys::fstatat(AT_FDCWD, path.c_str(), status, 0);
  });
  return result == 0 ? 0 : errno;
}

}  // namespace

void RefuseSameFile(const std::string& input, const std::string& report) {
  const std::string input_name = InputName(input);
  const std::string report_name = report == "-" ? "(standard output)" : report;
  // A check that cannot be made refuses the run: only a file that is not
  // there yet is surely not the other.
  struct stat in, out;
  if (const int error_number = StatusOf(input, STDIN_FILENO, &in)) {
    if (error_number == ENOENT) return;
    throw InputFileError(input_name, error_number);
  }
  if (const int error_number = StatusOf(report, STDOUT_FILENO, &out)) {
    if (error_number == ENOENT) return;
    throw ReportFileError(report_name, error_number);
  }
  if (!S_ISREG(in.st_mode) || in.st_dev != out.st_dev || in.st_ino != out.st_ino) return;
  throw Error{ErrorKind::kReport, "input file " + QuotedPath(input_name) + " and report file " +
                                      QuotedPath(report_name) +
                                      " are the same file: the report would overwrite the input"};
}
