// The reference run as a command, for holding natjoin to it on files:
//   reference_run INPUT FOLDER
// writes into FOLDER what `natjoin [OPTIONS] INPUT -` would print on
// standard output for each choice of options, into a file named after
// them: "full" (no option), "result-only", "csv", "count",
// "count-result-only" and "count-csv". Exits 2 with nothing written when
// the reference refuses the input, 1 on a bad command line.
#include <fstream>
#include <iostream>
#include <sstream>
#include <string>

#include "reference.h"

int main(int argc, char** argv) {
  if (argc != 3) {
    std::cerr << "usage: reference_run INPUT FOLDER\n";
    return 1;
  }
  std::ifstream in(argv[1], std::ios::binary);
  if (!in) {
    std::cerr << "cannot read " << argv[1] << "\n";
    return 1;
  }
  std::ostringstream bytes;
  bytes << in.rdbuf();
  const std::string folder = argv[2];
  const struct {
    reference::Form form;
    const char* name;
  } forms[] = {{reference::Form::kFull, "full"},
               {reference::Form::kResultOnly, "result-only"},
               {reference::Form::kCsv, "csv"}};
  for (const auto& form : forms) {
    const reference::Outcome outcome = reference::Run(bytes.str(), form.form);
    if (outcome.refused) return 2;
    const std::string name = form.name;
    std::ofstream(folder + "/" + name, std::ios::binary) << outcome.report;
    std::ofstream(folder + "/count" + (name == "full" ? "" : "-" + name), std::ios::binary)
        << reference::CountLine(outcome);
  }
  return 0;
}
