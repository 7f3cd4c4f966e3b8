// Formatting of counts and sizes for messages.
#include "size_text.h"

#include <string_view>

std::string Grouped(std::uint64_t n) {
  const std::string digits = std::to_string(n);
  std::string grouped;
  for (std::size_t i = 0; i < digits.size(); ++i) {
    // A comma goes before each digit that starts a group of three counted from the right: for
    // "1234567" that is at i=1 and i=4, giving "1,234,567".
    if (i > 0 && (digits.size() - i) % 3 == 0) grouped += ',';
    grouped += digits[i];
  }
  return grouped;
}

namespace {

std::string Shown(std::uint64_t whole, std::string_view decimals, const char* unit) {
  std::string shown = std::to_string(whole);
  shown += decimals;
  shown += ' ';
  shown += unit;
  return shown;
}

}  // namespace

std::string BinarySize(std::uint64_t bytes, Rounding rounding) {
  static constexpr const char* kUnits[] = {"KiB", "MiB", "GiB", "TiB", "PiB", "EiB"};
  if (bytes < 1024) return Shown(bytes, "", bytes == 1 ? "byte" : "bytes");
  int unit = 0;
  while (unit + 1 < 6 && bytes >> (10 * (unit + 2)) != 0) ++unit;
  // The bits below the unit are the remainder: 1536 bytes gives unit 0 (KiB), shift 10, whole 1,
  // rest 512.
  const int shift = 10 * (unit + 1);
  const std::uint64_t rest = bytes & ((std::uint64_t{1} << shift) - 1);
  std::uint64_t whole = bytes >> shift;
  const bool up = rounding == Rounding::kUp;
  if (whole >= 10) {
    // At ten or more no decimal is shown, and kUp adds one for any remainder at all.
    whole += up && rest != 0;
    return Shown(whole, "", kUnits[unit]);
  }
  // rest < 2^60, so ten times it fits.
  const std::uint64_t scaled = rest * 10;
  // Continuing 1536: 5120 >> 10 is 5, so "1.5 KiB".
  std::uint64_t tenths = scaled >> shift;
  tenths += up && (scaled & ((std::uint64_t{1} << shift) - 1)) != 0;
  // Rounding up can reach ten tenths, which shows as the next whole number.
  if (tenths == 10) return Shown(whole + 1, "", kUnits[unit]);
  const char decimals[] = {'.', static_cast<char>('0' + tenths), '\0'};
  return Shown(whole, decimals, kUnits[unit]);
}
