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
long Pos(char c, std::string_view s);
// The 1-based position of the last c in s; 0 when s holds none.
long LastPos(char c, std::string_view s);
// The bytes of s at positions first through last, both included, with last
// clipped to the end of s. Empty when first is below 1, when last is below
// first, or when first lies beyond the end.
std::string_view copy(std::string_view s, long first, long last);
// s less every space (byte 0x20); every other byte stays.
std::string szokoznelkul(std::string_view s);
// True when a and b have the same length and the same bytes.
bool egyenlo(std::string_view a, std::string_view b);

// The value that C's atoi gives for text with every space removed: leading
// white space skipped, an optional sign, decimal digits up to the first other
// byte, 0 when there is no digit. Returns false, leaving *value alone, when
// the digits lie outside the 32-bit signed range.
bool ParseInt(std::string_view text, std::int32_t* value);

// Calls f with each comma-separated item of text in order. Every comma cuts,
// and the piece after the last comma is dropped when it is empty: an empty
// text has no item, "a," has one, ",a" and "," have an empty first item.
template <class F>
void ForEachItem(std::string_view text, F f) {
  while (!text.empty()) {
    const void* comma = std::memchr(text.data(), ',', text.size());
    if (comma == nullptr) {
      f(text);
      return;
    }
    std::size_t length = static_cast<const char*>(comma) - text.data();
    f(text.substr(0, length));
    text.remove_prefix(length + 1);
  }
}

// The number of items that ForEachItem finds in text.
std::size_t CountItems(std::string_view text);
