// libFuzzer target: a whole run of natjoin in memory, from the reader
// through the join chain to the report, held against itself with its speed
// paths switched off and against the plain reference run of tests/reference.
// The fuzzer's bytes are either the input as they are or, when their first
// byte has its high bit set, choices that the input generator
// (support/input_generator.h) decodes into a well-formed input near the
// edges of the format and of the speed paths.
//
// Each input runs with every speed path, with every plain twin, and, for
// half of the inputs, with one speed path switched off (which one is chosen
// from the input), so that each twin is also held alone against the rest.
// Every accepted input that the reference runs on is also written in the
// result-only and CSV forms, each held against the reference's.
// A finding is
//   - a crash, a sanitizer report, or an exception other than Error (which
//     reaches std::terminate);
//   - runs with other speed paths that answer differently: other report
//     bytes, warnings, error or size known ahead;
//   - an error or warning whose text is none of natjoin's messages;
//   - a report size known ahead that is not the size written, or a size
//     measured (Job::Measure) that is not the size written or the
//     reference's count;
//   - any difference from the reference: other report bytes, one refusing
//     where the other does not, or other message texts: the error, or the
//     warnings, each compared whole and byte for byte, in order;
//   - --fix giving an input that the reference refuses or warns about,
//     that has another number of lines, or that --fix changes again;
//   - rows of a step of --explain=tsv other than the reference's join up to
//     that table (more than them, for a count that is only a least);
//   - under --strict, a refusal other than the run's own error or, for an
//     input accepted with warnings, other errors than the reference's
//     warnings made errors (all of them, in order), or a refusal of an
//     input that the reference accepts without a warning.
//
// Reports that could be huge are not written: a cross product of a few
// tables of a few hundred rows each exhausts the fuzzer's memory without
// telling anything new. Raw inputs are skipped by a bound computed from the
// layout; generated ones, whose joins keep most such products small, by
// natjoin's own count where it has one. The reference compares every pair of
// rows with a name lookup per cell, so it runs only on inputs that bound its
// work too; the runs of natjoin alone are held against each other on the rest.
// The speed paths' counts of the runs with every path are kept for fuzz/run
// (support/path_totals.h).
#include <algorithm>
#include <array>
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <functional>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "driver.h"
#include "error.h"
#include "input_fixer.h"
#include "input_generator.h"
#include "messages.h"
#include "path_totals.h"
#include "reference.h"
#include "report.h"
#include "speed_paths.h"
#include "table.h"

namespace {

constexpr std::size_t kMaxInput = 1 << 16;
constexpr double kMaxReportBytes = 16.0 * (1 << 20);
// Generated inputs are larger, and their reports are written at least
// twice: a lower bound keeps their runs fast.
constexpr double kMaxGeneratedReportBytes = 1 << 20;
constexpr double kMaxComparedReportBytes = 1 << 20;
constexpr double kMaxComparedPairs = 1 << 15;
constexpr const char* kPath = "fuzz.in";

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
    if (lf != std::string_view::npos && !line.empty() && line.back() == '\r') line.remove_suffix(1);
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

// Upper bounds of the bytes that the run writes and of the pairs of rows
// that the join chain compares. Each data line field of n bytes writes at
// most 12 * (n + 1) bytes, and a result line is at most kMaxColumns columns of
// 103 bytes.
struct Bounds {
  double report;
  double pairs;
};

Bounds Estimate(std::string_view bytes) {
  std::vector<Block> blocks = Blocks(bytes);
  Bounds bounds{12.0 * (static_cast<double>(bytes.size()) + 1), 0};
  double rows = 1, width = 1;
  for (std::size_t i = 0; i < blocks.size(); ++i) {
    const double kept = static_cast<double>(std::min<std::size_t>(blocks[i].rows, kMaxRows));
    if (i > 0) bounds.pairs += rows * kept;
    rows *= kept;
    width += 12.0 * (static_cast<double>(blocks[i].longest) + 1);
    double line = width < kMaxColumns * 103 + 1 ? width : kMaxColumns * 103 + 1;
    if (i > 0) bounds.report += rows * line;
  }
  return bounds;
}

// What natjoin answered: the report and warnings, or the error's message.
struct Answer {
  bool refused = false;
  bool written = false;            // false for a report too large to write
  std::optional<ResultSize> size;  // known ahead
  ResultSize measured{0, 0};       // by Job::Measure, once written
  std::string report;
  std::vector<std::string> warnings;  // each "warning: ..."
  std::string error;
  long error_line = 0;
};

[[noreturn]] void Finding(const std::string& what, const std::string& detail) {
  std::fprintf(stderr, "natjoin_fuzz: %s\n%s\n", what.c_str(), detail.c_str());
  std::abort();
}

// Up to 160 bytes of text from about `at` on, with bytes that would not
// show escaped.
std::string Excerpt(std::string_view text, std::size_t at) {
  std::size_t from = at < 40 ? 0 : at - 40;
  std::string shown = from > 0 ? "..." : "";
  for (std::size_t i = from; i < text.size() && i < from + 160; ++i) {
    unsigned char byte = static_cast<unsigned char>(text[i]);
    if (byte == '\n') {
      shown += "\\n";
    } else if (byte < 0x20 || byte >= 0x7f || byte == '\\') {
      char escaped[5];
      std::snprintf(escaped, sizeof escaped, "\\x%02x", byte);
      shown += escaped;
    } else {
      shown += static_cast<char>(byte);
    }
  }
  if (from + 160 < text.size()) shown += "...";
  return shown;
}

// The size known ahead is the size written.
void CheckSizeAhead(const std::optional<ResultSize>& size, std::size_t written) {
  if (!size || size->bytes == written) return;
  Finding("the size known ahead is not the report's",
          std::to_string(size->bytes) + " bytes known, " + std::to_string(written) + " written");
}

std::string Describe(const ResultSize& size) {
  return std::to_string(size.rows) + " rows, " + std::to_string(size.bytes) + " bytes";
}

std::string Describe(const std::optional<ResultSize>& size) {
  return size ? Describe(*size) : "not known";
}

// The run of natjoin that takes the options' speed paths and writes their
// form. The report is written, and then measured, when its size known
// ahead, or else the layout's bound, is within most bytes.
Answer RunNatjoin(const std::string& bytes, JobOptions options, const Bounds& bounds, double most) {
  Answer answer;
  try {
    Job job(kPath, bytes, options);
    answer.warnings = job.Warnings();
    answer.size = job.Size();
    const std::optional<ResultSize>& size = answer.size;
    if (size ? static_cast<double>(size->bytes) > most : bounds.report > most) return answer;
    Report report(&answer.report, options.paths);
    job.Write(report);
    report.close();
    answer.written = true;
    CheckSizeAhead(size, answer.report.size());
    answer.measured = job.Measure();
    if (answer.measured.bytes != answer.report.size() ||
        (size && size->rows != answer.measured.rows))
      Finding("the size measured is not the report's",
              "  measured: " + Describe(answer.measured) + "\n  known ahead: " + Describe(size) +
                  "\n  written: " + std::to_string(answer.report.size()) + " bytes");
  } catch (const WarningsRefused& refused) {
    // An error shown after the warnings of the lines before it.
    if (refused.kind != ErrorKind::kInput) Finding("an error not about the input", refused.message);
    answer.refused = true;
    answer.warnings.assign(refused.all.begin(), refused.all.end() - 1);
    answer.error = refused.message;
    answer.error_line = refused.line;
  } catch (const Error& error) {
    // A reported error is about the input, and nothing was written.
    if (error.kind != ErrorKind::kInput) Finding("an error not about the input", error.message);
    if (!answer.report.empty()) Finding("error after writing", error.message);
    answer.refused = true;
    answer.error = error.message;
    answer.error_line = error.line;
  }
  return answer;
}

// The errors of the strict run, which ends once the input is checked: the
// input's own error, or each warning made an error; none when it accepts
// the input.
std::vector<std::string> StrictErrors(const std::string& bytes) {
  try {
    Job job(kPath, bytes, JobOptions{.strict = true});
  } catch (const WarningsRefused& refused) {
    return refused.all;
  } catch (const Error& error) {
    return {error.message};
  }
  return {};
}

// A report and whose it is, as findings name it.
struct Named {
  std::string who;
  std::string_view report;
};

// A finding, "`what` different reports, from byte N", unless the two are
// the same bytes.
void SameReport(const std::string& what, const Named& one, const Named& other) {
  if (one.report == other.report) return;
  const std::size_t at =
      std::mismatch(one.report.begin(), one.report.end(), other.report.begin(), other.report.end())
          .first -
      one.report.begin();
  Finding(what + " different reports, from byte " + std::to_string(at),
          "  " + one.who + ": " + Excerpt(one.report, at) + "\n  " + other.who + ": " +
              Excerpt(other.report, at));
}

// Holds the run that took `paths` (named so in findings) against the run
// with every speed path: the same bytes, warnings and error, and the same
// size where both know it.
void CompareTwins(const Answer& fast, const Answer& twin, const std::string& paths) {
  const std::string which = "with every speed path and " + paths + ", natjoin ";
  if (fast.refused != twin.refused || fast.error != twin.error)
    Finding(which + "refuses differently",
            "  every path: " + (fast.refused ? Excerpt(fast.error, 0) : "accepts the input") +
                "\n  " + paths + ": " +
                (twin.refused ? Excerpt(twin.error, 0) : "accepts the input"));
  if (fast.warnings != twin.warnings) {
    std::string detail;
    for (const auto* answer : {&fast, &twin}) {
      detail += answer == &fast ? "  every path:" : "\n  " + paths + ":";
      for (const std::string& warning : answer->warnings) detail += "\n    " + Excerpt(warning, 0);
    }
    Finding(which + "warns differently", detail);
  }
  if (fast.size && twin.size &&
      (fast.size->rows != twin.size->rows || fast.size->bytes != twin.size->bytes))
    Finding(which + "knows another size ahead",
            "  every path: " + Describe(fast.size) + "\n  " + paths + ": " + Describe(twin.size));
  if (fast.written != twin.written)
    Finding(which + "writes the report in one run only",
            "  every path: " + Describe(fast.size) + "\n  " + paths + ": " + Describe(twin.size));
  SameReport(which + "writes", {"every path", fast.report}, {paths, twin.report});
  if (fast.measured.rows != twin.measured.rows)
    Finding(which + "measures another result", "  every path: " + Describe(fast.measured) + "\n  " +
                                                   paths + ": " + Describe(twin.measured));
}

// The speed path that the run with one path switched off goes without,
// chosen from the input; none for half of the inputs.
std::optional<SpeedPath> PathOff(const std::string& bytes) {
  const std::size_t choice = std::hash<std::string>{}(bytes) % (2 * kSpeedPathCount);
  if (choice >= kSpeedPathCount) return std::nullopt;
  return static_cast<SpeedPath>(choice);
}

// Runs the input with every speed path, with the plain twins and with one
// path switched off, and holds the others against the first, which it
// returns.
Answer RunEachWay(const std::string& bytes, const Bounds& bounds, double most) {
  StartPathCount();
  Answer fast = RunNatjoin(bytes, {.paths = SpeedPaths::All()}, bounds, most);
  KeepPathCount();
  CompareTwins(fast, RunNatjoin(bytes, {.paths = SpeedPaths::Plain()}, bounds, most),
               "every plain twin");
  if (const std::optional<SpeedPath> off = PathOff(bytes))
    CompareTwins(fast,
                 RunNatjoin(bytes, {.paths = SpeedPaths::All().With(*off, false)}, bounds, most),
                 "without " + std::string(SpeedPathName(*off)));
  return fast;
}

// What holds of any report: it begins with the command line and an empty
// line, holds the result's header line, and ends its last line.
void CheckShape(const std::string& bytes, const std::string& out) {
  std::string_view command(bytes);
  command = command.substr(0, command.find('\n'));
  if (command.size() < bytes.size() && !command.empty() && command.back() == '\r')
    command.remove_suffix(1);
  if (out.compare(0, command.size() + 2, std::string(command) + "\n\n") != 0)
    Finding("report does not begin with the command line", Excerpt(out, 0));
  if (out.find("\nresult (") == std::string::npos)
    Finding("report without its result", Excerpt(out, 0));
  if (out.back() != '\n') Finding("report without its last line end", Excerpt(out, out.size()));
}

reference::Message Classified(const std::string& text, bool warning) {
  std::optional<reference::Message> message = reference::Classify("natjoin: " + text, kPath);
  if (!message || message->warning != warning)
    Finding(std::string("unknown ") + (warning ? "warning" : "error") + " of natjoin",
            Excerpt(text, 0));
  return *message;
}

// The lines natjoin prints on standard error, given its messages without
// the leading "natjoin: ".
std::vector<std::string> Printed(const std::vector<std::string>& messages) {
  std::vector<std::string> lines;
  for (const std::string& message : messages) lines.push_back("natjoin: " + message);
  return lines;
}

std::string Describe(const std::vector<std::string>& lines) {
  std::string text;
  for (const std::string& line : lines) text += "\n    " + Excerpt(line, 0);
  return text.empty() ? " none" : text;
}

// A finding, "`what`: from line N", unless natjoin printed the lines that the
// reference expects, byte for byte and in order.
void SameMessages(const std::string& what, const std::vector<std::string>& natjoin,
                  const std::vector<std::string>& expected) {
  if (natjoin == expected) return;
  const std::size_t at =
      std::mismatch(natjoin.begin(), natjoin.end(), expected.begin(), expected.end()).first -
      natjoin.begin();
  Finding(what + ", from message " + std::to_string(at + 1),
          "  natjoin:" + Describe(natjoin) + "\n  reference:" + Describe(expected));
}

// Holds natjoin's run against the reference's in one form (named in
// findings unless it is the full report).
void Compare(const Answer& natjoin, const reference::Outcome& expected,
             const std::string& form = "") {
  const std::vector<std::string> wanted = reference::Messages(expected, kPath, false);
  if (natjoin.refused != expected.refused)
    Finding("natjoin and the reference differ on refusing the input",
            "  natjoin: " + (natjoin.refused ? Excerpt(natjoin.error, 0) : "accepts the input") +
                "\n  reference:" + Describe(wanted));
  if (natjoin.refused) {
    const reference::Message error = Classified(natjoin.error, false);
    if (error.line != natjoin.error_line)
      Finding("the error's line is not the line its message names", Excerpt(natjoin.error, 0));
    std::vector<std::string> shown = natjoin.warnings;
    shown.push_back(natjoin.error);
    SameMessages("natjoin and the reference refuse differently", Printed(shown), wanted);
    if (error.refusal != expected.refusal)
      Finding("the error is read back as another kind than the reference's",
              std::string("  read back: ") + reference::Describe(error.refusal) +
                  "\n  reference: " + reference::Describe(expected.refusal));
    return;
  }
  SameReport(form + "natjoin and the reference write", {"natjoin:  ", natjoin.report},
             {"reference", expected.report});
  if (Describe(natjoin.measured) + "\n" != reference::CountLine(expected))
    Finding(form + "natjoin measures another size than the reference's",
            "  natjoin:   " + Describe(natjoin.measured) +
                "\n  reference: " + reference::CountLine(expected));
  SameMessages(form + "natjoin and the reference warn differently", Printed(natjoin.warnings),
               wanted);
  for (std::size_t k = 0; k < natjoin.warnings.size(); ++k) {
    const reference::Warning kind = Classified(natjoin.warnings[k], true).warned;
    if (kind != expected.warnings[k].kind)
      Finding("a warning is read back as another kind than the reference's",
              Excerpt(natjoin.warnings[k], 0) + "\n  read back: " + reference::Describe(kind) +
                  "\n  reference: " + reference::Describe(expected.warnings[k].kind));
  }
}

void CompareStrict(const std::string& bytes, const Answer& natjoin,
                   const reference::Outcome& expected) {
  const std::vector<std::string> errors = StrictErrors(bytes);
  const bool refuse = expected.refused || !expected.warnings.empty();
  if (errors.empty() == refuse)
    Finding(std::string("--strict ") + (errors.empty() ? "accepts" : "refuses") + " the input",
            "  natjoin:" + Describe(Printed(errors)) +
                "\n  reference:" + Describe(reference::Messages(expected, kPath, false)));
  if (errors.empty()) return;
  if (natjoin.refused) {
    if (errors != std::vector<std::string>{natjoin.error})
      Finding("--strict refuses for another reason than the run's error",
              "  strict:" + Describe(errors) + "\n  run: " + Excerpt(natjoin.error, 0));
    return;
  }
  for (const std::string& error : errors)
    if (!Classified(error, false).strict)
      Finding("--strict refuses with an error that is no warning", Excerpt(error, 0));
  SameMessages("--strict refuses otherwise than the reference's warnings", Printed(errors),
               reference::Messages(expected, kPath, true));
}

// The rows so far and whether they are only a least, of each step of
// --explain=tsv's lines.
std::vector<std::pair<std::uint64_t, bool>> TsvSteps(const std::string& tsv) {
  std::vector<std::pair<std::uint64_t, bool>> steps;
  std::size_t at = tsv.find('\n') + 1;  // past the header line
  while (at < tsv.size()) {
    const std::size_t end = tsv.find('\n', at);
    std::vector<std::string> fields;
    for (std::size_t from = at;;) {
      const std::size_t tab = tsv.find('\t', from);
      if (tab == std::string::npos || tab > end) {
        fields.push_back(tsv.substr(from, end - from));
        break;
      }
      fields.push_back(tsv.substr(from, tab - from));
      from = tab + 1;
    }
    if (fields.size() != 8) Finding("--explain=tsv: a line without 8 fields", Excerpt(tsv, at));
    if (fields[0] != "result") steps.emplace_back(std::stoull(fields[5]), fields[6] == "1");
    at = end + 1;
  }
  return steps;
}

// Holds the rows of each step that --explain=tsv prints against the
// reference's join up to each table: equal where exact, at most them where
// only a least.
void CompareSteps(const std::string& bytes, const reference::Outcome& expected) {
  Job job(kPath, bytes, JobOptions{.paths = SpeedPaths::All(), .explain = true});
  const std::string tsv = ExplanationTsv(job.Explain());
  const std::vector<std::pair<std::uint64_t, bool>> steps = TsvSteps(tsv);
  if (steps.size() != expected.step_rows.size())
    Finding("--explain=tsv gives another number of steps than the reference", Excerpt(tsv, 0));
  for (std::size_t k = 0; k < steps.size(); ++k) {
    const auto wanted = static_cast<std::uint64_t>(expected.step_rows[k]);
    const auto [rows, at_least] = steps[k];
    if (at_least ? rows > wanted : rows != wanted)
      Finding(
          "--explain=tsv counts step " + std::to_string(k + 1) + " otherwise than the reference",
          "  natjoin: " + std::string(at_least ? "at least " : "") + std::to_string(rows) +
              "\n  reference: " + std::to_string(wanted));
  }
}

// Writes an accepted input in the result-only and CSV forms with every
// speed path and holds each against the reference's: the same warnings as
// the full report's run, and then as Compare.
void CompareForms(const std::string& bytes, const Answer& full, const Bounds& bounds) {
  struct Form {
    ReportForm ours;
    reference::Form theirs;
    const char* name;
  };
  static constexpr std::array<Form, 2> kForms = {{
      {ReportForm::kResultOnly, reference::Form::kResultOnly, "result only: "},
      {ReportForm::kCsv, reference::Form::kCsv, "CSV: "},
  }};
  for (const Form& form : kForms) {
    StartPathCount();
    const Answer natjoin =
        RunNatjoin(bytes, {.paths = SpeedPaths::All(), .form = form.ours}, bounds, kMaxReportBytes);
    KeepPathCount();
    if (natjoin.refused || natjoin.warnings != full.warnings)
      Finding(std::string(form.name) + "natjoin answers otherwise than for the full report",
              "  " +
                  (natjoin.refused ? Excerpt(natjoin.error, 0)
                                   : std::to_string(natjoin.warnings.size()) + " warnings") +
                  "\n  full report: " + std::to_string(full.warnings.size()) + " warnings");
    if (natjoin.written) Compare(natjoin, reference::Run(bytes, form.theirs), form.name);
  }
}

// --fix either refuses the input or gives one that reads without a
// warning: the reference accepts it with none, it holds as many lines, and
// fixing it again changes nothing.
void CheckFix(const std::string& bytes) {
  std::optional<FixedInput> fixed;
  try {
    fixed = FixInput(kPath, bytes, kMaxRows);
  } catch (const WarningsRefused& refused) {
    if (refused.all.empty()) Finding("--fix refuses without a reason", Excerpt(bytes, 0));
    return;
  } catch (const Error& error) {
    if (error.kind != ErrorKind::kInput)
      Finding("--fix fails otherwise than on the input", error.message);
    return;
  }
  const auto lines = [](const std::string& text) {
    return std::count(text.begin(), text.end(), '\n');
  };
  if (lines(fixed->text) != lines(bytes))
    Finding("--fix changes the number of lines", Excerpt(fixed->text, 0));
  const Bounds bounds = Estimate(fixed->text);
  if (bounds.report <= kMaxComparedReportBytes && bounds.pairs <= kMaxComparedPairs) {
    const reference::Outcome outcome = reference::Run(fixed->text);
    if (outcome.refused || !outcome.warnings.empty())
      Finding("--fix gives an input that the reference " +
                  std::string(outcome.refused ? "refuses" : "warns about"),
              "  fixed: " + Excerpt(fixed->text, 0) +
                  "\n  reference:" + Describe(reference::Messages(outcome, kPath, false)));
  }
  try {
    const FixedInput again = FixInput(kPath, fixed->text, kMaxRows);
    if (again.text != fixed->text || !again.changes.empty())
      Finding("--fix changes a fixed input",
              "  fixed: " + Excerpt(fixed->text, 0) + "\n  again: " + Excerpt(again.text, 0));
  } catch (const Error& error) {
    Finding("--fix refuses a fixed input", error.message + "\n  fixed: " + Excerpt(fixed->text, 0));
  }
}

// Where each input is written as natjoin reads it, when the environment
// names a file in NATJOIN_FUZZ_INPUT: a generated input is seen so.
std::string input_file;

void WriteInput(const std::string& bytes) {
  if (input_file.empty()) return;
  if (std::FILE* file = std::fopen(input_file.c_str(), "wb")) {
    std::fwrite(bytes.data(), 1, bytes.size(), file);
    std::fclose(file);
  }
}

}  // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***) {
  WritePathTotalsAtExit();
  if (const char* file = std::getenv("NATJOIN_FUZZ_INPUT")) input_file = file;
  return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  if (size > kMaxInput) return -1;
  const std::span<const std::uint8_t> fuzzed(data, size);
  const bool generated = IsGeneratorInput(fuzzed);
  const std::string bytes =
      generated ? GenerateInput(fuzzed) : std::string(reinterpret_cast<const char*>(data), size);
  WriteInput(bytes);
  const Bounds bounds = Estimate(bytes);
  if (!generated && bounds.report > kMaxReportBytes) return -1;

  const Answer natjoin =
      RunEachWay(bytes, bounds, generated ? kMaxGeneratedReportBytes : kMaxReportBytes);
  if (!natjoin.refused && natjoin.written) CheckShape(bytes, natjoin.report);
  if ((!natjoin.refused && !natjoin.written) || bounds.report > kMaxComparedReportBytes ||
      bounds.pairs > kMaxComparedPairs)
    return 0;
  const reference::Outcome expected = reference::Run(bytes);
  Compare(natjoin, expected);
  CompareStrict(bytes, natjoin, expected);
  if (!natjoin.refused) {
    CompareForms(bytes, natjoin, bounds);
    CompareSteps(bytes, expected);
  }
  CheckFix(bytes);
  return 0;
}
