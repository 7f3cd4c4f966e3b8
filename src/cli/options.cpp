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
constexpr char kCountUsageLine[] = "usage: natjoin --count [OPTION]... INPUT\n";
constexpr char kExplainUsageLine[] = "usage: natjoin --explain [OPTION]... INPUT\n";
constexpr char kFixUsageLine[] = "usage: natjoin --fix [--max-rows N] INPUT FIXED\n";
constexpr char kFromCsvUsageLine[] = "usage: natjoin --from-csv [--max-rows N] FILE.csv... INPUT\n";
constexpr char kTryHelp[] = "Try 'natjoin --help' for more information.\n";
constexpr char kHelp[] =
    "   or: natjoin --count [OPTION]... INPUT\n"
    "   or: natjoin --explain[=tsv] [OPTION]... INPUT\n"
    "   or: natjoin --fix [--max-rows N] INPUT FIXED\n"
    "   or: natjoin --from-csv [--max-rows N] FILE.csv... INPUT\n"
    "Joins the tables of INPUT from the left on the column names they share, and\n"
    "writes them and the joined table \"result\" to REPORT. '-' is standard input\n"
    "or standard output; under --csv or --result-only, REPORT may be left out for\n"
    "standard output.\n"
    "\n"
    "      --strict       refuse an input that draws a warning, as an error (exit 2)\n"
    "      --result-only  write only the table \"result\": its header and data lines\n"
    "      --csv          write only the table \"result\", as CSV with a header row\n"
    "      --count        write no report; print the result's rows and the bytes of\n"
    "                     the report: \"ROWS rows, BYTES bytes\"\n"
    "      --explain[=tsv]  write no report; print each step of the join chain: its\n"
    "                     table, rows, the columns it is joined on, the rows so far\n"
    "                     and why a step is empty or a cross product; tsv: as\n"
    "                     tab-separated lines for scripts\n"
    "      --no-progress  never show the progress line\n"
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
enum : int {
  kStrict = 256,
  kResultOnly,
  kCsv,
  kCount,
  kExplain,
  kNoProgress,
  kMaxRowsOption,
  kFix,
  kFromCsv
};
constexpr option kOptions[] = {
    {"help", no_argument, nullptr, 'h'},
    {"version", no_argument, nullptr, 'V'},
    {"strict", no_argument, nullptr, kStrict},
    {"result-only", no_argument, nullptr, kResultOnly},
    {"csv", no_argument, nullptr, kCsv},
    {"count", no_argument, nullptr, kCount},
    {"explain", optional_argument, nullptr, kExplain},
    {"no-progress", no_argument, nullptr, kNoProgress},
    {"max-rows", required_argument, nullptr, kMaxRowsOption},
    {"fix", no_argument, nullptr, kFix},
    {"from-csv", no_argument, nullptr, kFromCsv},
    {nullptr, 0, nullptr, 0},
};

// The usage line of the form of the command line read so far.
const char* UsageLine(const Options& options) {
  if (options.tool == Tool::kFix) return kFixUsageLine;
  if (options.tool == Tool::kFromCsv) return kFromCsvUsageLine;
  if (options.count) return kCountUsageLine;
  if (options.explain != ExplainForm::kNone) return kExplainUsageLine;
  return kUsageLine;
}

int UsageError(const std::string& message, const Options& options) {
  std::fprintf(stderr, "natjoin: %s\n%s%s", message.c_str(), UsageLine(options), kTryHelp);
  return ExitStatus(ErrorKind::kUsage);
}

// The long option whose value is `value`; null when none has it.
const option* LongOption(int value) {
  for (const option& each : kOptions)
    if (each.name != nullptr && each.val == value) return &each;
  return nullptr;
}

// What is wrong with the option that getopt_long did not take: a long one
// given an argument that it does not take (optopt names it), an unknown
// short one (optopt), or the unknown long one just passed.
std::string Refused(char** argv) {
  const std::string given = argv[optind - 1];
  const option* known = LongOption(optopt);
  if (known != nullptr && given.starts_with("--"))
    return "option '--" + std::string(known->name) + "' doesn't allow an argument";
  if (optopt != 0 && known == nullptr)
    return "unknown option " + QuotedPath(std::string("-") + static_cast<char>(optopt));
  return "unknown option " + QuotedPath(given);
}

// Writes text on standard output for --help or --version and returns the
// exit status: 0, or 1 after "natjoin: write error: REASON" on standard
// error when it did not all arrive (a full disk, a closed standard output).
int Show(const char* text) {
  if (std::fputs(text, stdout) >= 0 && std::fflush(stdout) == 0) return 0;
  std::fprintf(stderr, "natjoin: write error: %s\n", std::strerror(errno));
  return ExitStatus(ErrorKind::kUsage);
}

// Whether the run writes no report: it prints what it finds instead.
bool WritesNoReport(const Options& options) {
  return options.count || options.explain != ExplainForm::kNone;
}

// Whether the join may go without REPORT: its report then goes to standard
// output.
bool ReportOptional(const Options& options) { return options.job.form != ReportForm::kFull; }

// What is missing from the operands given, for the message that names it.
std::string Missing(const std::vector<std::string>& operands, const Options& options) {
  if (options.tool == Tool::kFix)
    return operands.empty() ? "missing INPUT and FIXED operands"
                            : "missing FIXED operand after " + QuotedPath(operands[0]);
  if (options.tool == Tool::kFromCsv)
    return operands.empty() ? "missing FILE.csv and INPUT operands"
                            : "missing INPUT operand after " + QuotedPath(operands[0]);
  if (WritesNoReport(options) || ReportOptional(options)) return "missing INPUT operand";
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

// Refuses what the tools do not take: --count and --explain, and --strict,
// --result-only or --csv, which are about a report. Returns whether the
// options go together.
bool ToolTakes(const Options& options, int* status) {
  if (options.tool == Tool::kJoin) return true;
  const char* tool = options.tool == Tool::kFix ? "--fix" : "--from-csv";
  const char* other = options.count                           ? "--count"
                      : options.explain != ExplainForm::kNone ? "--explain"
                      : options.job.strict                    ? "--strict"
                      : options.job.form != ReportForm::kFull ? "--result-only or --csv"
                                                              : nullptr;
  if (other == nullptr) return true;
  *status = UsageError(std::string(tool) + " writes no report and takes no " + other, options);
  return false;
}

// The pair of join options given that exclude each other, as a message;
// empty when there is none.
std::string Clash(bool csv, bool result_only, const Options& options) {
  auto both = [](const char* one, const char* other) {
    return "options '" + std::string(one) + "' and '" + other + "' cannot be given together";
  };
  if (csv && result_only) return both("--csv", "--result-only");
  if (options.count && options.explain != ExplainForm::kNone) return both("--count", "--explain");
  return "";
}

// Checks the operands and puts them into options. Returns whether they do.
bool TakeOperands(const std::vector<std::string>& operands, Options& options, int* status) {
  const bool from_csv = options.tool == Tool::kFromCsv;
  const std::size_t most = from_csv ? operands.size() : WritesNoReport(options) ? 1 : 2;
  const std::size_t least =
      options.tool == Tool::kJoin && (WritesNoReport(options) || ReportOptional(options)) ? 1 : 2;
  if (operands.size() < least) {
    // The two-operand form of the join and --count keep the line that they
    // always gave; the other forms' standard output is data for a pipe.
    if (options.tool == Tool::kJoin && options.job.form == ReportForm::kFull &&
        options.explain == ExplainForm::kNone) {
      std::fwrite(kMissingOperand, 1, sizeof kMissingOperand - 1, stdout);
      std::fflush(stdout);
    }
    *status = UsageError(Missing(operands, options), options);
    return false;
  }
  if (operands.size() > most) {
    *status = UsageError("extra operand " + QuotedPath(operands[most]), options);
    return false;
  }
  if (from_csv) {
    options.csv_files.assign(operands.begin(), operands.end() - 1);
    options.report = operands.back();
    return true;
  }
  options.input = operands[0];
  if (!WritesNoReport(options)) options.report = operands.size() > 1 ? operands[1] : "-";
  return true;
}

}  // namespace

std::optional<Options> ParseOptions(int argc, char** argv, int* status) {
  Options options;
  bool csv = false, result_only = false;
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
        result_only = true;
        break;
      case kCsv:
        options.job.form = ReportForm::kCsv;
        csv = true;
        break;
      case kCount:
        options.count = true;
        break;
      case kExplain:
        options.explain = optarg == nullptr ? ExplainForm::kTable : ExplainForm::kTsv;
        if (optarg != nullptr && std::strcmp(optarg, "tsv") != 0) {
          *status = UsageError("invalid argument " + Quoted(optarg) +
                                   " for '--explain'; the one argument it takes is 'tsv'",
                               options);
          return std::nullopt;
        }
        break;
      case kNoProgress:
        options.progress = false;
        break;
      case kFix:
      case kFromCsv:
        if (options.tool != Tool::kJoin && options.tool != ToolOf(option)) {
          *status = UsageError("--fix and --from-csv cannot be given together", options);
          return std::nullopt;
        }
        options.tool = ToolOf(option);
        break;
      case kMaxRowsOption:
        if (!ParseMaxRows(optarg, &options.job.max_rows)) {
          *status = UsageError("invalid --max-rows " + Quoted(optarg) +
                                   ": a whole number from 1 to " + std::to_string(kMaxJoinedRows) +
                                   " is needed, the most rows a table can hold",
                               options);
          return std::nullopt;
        }
        break;
      case ':':
        *status =
            UsageError("option '" + std::string(argv[optind - 1]) + "' needs an argument", options);
        return std::nullopt;
      default:
        // "--count=3" was meant as --count, "--fix=x" as --fix: the usage
        // line is theirs.
        options.count = options.count || optopt == kCount;
        if (optopt == kFix || optopt == kFromCsv) options.tool = ToolOf(optopt);
        *status = UsageError(Refused(argv), options);
        return std::nullopt;
    }
  }
  if (!ToolTakes(options, status)) return std::nullopt;
  if (const std::string clash = Clash(csv, result_only, options); !clash.empty()) {
    *status = UsageError(clash, options);
    return std::nullopt;
  }
  if (!TakeOperands(std::vector<std::string>(argv + optind, argv + argc), options, status))
    return std::nullopt;
  return options;
}
