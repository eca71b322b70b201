// RISC OS names are in RISC OS's Latin-1 alphabet; host names are UTF-8.
//
// The alphabet is ISO 8859-1 from 0xA0 to 0xFF, and in 0x80-0x9F holds
// Acorn's own characters (euro, W and Y circumflex, arrows, quotation
// marks, dashes, ligatures). 0x83, 0x84 and 0x87 are window furniture or
// unassigned and have no character here: they become '_'. Bytes below 0x80
// are ASCII either way.
#pragma once
#include <cstddef>
#include <string>
#include <string_view>

// The most UTF-8 bytes one alphabet byte becomes.
constexpr size_t max_utf8_per_riscos_byte = 3;

// The UTF-8 form of `bytes` (every byte stands for itself; a NUL is kept).
std::string utf8_from_riscos(std::string_view bytes);

// The alphabet's bytes for a UTF-8 text: each character the alphabet holds
// becomes its byte, any other well-formed character '_', and a byte that
// begins no well-formed character is kept as it is (a name typed in
// Latin-1 stays in Latin-1).
std::string riscos_from_utf8(std::string_view text);

// The length of the well-formed UTF-8 character (two to four bytes) that
// begins at text[i], or 0 when none does: an ASCII byte, a stray or
// overlong byte, a surrogate or a value past U+10FFFF.
size_t utf8_char_length(std::string_view text, size_t i);

// The number of characters in a UTF-8 text: every byte that does not
// continue a character counts once.
size_t utf8_length(std::string_view text);


// The length of the longest beginning of a UTF-8 text that is at most
// `max` bytes and ends where a character begins (so nothing is cut inside
// a character).
size_t utf8_cut_length(std::string_view text, size_t max);

// How a name is shown wherever it is printed: UTF-8, each byte that begins
// no well-formed character read in the alphabet (a HostFS name, a name
// typed in Latin-1), and each control character (U+0000-U+001F, U+007F,
// U+0080-U+009F) shown as '?', so that no name can drive a terminal.
std::string display_form(std::string_view name);
// True for a control character: U+0000-U+001F, U+007F, U+0080-U+009F.
constexpr bool is_control_char(char32_t c) {
  return c < 0x20 || (c >= 0x7F && c <= 0x9F);
}
