/*
 * Builds the string in one pass, each branch moving `i` past what it has written: one byte, or a
 * whole UTF-8 character.
 */
#include "core/json_text.h"

#include <cstdio>

#include "formats/riscos_alphabet.h"

std::string json_string(std::string_view s) {
  std::string out = "\"";
  size_t i = 0;
  while (i < s.size()) {
    const auto c = static_cast<unsigned char>(s[i]);
    if (c == '"' || c == '\\') {
      out += '\\';
      out += s[i++];
    } else if (c < 0x20 || c == 0x7F) {
      char esc[8];
      std::snprintf(esc, sizeof esc, "\\u%04x", c);
      out += esc;
      ++i;
    } else if (c < 0x80) {
      out += s[i++];
    } else if (const size_t n = utf8_char_length(s, i); n > 0) {
      const auto next = static_cast<unsigned char>(s[i + 1]);
      if (c == 0xC2 && next <= 0x9F) {
        // U+0080-U+009F: control characters too, escaped.
        char esc[8];
        std::snprintf(esc, sizeof esc, "\\u%04x", next);
        out += esc;
      } else {
        out.append(s, i, n);
      }
      i += n;
    } else {
      // Not UTF-8: a byte of RISC OS's alphabet.
      out += utf8_from_riscos(std::string_view(s).substr(i, 1));
      ++i;
    }
  }
  out += '"';
  return out;
}
