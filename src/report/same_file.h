// The refusal of a report that is the input itself.
#pragma once

#include <string>

// Throws Error when input and report name one regular file (the same
// device and inode), however each is reached: by name, through a link, or
// as standard input ("-") and standard output ("-"). Writing the report
// would then change the input. Throws the Error of either file, with the
// system's reason, when it cannot be looked at, unless it does not exist:
// a check that cannot be made refuses the run.
void RefuseSameFile(const std::string& input, const std::string& report);
