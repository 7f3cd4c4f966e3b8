// One warning about an input: what the warnings of its header lines and of
// its data lines both give.
#pragma once

#include <string>

// One warning: its 1-based input line and its text, without the location.
struct InputWarning {
  long line;
  std::string text;
};
