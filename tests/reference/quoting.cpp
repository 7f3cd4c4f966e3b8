// The quotation of input in messages, one byte or one UTF-8 sequence at a
// time.
#include "quoting.h"

#include <cstddef>

namespace reference {
namespace {

constexpr std::size_t kMostQuoted = 80;

unsigned Byte(std::string_view bytes, std::size_t at) {
  return static_cast<unsigned char>(bytes[at]);
}

bool Continuation(unsigned byte) { return byte >= 0x80 && byte <= 0xBF; }

// The length of the well-formed UTF-8 sequence at `at` whose code point is
// U+00A0 or above, as one that prints as itself; 0 when none starts there.
std::size_t PrintedSequence(std::string_view bytes, std::size_t at) {
  const unsigned lead = Byte(bytes, at);
  std::size_t length;
  unsigned code;
  unsigned least;
  if (lead >= 0xC0 && lead <= 0xDF) {
    length = 2, code = lead & 0x1F, least = 0xA0;
  } else if (lead >= 0xE0 && lead <= 0xEF) {
    length = 3, code = lead & 0x0F, least = 0x800;
  } else if (lead >= 0xF0 && lead <= 0xF7) {
    length = 4, code = lead & 0x07, least = 0x10000;
  } else {
    return 0;
  }
  if (at + length > bytes.size()) return 0;
  for (std::size_t k = 1; k < length; ++k) {
    if (!Continuation(Byte(bytes, at + k))) return 0;
    code = code * 64 + (Byte(bytes, at + k) & 0x3F);
  }
  if (code < least || code > 0x10FFFF || (code >= 0xD800 && code <= 0xDFFF)) return 0;
  return length;
}

// The unit of the text at `at`: a sequence that prints as itself, or else
// one byte; its length.
std::size_t UnitLength(std::string_view bytes, std::size_t at) {
  const std::size_t sequence = PrintedSequence(bytes, at);
  return sequence == 0 ? 1 : sequence;
}

std::string EscapedByte(unsigned byte) {
  if (byte == '\t') return "\\t";
  if (byte == '\n') return "\\n";
  if (byte == '\r') return "\\r";
  if (byte >= 0x20 && byte <= 0x7E) return std::string(1, static_cast<char>(byte));
  const char* digits = "0123456789abcdef";
  return std::string("\\x") + digits[byte / 16] + digits[byte % 16];
}

}  // namespace

std::string Escaped(std::string_view bytes) {
  std::string shown;
  for (std::size_t at = 0; at < bytes.size();) {
    const std::size_t sequence = PrintedSequence(bytes, at);
    if (sequence != 0) {
      shown += bytes.substr(at, sequence);
      at += sequence;
    } else {
      shown += EscapedByte(Byte(bytes, at));
      ++at;
    }
  }
  return shown;
}

std::string Quote(std::string_view text) {
  std::size_t kept = 0;
  while (kept < text.size() && kept + UnitLength(text, kept) <= kMostQuoted)
    kept += UnitLength(text, kept);
  std::string quoted = "'";
  quoted += Escaped(text.substr(0, kept));
  quoted += kept < text.size() ? "...'" : "'";
  return quoted;
}

}  // namespace reference
