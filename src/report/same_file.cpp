// Telling whether the input and the report are one file.
#include "same_file.h"

#include <sys/stat.h>
#include <unistd.h>

#include "error.h"
#include "input_file.h"

namespace {

// What path names, "-" being the descriptor fd; false when it cannot be
// learnt (a report that does not exist yet).
bool StatusOf(const std::string& path, int fd, struct stat* status) {
  return path == "-" ? ::fstat(fd, status) == 0 : ::stat(path.c_str(), status) == 0;
}

}  // namespace

void RefuseSameFile(const std::string& input, const std::string& report) {
  struct stat in, out;
  if (!StatusOf(input, STDIN_FILENO, &in) || !StatusOf(report, STDOUT_FILENO, &out) ||
      !S_ISREG(in.st_mode) || in.st_dev != out.st_dev || in.st_ino != out.st_ino)
    return;
  throw Error{ErrorKind::kReport, "input file " + Quoted(InputName(input)) + " and report file " +
                                      Quoted(report == "-" ? "(standard output)" : report) +
                                      " are the same file: the report would overwrite the input"};
}
