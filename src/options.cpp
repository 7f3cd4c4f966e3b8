// Option parsing with getopt_long, and the texts of --help and --version.
#include "options.h"

#include <getopt.h>

#include <cstdio>
#include <string>
#include <vector>

#include "error.h"

namespace {

// ISO 8859-1 bytes: each e-acute is the single byte 0xE9.
constexpr char kMissingOperand[] = "2 param\xE9tert k\xE9rek !\n";
constexpr char kUsageLine[] = "usage: natjoin [OPTION]... INPUT REPORT\n";
constexpr char kTryHelp[] = "Try 'natjoin --help' for more information.\n";
constexpr char kHelp[] =
    "Joins the tables of INPUT from the left on the column names they share, and\n"
    "writes them and the joined table \"result\" to REPORT. '-' is standard input\n"
    "or standard output.\n"
    "\n"
    "      --strict   refuse an input that draws a warning, as an error (exit 2)\n"
    "  -h, --help     show this help and exit\n"
    "  -V, --version  show the version and exit\n"
    "\n"
    "The manual, with the input format and every message: man natjoin\n";

constexpr int kStrict = 256;  // --strict has no short form
constexpr option kOptions[] = {
    {"help", no_argument, nullptr, 'h'},
    {"version", no_argument, nullptr, 'V'},
    {"strict", no_argument, nullptr, kStrict},
    {nullptr, 0, nullptr, 0},
};

int UsageError(const std::string& message) {
  std::fprintf(stderr, "natjoin: %s\n%s%s", message.c_str(), kUsageLine, kTryHelp);
  return ExitStatus(ErrorKind::kUsage);
}

// The option that getopt_long did not take: a short one (optopt) or, when
// optopt is 0 or names an option that exists, the long one just passed.
std::string Unknown(char** argv) {
  if (optopt != 0 && optopt != 'h' && optopt != 'V' && optopt != kStrict)
    return std::string("-") + static_cast<char>(optopt);
  return argv[optind - 1];
}

}  // namespace

std::optional<Options> ParseOptions(int argc, char** argv, int* status) {
  Options options;
  opterr = 0;  // the messages are natjoin's own
  for (int option; (option = getopt_long(argc, argv, "hV", kOptions, nullptr)) != -1;) {
    switch (option) {
      case 'h':
        std::fputs(kUsageLine, stdout);
        std::fputs(kHelp, stdout);
        *status = 0;
        return std::nullopt;
      case 'V':
        std::fputs("natjoin " NATJOIN_VERSION "\n", stdout);
        *status = 0;
        return std::nullopt;
      case kStrict:
        options.strict = true;
        break;
      default:
        *status = UsageError("unknown option '" + Unknown(argv) + "'");
        return std::nullopt;
    }
  }
  const std::vector<std::string> operands(argv + optind, argv + argc);
  if (operands.size() < 2) {
    std::fwrite(kMissingOperand, 1, sizeof kMissingOperand - 1, stdout);
    std::fflush(stdout);
    std::fputs(kUsageLine, stderr);
    std::fputs(kTryHelp, stderr);
    *status = ExitStatus(ErrorKind::kUsage);
    return std::nullopt;
  }
  if (operands.size() > 2) {
    *status = UsageError("extra operand '" + operands[2] + "'");
    return std::nullopt;
  }
  options.input = operands[0];
  options.report = operands[1];
  return options;
}
