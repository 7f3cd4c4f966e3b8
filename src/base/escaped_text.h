// Bytes of the input or of the command line as a message shows them: no
// byte that a terminal acts on reaches it as it is, and a quotation of the
// input has a bounded length.
#pragma once

#include <cstddef>
#include <string>
#include <string_view>

// The most bytes of an input text that a message quotes.
inline constexpr std::size_t kMostQuotedBytes = 80;

// bytes with every byte that does not print written as an escape: bytes
// 0x20 to 0x7E and each well-formed UTF-8 sequence of a code point U+00A0
// or above stay as they are; TAB, LF and CR become \t, \n and \r; every
// other byte (NUL, the other control bytes, 0x7F, the C1 controls written
// in UTF-8, a byte of no well-formed sequence) becomes \xHH, in lower case.
std::string Escaped(std::string_view bytes);

// How many bytes of text a quotation keeps: all of them when they are at
// most most; otherwise at most most, fewer only so as not to end inside a
// sequence that Escaped keeps.
std::size_t ClippedSize(std::string_view text, std::size_t most);
