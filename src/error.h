// The one error type of natjoin: an expected failure (bad input, a file that
// cannot be read or written) carried up to main, which prints it as
// "natjoin: MESSAGE" on standard error and exits with status 2.
#pragma once

#include <cstddef>
#include <string>
#include <string_view>

struct Error {
  std::string message;
};

// An error about the input file, located at a 1-based line: "PATH:LINE: text".
Error InputError(std::string_view path, long line, std::string_view text);

// A text quoted for a message: 'text', cut at its first NUL byte.
std::string Quoted(std::string_view text);

// A count and its noun, singular for one: "1 value", "3 values".
std::string Counted(std::size_t count, const char* noun);
