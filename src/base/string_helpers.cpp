// Byte-string helpers and the integer conversion.
#include "string_helpers.h"

long FindFirst(char c, std::string_view s) {
  std::size_t at = s.find(c);
  // An index i becomes position i + 1, so 'b' in "abc" gives 2 and a miss gives 0.
  return at == std::string_view::npos ? 0 : static_cast<long>(at) + 1;
}

long FindLast(char c, std::string_view s) {
  std::size_t at = s.rfind(c);
  return at == std::string_view::npos ? 0 : static_cast<long>(at) + 1;
}

std::string_view Slice(std::string_view s, long first, long last) {
  long size = static_cast<long>(s.size());
  if (first < 1 || first > size) return {};
  // Last is clipped before it is checked against first: Slice("hello", 2, 9) takes end 5 and
  // returns "ello".
  long end = last < size ? last : size;
  if (end < first) return {};
  return s.substr(static_cast<std::size_t>(first - 1), static_cast<std::size_t>(end - first + 1));
}

std::string WithoutSpaces(std::string_view s) {
  std::string kept;
  kept.reserve(s.size());
  for (char c : s)
    if (c != ' ') kept += c;
  return kept;
}

bool SameName(std::string_view a, std::string_view b) { return a == b; }

// Space and the bytes '\t' through '\r', the white space that C's isspace knows in the C locale.
static bool IsWhiteSpace(char c) { return c == ' ' || (c >= '\t' && c <= '\r'); }

bool ParseIntInFull(std::string_view text, std::int32_t* value, std::size_t* stop, bool* shortest) {
  constexpr std::uint64_t kLargestMagnitude = std::uint64_t{1} << 31;
  const char* next = text.data();
  const char* end = next + text.size();
  while (next < end && IsWhiteSpace(*next)) ++next;
  bool negative = false;
  if (next < end && (*next == '+' || *next == '-')) negative = *next++ == '-';
  std::uint64_t magnitude = 0;
  for (; next < end; ++next) {
    unsigned digit = static_cast<unsigned char>(*next) - unsigned{'0'};
    if (digit > 9) {
      // A space between digits is skipped, as atoi would read the text with its spaces removed: "1
      // 2" gives 12.
      if (*next == ' ') continue;
      break;
    }
    magnitude = magnitude * 10 + digit;
    // Checked after every digit, so any run of leading zeros never overflows; exactly 2^31 passes
    // here and is refused below unless the sign was '-', so "-2147483648" is read.
    if (magnitude > kLargestMagnitude) return false;
  }
  if (!negative && magnitude == kLargestMagnitude) return false;
  if (stop != nullptr) *stop = static_cast<std::size_t>(next - text.data());
  // ParseInt reads every text whose converted bytes are in shortest form:
  // here they start with white space or '+', or hold a space, or no digit,
  // or more than ten digits and so a leading zero.
  if (shortest != nullptr) *shortest = false;
  *value = static_cast<std::int32_t>(negative ? -static_cast<std::int64_t>(magnitude)
                                              : static_cast<std::int64_t>(magnitude));
  return true;
}

std::size_t CountItems(std::string_view text) {
  std::size_t count = 0;
  // Counts as ItemCursor cuts: "a," holds one item, ",a" two.
  ForEachItem(text, [&count](std::string_view) { ++count; });
  return count;
}
