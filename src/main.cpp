// natjoin [OPTION]... INPUT REPORT: the natural join of the tables in INPUT,
// written with the tables themselves into REPORT.
#include <cerrno>
#include <csignal>
#include <cstdarg>
#include <cstdio>
#include <cstring>
#include <exception>
#include <new>
#include <optional>
#include <string>

#include "driver.h"
#include "error.h"
#include "input_file.h"
#include "memory.h"
#include "options.h"
#include "progress.h"
#include "report.h"
#include "report_file.h"
#include "same_file.h"
#include "system_calls.h"

namespace {

// Prints on standard error as std::fprintf does, with SIGPIPE ignored
// meanwhile: a standard error that nobody reads loses the message, but
// never ends the run or changes its exit status.
[[gnu::format(printf, 1, 2)]] void Say(const char* format, ...) {
  struct sigaction ignore = {}, before;
  ignore.sa_handler = SIG_IGN;
  sigemptyset(&ignore.sa_mask);
  ::sigaction(SIGPIPE, &ignore, &before);
  std::va_list arguments;
  va_start(arguments, format);
  std::vfprintf(stderr, format, arguments);
  va_end(arguments);
  ::sigaction(SIGPIPE, &before, nullptr);
}

int Fail(const Error& error) {
  Say("natjoin: %s\n", error.message.c_str());
  return ExitStatus(error.kind);
}

// "ROWS rows, BYTES bytes" for --count; a figure that saturated is "at
// least" that many.
std::string CountLine(const ResultSize& size) {
  auto figure = [](std::uint64_t n, const char* noun) {
    return (n == UINT64_MAX ? "at least " : "") + std::to_string(n) + noun;
  };
  return figure(size.rows, " rows, ") + figure(size.bytes, " bytes\n");
}

// What the report needs of its file system, for the check that it fits.
std::optional<ReportNeeds> Needs(const Job& job, const std::optional<ResultSize>& size) {
  if (!size) return std::nullopt;
  ReportNeeds needs(size->bytes);
  needs.at_least = !size->exact;
  needs.rows = size->rows;
  needs.cause = [&job] { return job.CrossProducts(); };
  return needs;
}

// Prints --count's line. Returns the exit status.
int PrintCount(const Job& job) {
  const std::string line = CountLine(job.Measure());
  if (std::fputs(line.c_str(), stdout) >= 0 && std::fflush(stdout) == 0) return 0;
  return Fail(Error{ErrorKind::kReport, "write error: " + std::string(std::strerror(errno))});
}

// Prints --explain's table. Returns the exit status.
int PrintExplanation(const Job& job, ExplainForm form) {
  const Explanation explanation = job.Explain();
  const std::string text =
      form == ExplainForm::kTsv ? ExplanationTsv(explanation) : ExplanationTable(explanation);
  if (std::fputs(text.c_str(), stdout) >= 0 && std::fflush(stdout) == 0) return 0;
  return Fail(Error{ErrorKind::kReport, "write error: " + std::string(std::strerror(errno))});
}

// The run once the command line is read: the job, its warnings, then the
// count or the report. Throws what the steps throw.
int Run(const Options& options, Progress::Clock::time_point start) {
  PrepareHeap();
  const bool explain = options.explain != ExplainForm::kNone;
  if (!options.count && !explain) RefuseSameFile(options.input, options.report);
  JobOptions job_options = options.job;
  job_options.explain = explain;
  Job job(InputName(options.input), ReadInputFile(options.input), job_options);
  // Shown before the result is written, so that a long run shows them first.
  for (const std::string& warning : job.Warnings()) Say("natjoin: %s\n", warning.c_str());
  if (options.count) return PrintCount(job);
  if (explain) return PrintExplanation(job, options.explain);
  const std::optional<ResultSize> size = job.Size();
  ReportFile file(options.report, Needs(job, size));
  FileDescriptor descriptor = file.TakeDescriptor();
  Progress progress(start, descriptor.get(), size ? std::optional(size->rows) : std::nullopt);
  Report report(std::move(descriptor), file.name(), size ? size->bytes : UINT64_MAX,
                options.job.paths);
  if (progress.enabled() && options.progress)
    job.Write(report, [&](std::uint64_t rows) { progress.Update(rows); });
  else
    job.Write(report);
  report.close();
  file.Commit();
  progress.Clear();
  return 0;
}

}  // namespace

int main(int argc, char** argv) {
  sys::ArmFaults();
  const Progress::Clock::time_point start = Progress::Clock::now();
  try {
    int status = 0;
    const std::optional<Options> options = ParseOptions(argc, argv, &status);
    if (!options) return status;
    return Run(*options, start);
  } catch (const WarningsRefused& refused) {
    for (const std::string& message : refused.all) Say("natjoin: %s\n", message.c_str());
    return ExitStatus(refused.kind);
  } catch (const Error& error) {
    return Fail(error);
  } catch (const std::bad_alloc&) {
    return Fail(Error{ErrorKind::kMemory, "out of memory"});
  } catch (const std::exception& error) {
    return Fail(Error{ErrorKind::kInternal, std::string("internal error: ") + error.what()});
  }
}
