// The input, read whole into memory before anything else happens to it.
// The path "-" stands for standard input; a file of that name is reached
// as "./-".
#pragma once

#include <string>

#include "memory.h"

// The input at path as messages name it: "(standard input)" for "-",
// otherwise path itself.
std::string InputName(const std::string& path);

// Every byte of the input at path, read to its end. Throws Error when it
// cannot be opened or read.
Bytes ReadInputFile(const std::string& path);
