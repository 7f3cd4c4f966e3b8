// Rows and the bytes of their data lines, as the count of a join's result
// gives them, and the saturating arithmetic that adds them up.
#pragma once

#include <cstdint>

// Each figure saturates: UINT64_MAX stands for that many or more.
struct Tally {
  std::uint64_t rows = 0;
  std::uint64_t bytes = 0;
  friend bool operator==(const Tally&, const Tally&) = default;
};

// a + b, or UINT64_MAX when the sum overflows.
inline std::uint64_t AddSat(std::uint64_t a, std::uint64_t b) {
  std::uint64_t sum;
  return __builtin_add_overflow(a, b, &sum) ? UINT64_MAX : sum;
}

// a * b, or UINT64_MAX when the product overflows.
inline std::uint64_t MulSat(std::uint64_t a, std::uint64_t b) {
  std::uint64_t product;
  return __builtin_mul_overflow(a, b, &product) ? UINT64_MAX : product;
}
