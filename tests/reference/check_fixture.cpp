// Holds the reference to a fixture's expected results:
//   reference_check DIR/NAME.EXT
// reads DIR/NAME.EXT as the input and compares the reference's outcome with
// DIR/NAME.report (the report's bytes), DIR/NAME.status (2 for a refused
// input, 0 when missing) and DIR/NAME.stderr (natjoin's messages, naming
// the input as NAME.EXT; none when missing; for a refused input, the
// warnings before its error are not held to the reference). Exits 1 on any difference.
#include <algorithm>
#include <cstdio>
#include <fstream>
#include <iostream>
#include <sstream>
#include <string>
#include <vector>

#include "messages.h"
#include "reference.h"

namespace {

// Reads in binary so report bytes compare exactly. When the file cannot be opened it returns false
// and leaves *bytes as it was, which is how a missing .status or .stderr reads as empty.
bool ReadFile(const std::string& path, std::string* bytes) {
  std::ifstream in(path, std::ios::binary);
  if (!in) return false;
  std::ostringstream all;
  all << in.rdbuf();
  *bytes = all.str();
  return true;
}

// Returns 1 so main can print and exit in one return.
int Fail(const std::string& what) {
  std::cerr << what << "\n";
  return 1;
}

std::string Show(const reference::Warned& warned) {
  return std::string(reference::Describe(warned.kind)) + " at line " + std::to_string(warned.line);
}

}  // namespace

int main(int argc, char** argv) {
  if (argc != 2) return Fail("usage: reference_check DIR/NAME.EXT");
  const std::string input_path = argv[1];
  // For "dir/x.txt", base is "dir/x" and shown is "x.txt", the name natjoin's messages must use.
  // Without a dot, base is the whole path; without a slash, shown is too.
  const std::size_t dot = input_path.rfind('.');
  const std::size_t slash = input_path.rfind('/');
  const std::string base = input_path.substr(0, dot);
  const std::string shown = input_path.substr(slash == std::string::npos ? 0 : slash + 1);

  std::string input, status_text, stderr_text, report;
  if (!ReadFile(input_path, &input)) return Fail("cannot read " + input_path);
  ReadFile(base + ".status", &status_text);
  ReadFile(base + ".stderr", &stderr_text);
  // Any '2' in the status text marks a refused input; a missing status file leaves the text empty,
  // so the fixture counts as accepted.
  const bool refused = status_text.find('2') != std::string::npos;

  std::vector<reference::Message> messages;
  std::istringstream lines(stderr_text);
  // Every stderr line must be one of natjoin's known messages, or the check fails before running
  // the reference.
  for (std::string line; std::getline(lines, line);) {
    std::optional<reference::Message> message = reference::Classify(line, shown);
    if (!message) return Fail("not a message of natjoin: " + line);
    messages.push_back(*message);
  }

  const reference::Outcome outcome = reference::Run(input);
  if (refused) {
    // The warnings of the lines up to the error come before it.
    if (messages.empty() || messages.back().warning ||
        std::any_of(messages.begin(), messages.end() - 1,
                    [](const reference::Message& m) { return !m.warning; }))
      return Fail("a refused fixture needs one error line, last, in " + base + ".stderr");
    const reference::Message& expected = messages.back();
    if (!outcome.refused) return Fail("the reference accepts the input");
    if (outcome.refusal != expected.refusal)
      return Fail(std::string("the reference refuses with '") +
                  reference::Describe(outcome.refusal) + "', natjoin with '" +
                  reference::Describe(expected.refusal) + "'");
    // A line of 0 means natjoin gave no line. The reference must then name none, and otherwise
    // must hold the expected line among those it names.
    const bool located = expected.line != 0;
    if (located != !outcome.lines.empty() || (located && outcome.lines.count(expected.line) == 0))
      return Fail("the reference locates the refusal elsewhere than line " +
                  std::to_string(expected.line));
    return 0;
  }

  if (outcome.refused)
    return Fail(std::string("the reference refuses the input: ") +
                reference::Describe(outcome.refusal));
  if (!ReadFile(base + ".report", &report)) return Fail("cannot read " + base + ".report");
  int failed = 0;
  // at stops at the first differing byte, or at the shorter length when one report starts the
  // other; up to 120 bytes from there are shown from each.
  if (outcome.report != report) {
    std::size_t at = 0;
    while (at < report.size() && at < outcome.report.size() && report[at] == outcome.report[at])
      ++at;
    std::cerr << "the reference's report differs from byte " << at
              << " on:\n  expected: " << report.substr(at, 120)
              << "\n  reference: " << outcome.report.substr(at, 120) << "\n";
    failed = 1;
  }
  // Only kind and line are compared, as sorted lists, so the order of warnings in the stderr file
  // does not matter but a repeated warning must repeat.
  std::vector<reference::Warned> expected, got = outcome.warnings;
  for (const reference::Message& message : messages) {
    if (!message.warning) return Fail("an error line in the stderr of an accepted fixture");
    expected.push_back({message.warned, message.line});
  }
  std::sort(expected.begin(), expected.end());
  std::sort(got.begin(), got.end());
  if (expected != got) {
    std::cerr << "warnings differ:\n";
    for (const reference::Warned& w : expected) std::cerr << "  expected: " << Show(w) << "\n";
    for (const reference::Warned& w : got) std::cerr << "  reference: " << Show(w) << "\n";
    failed = 1;
  }
  // Report and warnings are both checked before returning, so one run shows both differences.
  return failed;
}
