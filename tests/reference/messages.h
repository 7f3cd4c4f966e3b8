// natjoin's messages about an input, read back as the reference's kinds, so
// that the program's answers can be held against the reference's.
#pragma once

#include <optional>
#include <string_view>

#include "reference.h"

namespace reference {

// One message: an error (refusal) or a warning, and its 1-based input line,
// 0 when the message names none.
struct Message {
  bool warning = false;
  Refusal refusal = Refusal::kNoTable;
  Warning warned = Warning::kColumnOrder;
  long line = 0;
  bool strict = false;  // an error that --strict made of the warning `warned`
};

// Reads one line that natjoin writes on standard error about the input named
// path, such as "natjoin: in.txt:3: 3 values for table 'R' with 2 columns"
// or "natjoin: warning: in.txt:9: ...", or "natjoin: in.txt:9: ..." with a
// warning's text under --strict. Nothing when it is none of natjoin's input
// messages.
std::optional<Message> Classify(std::string_view text, std::string_view path);

}  // namespace reference
