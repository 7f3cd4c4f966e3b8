// How the reference's messages show bytes of the input: every byte that
// would not print as itself is written as an escape, and a quotation of the
// input is cut to a fixed length, the cut marked.
#pragma once

#include <string>
#include <string_view>

namespace reference {

// The bytes with every one that would not print as itself escaped: TAB, LF
// and CR as \t, \n and \r; any other byte below 0x20, 0x7F, and every byte
// from 0x80 up that is not part of a well-formed UTF-8 sequence of U+00A0 or
// above, as \x and two lower-case hex digits. Nothing is cut.
std::string Escaped(std::string_view bytes);

// A quotation of the input as messages write it: between apostrophes, the
// text escaped; a text of more than 80 bytes is cut to its first 80 (fewer
// where byte 80 lies inside a UTF-8 sequence that is kept), with "..."
// before the closing apostrophe.
std::string Quote(std::string_view text);

}  // namespace reference
