// Holds the reference to a fixture's expected results:
//   reference_check DIR/NAME.EXT
// reads DIR/NAME.EXT as the input and compares the reference's outcome with
// DIR/NAME.report (the report's bytes), DIR/NAME.status (2 for a refused
// input, 0 when missing) and DIR/NAME.stderr (natjoin's messages, naming
// the input as NAME.EXT, byte for byte and in order; none when missing).
// Exits 1 on any difference.
#include <fstream>
#include <iostream>
#include <sstream>
#include <string>
#include <vector>

#include "reference.h"

namespace {

bool ReadFile(const std::string& path, std::string* bytes) {
  std::ifstream in(path, std::ios::binary);
  if (!in) return false;
  std::ostringstream all;
  all << in.rdbuf();
  *bytes = all.str();
  return true;
}

int Fail(const std::string& what) {
  std::cerr << what << "\n";
  return 1;
}

}  // namespace

int main(int argc, char** argv) {
  if (argc != 2) return Fail("usage: reference_check DIR/NAME.EXT");
  const std::string input_path = argv[1];
  const std::size_t dot = input_path.rfind('.');
  const std::size_t slash = input_path.rfind('/');
  const std::string base = input_path.substr(0, dot);
  const std::string shown = input_path.substr(slash == std::string::npos ? 0 : slash + 1);

  std::string input, status_text, stderr_text, report;
  if (!ReadFile(input_path, &input)) return Fail("cannot read " + input_path);
  ReadFile(base + ".status", &status_text);
  ReadFile(base + ".stderr", &stderr_text);
  const bool refused = status_text.find('2') != std::string::npos;

  const reference::Outcome outcome = reference::Run(input);
  int failed = 0;
  if (outcome.refused != refused) {
    std::cerr << "the reference " << (outcome.refused ? "refuses" : "accepts")
              << " the input, natjoin " << (refused ? "refuses" : "accepts") << " it\n";
    failed = 1;
  }
  std::string messages;
  for (const std::string& line : reference::Messages(outcome, shown, false))
    messages += line + "\n";
  if (messages != stderr_text) {
    std::cerr << "the messages differ:\n  expected:\n"
              << stderr_text << "  reference:\n"
              << messages;
    failed = 1;
  }
  if (refused || outcome.refused) return failed;

  if (!ReadFile(base + ".report", &report)) return Fail("cannot read " + base + ".report");
  if (outcome.report != report) {
    std::size_t at = 0;
    while (at < report.size() && at < outcome.report.size() && report[at] == outcome.report[at])
      ++at;
    std::cerr << "the reference's report differs from byte " << at
              << " on:\n  expected: " << report.substr(at, 120)
              << "\n  reference: " << outcome.report.substr(at, 120) << "\n";
    failed = 1;
  }
  return failed;
}
