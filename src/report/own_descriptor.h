// Paths that name one of the process's own descriptors rather than a
// file: /dev/stdin, /dev/stdout, /dev/stderr, /dev/fd/N, /proc/self/fd/N
// (and /proc/thread-self/fd/N, /proc/PID/fd/N with this process's PID),
// as they are written.
#pragma once

#include <optional>
#include <string_view>

// The descriptor that path names, open or not; none when it names none.
// A number too large for any descriptor is given as INT_MAX.
std::optional<int> NamedDescriptor(std::string_view path);

// 0 when the descriptor fd is open for writing; otherwise why it cannot be
// written: EBADF when it is closed or open for reading only, or the errno
// of a failure to learn which.
int UnwritableDescriptor(int fd);
