// Small byte-string helpers with 1-based positions, where 0 means "not
// found", and the integer conversion that the parsers share. They never
// change their caller's text; views returned point into the text given.
#pragma once

#include <cstddef>
#include <cstdint>
#include <cstring>
#include <string>
#include <string_view>

// The 1-based position of the first c in s; 0 when s holds none.
long FindFirst(char c, std::string_view s);
// The 1-based position of the last c in s; 0 when s holds none.
long FindLast(char c, std::string_view s);
// The bytes of s at positions first through last, both included, with last
// clipped to the end of s. Empty when first is below 1, when last is below
// first, or when first lies beyond the end.
std::string_view Slice(std::string_view s, long first, long last);
// s less every space (byte 0x20); every other byte stays.
std::string WithoutSpaces(std::string_view s);
// True when a and b have the same length and the same bytes.
bool SameName(std::string_view a, std::string_view b);

// The value that C's atoi gives for text with every space removed: leading
// white space skipped, an optional sign, decimal digits up to the first other
// byte, 0 when there is no digit. Returns false, leaving *value alone, when
// the digits lie outside the 32-bit signed range. When stop is given it
// receives the index of the byte that ended the conversion (text.size() when
// none did); the bytes before it hold no comma. When shortest is given it
// receives whether those bytes are the value's shortest decimal form: a '-'
// for a negative value and no other sign, no white space, no leading zero,
// and "0" alone for 0.
inline bool ParseInt(std::string_view text, std::int32_t* value, std::size_t* stop = nullptr,
                     bool* shortest = nullptr);

// ParseInt for any text; ParseInt itself reads the common short fields.
bool ParseIntInFull(std::string_view text, std::int32_t* value, std::size_t* stop, bool* shortest);

inline bool ParseInt(std::string_view text, std::int32_t* value, std::size_t* stop,
                     bool* shortest) {
  // Most fields are a '-' or nothing and then at most ten digits, ended by
  // neither a digit nor a space: one loop reads them, and ten digits cannot
  // overflow 64 bits. (Eight digits at once by word arithmetic took fewer
  // instructions but more time on fields of a few digits.)
  const char* begin = text.data();
  const char* end = begin + text.size();
  const char* next = begin;
  const bool negative = next < end && *next == '-';
  next += negative;
  const char* digits = next;
  const char* last = end - next > 10 ? next + 10 : end;
  std::uint64_t magnitude = 0;
  for (; next < last; ++next) {
    unsigned digit = static_cast<unsigned char>(*next) - unsigned{'0'};
    if (digit > 9) break;
    magnitude = magnitude * 10 + digit;
  }
  if (next == digits ||
      (next < end && (*next == ' ' || static_cast<unsigned char>(*next) - unsigned{'0'} <= 9)))
    return ParseIntInFull(text, value, stop, shortest);
  if (magnitude > (std::uint64_t{1} << 31) - !negative) return false;
  *value = static_cast<std::int32_t>(negative ? -static_cast<std::int64_t>(magnitude)
                                              : static_cast<std::int64_t>(magnitude));
  if (stop != nullptr) *stop = static_cast<std::size_t>(next - begin);
  if (shortest != nullptr) *shortest = *digits != '0' || (next - digits == 1 && !negative);
  return true;
}

// The index of the first comma in text; text.size() when there is none.
inline std::size_t FindComma(std::string_view text) {
  // Most items are short: a plain loop finds their end sooner than a call.
  std::size_t near = text.size() < 16 ? text.size() : 16;
  for (std::size_t i = 0; i < near; ++i)
    if (text[i] == ',') return i;
  if (near == text.size()) return near;
  const void* comma = std::memchr(text.data() + near, ',', text.size() - near);
  return comma ? static_cast<const char*>(comma) - text.data() : text.size();
}

// Walks the comma-separated items of a text in order. Every comma cuts, and
// the piece after the last comma is dropped when it is empty: an empty text
// has no item, "a," has one, ",a" and "," have an empty first item.
class ItemCursor {
 public:
  explicit ItemCursor(std::string_view text) : rest_(text) {}

  bool More() const { return !rest_.empty(); }
  // The text from the first byte of the next item to the end.
  std::string_view Rest() const { return rest_; }
  // Takes the next item and returns it; its first `clear` bytes are known
  // to hold no comma. REQUIRES: More(), and clear <= Rest().size().
  std::string_view Take(std::size_t clear = 0) {
    std::size_t length = clear + FindComma(rest_.substr(clear));
    std::string_view item = rest_.substr(0, length);
    rest_.remove_prefix(length == rest_.size() ? length : length + 1);
    return item;
  }

 private:
  std::string_view rest_;
};

// Calls f with each item of text, as ItemCursor walks them.
template <class F>
void ForEachItem(std::string_view text, F f) {
  for (ItemCursor items(text); items.More();) f(items.Take());
}

// The number of items that ForEachItem finds in text.
std::size_t CountItems(std::string_view text);
