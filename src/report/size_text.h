// Counts and sizes as messages show them to a person.
#pragma once

#include <cstdint>
#include <string>

// n in decimal with a comma between groups of three digits: "1,000,000".
std::string Grouped(std::uint64_t n);

// How the last digit shown is rounded.
enum class Rounding { kDown, kUp };

// A number of bytes in binary units: "512 bytes" below 1 KiB, else the
// largest unit that it reaches (KiB, MiB, GiB, TiB, PiB, EiB), with one
// decimal below 10 of it ("1.5 GiB") and none above ("76 GiB").
std::string BinarySize(std::uint64_t bytes, Rounding rounding);
