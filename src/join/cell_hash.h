// The hashing and comparing of cells, shared by the indexes of the join and
// the count of its result.
#pragma once

#include <cstdint>
#include <functional>
#include <string_view>

#include "table.h"

inline constexpr std::uint64_t kHashSeed = 0x9e3779b97f4a7c15ULL;

// Spreads every bit of h over the whole word.
inline std::uint64_t Mix(std::uint64_t h) {
  h ^= h >> 33;
  h *= 0xff51afd7ed558ccdULL;
  h ^= h >> 33;
  h *= 0xc4ceb9fe1a85ec53ULL;
  h ^= h >> 33;
  return h;
}

// The hash input of a cell: its text's hash, or its int.
inline std::uint64_t HashCell(Cell cell, bool text) {
  return text ? std::hash<std::string_view>{}(cell.Text())
              : static_cast<std::uint32_t>(cell.IntValue());
}

// Folds value into hash.
inline std::uint64_t Combine(std::uint64_t hash, std::uint64_t value) {
  return Mix(hash ^ value) + kHashSeed;
}

// Whether two cells of one kind hold the same text or int.
inline bool SameCell(Cell a, Cell b, bool text) {
  return text ? a.Text() == b.Text() : a.IntValue() == b.IntValue();
}
