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
#include <vector>

#include "csv_import.h"
#include "driver.h"
#include "error.h"
#include "input_file.h"
#include "input_fixer.h"
#include "memory.h"
#include "options.h"
#include "output_file.h"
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

// --from-csv: reads every CSV file, then writes the input file made of
// them, after its warnings. Throws what the steps throw.
int ImportCsvFiles(const Options& options) {
  std::vector<Bytes> contents;
  for (const std::string& path : options.csv_files) {
    RefuseSameFile(path, options.report);
    contents.push_back(ReadInputFile(path));
  }
  std::vector<CsvFile> files;
  for (std::size_t i = 0; i < contents.size(); ++i)
    files.push_back({options.csv_files[i], InputName(options.csv_files[i]), contents[i]});
  const ImportedInput imported = ImportCsv(files, options.job.max_rows);
  for (const std::string& warning : imported.warnings) Say("natjoin: %s\n", warning.c_str());
  WriteOutputFile(options.report, imported.text);
  return 0;
}

// --fix: reads INPUT, then writes FIXED after the changes made, one line
// each. Throws what the steps throw.
int FixInputFile(const Options& options) {
  RefuseSameFile(options.input, options.report);
  const Bytes bytes = ReadInputFile(options.input);
  const FixedInput fixed = FixInput(InputName(options.input), bytes, options.job.max_rows);
  for (const std::string& change : fixed.changes) Say("natjoin: %s\n", change.c_str());
  WriteOutputFile(options.report, fixed.text);
  return 0;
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
  if (options.tool == Tool::kFromCsv) return ImportCsvFiles(options);
  if (options.tool == Tool::kFix) return FixInputFile(options);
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
  try {
    if (progress.enabled() && options.progress)
      job.Write(report, [&](std::uint64_t rows) { progress.Update(rows); });
    else
      job.Write(report);
    report.close();
  } catch (Error& error) {
    throw file.Abandoned(std::move(error));
  }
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
