// Option parsing with getopt_long, and the texts of --help and --version.
#include "options.h"

#include <getopt.h>

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

#include "error.h"
#include "join_plan.h"

namespace {

// ISO 8859-1 bytes: each e-acute is the single byte 0xE9.
constexpr char kMissingOperand[] = "2 param\xE9tert k\xE9rek !\n";
constexpr char kUsageLine[] = "usage: natjoin [OPTION]... INPUT REPORT\n";
constexpr char kTryHelp[] = "Try 'natjoin --help' for more information.\n";
constexpr char kHelp[] =
    "   or: natjoin --count [OPTION]... INPUT\n"
    "   or: natjoin --fix [--max-rows N] INPUT FIXED\n"
    "   or: natjoin --from-csv [--max-rows N] FILE.csv... INPUT\n"
    "Joins the tables of INPUT from the left on the column names they share, and\n"
    "writes them and the joined table \"result\" to REPORT. '-' is standard input\n"
    "or standard output.\n"
    "\n"
    "      --strict       refuse an input that draws a warning, as an error (exit 2)\n"
    "      --result-only  write only the table \"result\": its header and data lines\n"
    "      --csv          write only the table \"result\", as CSV with a header row\n"
    "      --count        write no report; print the result's rows and the bytes of\n"
    "                     the report: \"ROWS rows, BYTES bytes\"\n"
    "      --fix INPUT FIXED\n"
    "                     write INPUT as it was most likely meant into FIXED:\n"
    "                     columns in name order, SQL types made int or char(N)\n"
    "      --from-csv FILE.csv... INPUT\n"
    "                     write an input file of one table per CSV file\n"
    "      --max-rows N   read at most N data lines into a table (default 10000,\n"
    "                     at most 1073741822); the rest are dropped with a warning\n"
    "  -h, --help         show this help and exit\n"
    "  -V, --version      show the version and exit\n"
    "\n"
    "Examples:\n"
    "  natjoin --fix hand.txt fixed.txt && natjoin --strict fixed.txt report.txt\n"
    "  natjoin --from-csv orders.csv customers.csv - | natjoin --csv - -\n"
    "  natjoin --max-rows 1000000 big.txt report.txt\n"
    "\n"
    "The manual, with the input format and every message: man natjoin\n";

// The long options without a short form.
enum : int { kStrict = 256, kResultOnly, kCsv, kCount, kMaxRowsOption, kFix, kFromCsv };
constexpr option kOptions[] = {
    {"help", no_argument, nullptr, 'h'},
    {"version", no_argument, nullptr, 'V'},
    {"strict", no_argument, nullptr, kStrict},
    {"result-only", no_argument, nullptr, kResultOnly},
    {"csv", no_argument, nullptr, kCsv},
    {"count", no_argument, nullptr, kCount},
    {"max-rows", required_argument, nullptr, kMaxRowsOption},
    {"fix", no_argument, nullptr, kFix},
    {"from-csv", no_argument, nullptr, kFromCsv},
    {nullptr, 0, nullptr, 0},
};

int UsageError(const std::string& message) {
  std::fprintf(stderr, "natjoin: %s\n%s%s", message.c_str(), kUsageLine, kTryHelp);
  return ExitStatus(ErrorKind::kUsage);
}

// The option that getopt_long did not take: a short one (optopt) or, when
// optopt is 0 or names an option that exists, the long one just passed.
std::string Unknown(char** argv) {
  if (optopt != 0 && optopt != 'h' && optopt != 'V' && optopt < kStrict)
    return std::string("-") + static_cast<char>(optopt);
  return argv[optind - 1];
}

// Writes text on standard output for --help or --version and returns the
// exit status: 0, or 1 after "natjoin: write error: REASON" on standard
// error when it did not all arrive (a full disk, a closed standard output).
int Show(const char* text) {
  if (std::fputs(text, stdout) >= 0 && std::fflush(stdout) == 0) return 0;
  std::fprintf(stderr, "natjoin: write error: %s\n", std::strerror(errno));
  return ExitStatus(ErrorKind::kUsage);
}

// What is missing from the operands given, for the message that names it.
std::string Missing(const std::vector<std::string>& operands, bool count, Tool tool) {
  if (tool == Tool::kFix)
    return operands.empty() ? "missing INPUT and FIXED operands"
                            : "missing FIXED operand after '" + operands[0] + "'";
  if (tool == Tool::kFromCsv)
    return operands.empty() ? "missing FILE.csv and INPUT operands"
                            : "missing INPUT operand after '" + operands[0] + "'";
  if (count) return "missing INPUT operand";
  if (operands.empty()) return "missing INPUT and REPORT operands";
  return "missing REPORT operand after " + QuotedPath(operands[0]);
}

// Reads N of --max-rows: decimal digits alone, 1 to kMaxJoinedRows.
bool ParseMaxRows(const char* text, std::int64_t* rows) {
  std::int64_t value = 0;
  if (*text == '\0') return false;
  for (; *text != '\0'; ++text) {
    if (*text < '0' || *text > '9') return false;
    value = value * 10 + (*text - '0');
    if (value > kMaxJoinedRows) return false;
  }
  if (value == 0) return false;
  *rows = value;
  return true;
}

Tool ToolOf(int option) { return option == kFix ? Tool::kFix : Tool::kFromCsv; }

// Refuses what the tools do not take: --count, and --strict, --result-only
// or --csv, which are about a report. Returns whether the options go
// together.
bool ToolTakes(const Options& options, int* status) {
  if (options.tool == Tool::kJoin) return true;
  const char* tool = options.tool == Tool::kFix ? "--fix" : "--from-csv";
  const char* other = options.count                           ? "--count"
                      : options.job.strict                    ? "--strict"
                      : options.job.form != ReportForm::kFull ? "--result-only or --csv"
                                                              : nullptr;
  if (other == nullptr) return true;
  *status = UsageError(std::string(tool) + " writes no report and takes no " + other);
  return false;
}

}  // namespace

std::optional<Options> ParseOptions(int argc, char** argv, int* status) {
  Options options;
  opterr = 0;  // the messages are natjoin's own
  for (int option; (option = getopt_long(argc, argv, ":hV", kOptions, nullptr)) != -1;) {
    switch (option) {
      case 'h':
        *status = Show((std::string(kUsageLine) + kHelp).c_str());
        return std::nullopt;
      case 'V':
        *status = Show("natjoin " NATJOIN_VERSION "\n");
        return std::nullopt;
      case kStrict:
        options.job.strict = true;
        break;
      case kResultOnly:
        options.job.form = ReportForm::kResultOnly;
        break;
      case kCsv:
        options.job.form = ReportForm::kCsv;
        break;
      case kCount:
        options.count = true;
        break;
      case kFix:
      case kFromCsv:
        if (options.tool != Tool::kJoin && options.tool != ToolOf(option)) {
          *status = UsageError("--fix and --from-csv cannot be given together");
          return std::nullopt;
        }
        options.tool = ToolOf(option);
        break;
      case kMaxRowsOption:
        if (!ParseMaxRows(optarg, &options.job.max_rows)) {
          *status = UsageError("invalid --max-rows " + Quoted(optarg) +
                               ": a whole number from 1 to " + std::to_string(kMaxJoinedRows) +
                               " is needed, the most rows a table can hold");
          return std::nullopt;
        }
        break;
      case ':':
        *status = UsageError("option '" + std::string(argv[optind - 1]) + "' needs an argument");
        return std::nullopt;
      default:
        *status = UsageError("unknown option " + QuotedPath(Unknown(argv)));
        return std::nullopt;
    }
  }
  if (!ToolTakes(options, status)) return std::nullopt;
  const std::vector<std::string> operands(argv + optind, argv + argc);
  const std::size_t wanted = options.count ? 1 : 2;
  if (operands.size() < wanted) {
    std::fwrite(kMissingOperand, 1, sizeof kMissingOperand - 1, stdout);
    std::fflush(stdout);
    *status = UsageError(Missing(operands, options.count, options.tool));
    return std::nullopt;
  }
  if (options.tool == Tool::kFromCsv) {
    options.csv_files.assign(operands.begin(), operands.end() - 1);
    options.report = operands.back();
    return options;
  }
  if (operands.size() > wanted) {
    *status = UsageError("extra operand " + QuotedPath(operands[wanted]));
    return std::nullopt;
  }
  options.input = operands[0];
  if (!options.count) options.report = operands[1];
  return options;
}
