// libFuzzer target: arbitrary bytes through a whole run in memory, from the
// reader through the join chain to the report. Every input must end in a
// report or in an Error; anything else (a crash, a sanitizer report, any
// other exception, which reaches std::terminate) is a finding.
//
// Inputs whose report could be huge are skipped: a cross product of a few
// tables of a few hundred rows each is enough to exhaust the fuzzer's memory
// without telling anything new. The bound is computed from the layout alone.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <cstdio>
#include <string>
#include <string_view>
#include <vector>

#include "Tabla.h"
#include "driver.h"
#include "error.h"
#include "report.h"

namespace {

constexpr std::size_t kMaxInput = 1 << 16;
constexpr double kMaxReportBytes = 16.0 * (1 << 20);

// One table block as the layout shows it: its data line count and longest
// data line.
struct Block {
  std::size_t rows = 0;
  std::size_t longest = 0;
};

// Splits what follows line 1 into runs of non-empty lines (header plus data
// lines). This over-counts: a header with an empty column list makes a table
// with no rows, after which every join is empty.
std::vector<Block> Blocks(std::string_view bytes) {
  std::vector<Block> blocks;
  bool first = true, inside = false;
  while (!bytes.empty()) {
    std::size_t lf = bytes.find('\n');
    std::string_view line = bytes.substr(0, lf);
    bytes.remove_prefix(lf == std::string_view::npos ? bytes.size() : lf + 1);
    if (lf != std::string_view::npos && !line.empty() && line.back() == '\r')
      line.remove_suffix(1);
    if (first) {
      first = false;
      continue;
    }
    if (line.empty()) {
      inside = false;
    } else if (!inside) {
      inside = true;
      blocks.emplace_back();
    } else {
      Block& block = blocks.back();
      ++block.rows;
      if (line.size() > block.longest) block.longest = line.size();
    }
  }
  return blocks;
}

// An upper bound of the bytes that the run writes and of the rows that the
// join chain holds. Each data line field of n bytes writes at most 12 * (n + 1)
// bytes, and a result line is at most AttrMax columns of 103 bytes.
double ReportBound(std::string_view bytes) {
  std::vector<Block> blocks = Blocks(bytes);
  double total = 12.0 * (static_cast<double>(bytes.size()) + 1);
  double rows = 1, width = 1;
  for (std::size_t i = 0; i < blocks.size(); ++i) {
    std::size_t kept = blocks[i].rows < SorMax ? blocks[i].rows : SorMax;
    rows *= static_cast<double>(kept);
    width += 12.0 * (static_cast<double>(blocks[i].longest) + 1);
    double line = width < AttrMax * 103 + 1 ? width : AttrMax * 103 + 1;
    if (i > 0) total += rows * line;
  }
  return total;
}

[[noreturn]] void Finding(const char* what, const std::string& detail) {
  std::fprintf(stderr, "natjoin_fuzz: %s: %s\n", what, detail.c_str());
  std::abort();
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  if (size > kMaxInput) return -1;
  std::string bytes(reinterpret_cast<const char*>(data), size);
  if (ReportBound(bytes) > kMaxReportBytes) return -1;

  std::string out;
  try {
    Job job("fuzz.in", bytes);
    for (const std::string& warning : job.Warnings())
      if (warning.rfind("warning: fuzz.in:", 0) != 0)
        Finding("warning without its location", warning);
    Report report(&out);
    job.Write(report);
    report.close();
  } catch (const Error& error) {
    // A reported error names the input, and nothing was written.
    if (error.message.rfind("fuzz.in:", 0) != 0)
      Finding("error without its location", error.message);
    if (!out.empty()) Finding("error after writing", error.message);
    return 0;
  }

  // A report begins with the command line and an empty line, holds the
  // result's header line, and ends its last line.
  std::string_view command(bytes);
  command = command.substr(0, command.find('\n'));
  if (command.size() < bytes.size() && !command.empty() && command.back() == '\r')
    command.remove_suffix(1);
  if (out.compare(0, command.size() + 2, std::string(command) + "\n\n") != 0)
    Finding("report does not begin with the command line", out.substr(0, 200));
  if (out.find("\nresult (") == std::string::npos)
    Finding("report without its result", out.substr(0, 200));
  if (out.back() != '\n') Finding("report without its last line end", out.substr(0, 200));
  return 0;
}
