// The escapes of bytes in messages, and the cut of a long quotation.
#include "escaped_text.h"

#include <cstdint>

namespace {

// The length of the well-formed UTF-8 sequence that bytes begins with when
// its code point is U+00A0 or above (2 to 4); 0 when it begins with none.
// REQUIRES: bytes is not empty.
std::size_t KeptSequence(std::string_view bytes) {
  const auto byte = [&](std::size_t k) { return static_cast<unsigned char>(bytes[k]); };
  std::size_t length;
  std::uint32_t point;
  if (byte(0) >= 0xC2 && byte(0) <= 0xDF) {
    length = 2;
    point = byte(0) & 0x1Fu;
  } else if (byte(0) >= 0xE0 && byte(0) <= 0xEF) {
    length = 3;
    point = byte(0) & 0x0Fu;
  } else if (byte(0) >= 0xF0 && byte(0) <= 0xF4) {
    length = 4;
    point = byte(0) & 0x07u;
  } else {
    return 0;
  }
  if (bytes.size() < length) return 0;
  for (std::size_t k = 1; k < length; ++k) {
    if ((byte(k) & 0xC0u) != 0x80u) return 0;
    point = point << 6 | (byte(k) & 0x3Fu);
  }
  // The least code point of each length is its shortest form's.
  constexpr std::uint32_t kLeast[] = {0, 0, 0xA0, 0x800, 0x10000};
  if (point < kLeast[length] || point > 0x10FFFF || (point >= 0xD800 && point <= 0xDFFF)) return 0;
  return length;
}

// How many bytes at the start of rest go out as one: a kept sequence, or
// one byte. REQUIRES: rest is not empty.
std::size_t Step(std::string_view rest) {
  const std::size_t kept = KeptSequence(rest);
  return kept != 0 ? kept : 1;
}

}  // namespace

std::string Escaped(std::string_view bytes) {
  static constexpr char kHex[] = "0123456789abcdef";
  std::string shown;
  shown.reserve(bytes.size());
  for (std::size_t at = 0; at < bytes.size();) {
    const auto c = static_cast<unsigned char>(bytes[at]);
    if (c >= 0x20 && c < 0x7F) {
      shown += static_cast<char>(c);
      ++at;
    } else if (c == '\t' || c == '\n' || c == '\r') {
      shown += '\\';
      shown += c == '\t' ? 't' : c == '\n' ? 'n' : 'r';
      ++at;
    } else if (const std::size_t kept = KeptSequence(bytes.substr(at)); kept != 0) {
      shown.append(bytes.substr(at, kept));
      at += kept;
    } else {
      shown += "\\x";
      shown += kHex[c >> 4];
      shown += kHex[c & 0xFu];
      ++at;
    }
  }
  return shown;
}

std::size_t ClippedSize(std::string_view text, std::size_t most) {
  if (text.size() <= most) return text.size();
  std::size_t kept = 0;
  while (kept < most) {
    const std::size_t step = Step(text.substr(kept));
    if (kept + step > most) break;
    kept += step;
  }
  return kept;
}
