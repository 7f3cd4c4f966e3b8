// What a signal that ends the run must undo first. One handler catches
// every signal whose default action ends the process (SIGXFSZ aside, which
// the report's writing ignores); it undoes each entry registered at that
// moment, whatever registered first, and then lets the signal end the
// process as it would have, with the same status. A signal that the run
// was started with ignored stays ignored. The handler does only what is
// safe in a handler: write(2) to standard error and unlinkat(2), both
// through the door of system_calls.h.
#pragma once

#include <cstddef>

// Registers the progress line: `length` bytes shown from the start of the
// current line of standard error, which a signal covers with spaces, the
// cursor left at the start of the line. Length 0 removes the entry. The
// first entry catches the signals, once per process.
void UndoLineOnSignal(std::size_t length);

// Registers the named new file `name` in the folder open as `folder`, which
// a signal removes. A null name removes the entry. The first entry catches
// the signals, once per process. REQUIRES: name and folder stay valid until
// the entry is removed or replaced.
void UndoFileOnSignal(int folder, const char* name);

// Removes the name `name` from the folder open as `folder`, tried once more
// after a failure. Returns 0, or the errno of the last failure. Safe in a
// signal handler.
int RemoveName(int folder, const char* name);
