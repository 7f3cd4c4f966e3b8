// natjoin INPUT REPORT: the natural join of the tables in INPUT, written
// with the tables themselves into REPORT.
#include <cstdio>
#include <exception>
#include <new>

#include "driver.h"
#include "error.h"
#include "input_file.h"
#include "memory.h"
#include "report.h"
#include "report_file.h"

namespace {

// ISO 8859-1 bytes: each e-acute is the single byte 0xE9.
constexpr char kUsage[] = "2 param\xE9tert k\xE9rek !\n";
constexpr char kUsageLine[] = "usage: natjoin INPUT REPORT\n";

int Fail(const char* message) {
  std::fprintf(stderr, "natjoin: %s\n", message);
  return 2;
}

}  // namespace

int main(int argc, char** argv) {
  if (argc < 3) {
    std::fwrite(kUsage, 1, sizeof kUsage - 1, stdout);
    std::fflush(stdout);
    std::fputs(kUsageLine, stderr);
    return 1;
  }
  PrepareHeap();
  try {
    Job job(InputName(argv[1]), ReadInputFile(argv[1]));
    ReportFile file(argv[2]);
    Report report(file.TakeDescriptor(), file.name());
    job.Write(report);
    report.close();
    file.Commit();
    for (const std::string& warning : job.Warnings())
      std::fprintf(stderr, "natjoin: %s\n", warning.c_str());
    return 0;
  } catch (const Error& error) {
    return Fail(error.message.c_str());
  } catch (const std::bad_alloc&) {
    return Fail("out of memory");
  } catch (const std::exception& error) {
    std::fprintf(stderr, "natjoin: internal error: %s\n", error.what());
    return 2;
  }
}
