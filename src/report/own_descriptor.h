// Paths that name one of the process's own open descriptors rather than a
// file: /dev/stdin, /dev/stdout, /dev/stderr, /dev/fd/N, /proc/self/fd/N
// (and /proc/thread-self/fd/N, /proc/PID/fd/N with this process's PID),
// as they are written.
#pragma once

#include <string>

// The descriptor that path names, when it names one that is open for
// writing; -1 otherwise.
int OwnDescriptor(const std::string& path);
