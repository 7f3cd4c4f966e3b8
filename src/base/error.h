// The one error type of natjoin: an expected failure (a wrong command line,
// bad input, a file that cannot be read or written, memory that runs out)
// carried up to main, which prints it as "natjoin: MESSAGE" on standard
// error and exits with the status of its kind.
#pragma once

#include <cstddef>
#include <string>
#include <string_view>
#include <vector>

// What an error is about.
enum class ErrorKind {
  kUsage,     // the command line
  kInput,     // the input file cannot be read, or its bytes are refused
  kReport,    // the report file cannot be written
  kMemory,    // memory ran out
  kInternal,  // a broken invariant: a fault of natjoin's own
};

struct Error {
  ErrorKind kind;
  std::string message;
  long line = 0;  // the 1-based input line that the message names; 0 for none
};

// The exit status of a run that fails with an error of that kind: 1 for
// kUsage, 2 for the others.
int ExitStatus(ErrorKind kind);

// An error about the input file, located at a 1-based line: "PATH:LINE: text",
// PATH escaped (Escaped).
Error InputError(std::string_view path, long line, std::string_view text);

// An error about the input file as a whole: "PATH: text", PATH escaped.
Error InputError(std::string_view path, std::string_view text);

// A text of the input quoted for a message: 'text' escaped (Escaped), of
// its first kMostQuotedBytes bytes only when it is longer (ClippedSize),
// and then with "..." before the closing apostrophe: 'abc...'.
std::string Quoted(std::string_view text);

// A path or another argument of the command line quoted for a message:
// 'path' escaped, never cut.
std::string QuotedPath(std::string_view path);

// A count and its noun, singular for one: "1 value", "3 values".
std::string Counted(std::size_t count, const char* noun);

// items joined by ", ", followed by " and N more" when total, the number of
// items meant, exceeds items.size(): "'a', 'b' and 3 more".
std::string FirstFew(const std::vector<std::string>& items, std::size_t total);
