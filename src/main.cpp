// natjoin INPUT REPORT: the natural join of the tables in INPUT, written
// with the tables themselves into REPORT.
#include <cstdio>
#include <exception>
#include <new>

#include "driver.h"
#include "error.h"
#include "memory.h"

namespace {

// ISO 8859-1 bytes: each e-acute is the single byte 0xE9.
constexpr char kUsage[] = "2 param\xE9tert k\xE9rek !\n";

int Fail(const char* message) {
  std::fprintf(stderr, "natjoin: %s\n", message);
  return 2;
}

}  // namespace

int main(int argc, char** argv) {
  if (argc < 3) {
    std::fwrite(kUsage, 1, sizeof kUsage - 1, stdout);
    return 1;
  }
  PrepareHeap();
  try {
    Job job(argv[1], ReadInputFile(argv[1]));
    Report report(OpenReportFile(argv[2]), argv[2]);
    job.Write(report);
    report.close();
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
