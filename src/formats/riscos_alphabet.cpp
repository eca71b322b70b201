/*
 * Converts names between single alphabet bytes and UTF-8 by way of code points. riscos_char and
 * riscos_byte map between bytes and code points through upper_controls, while decode_utf8 is the
 * strict parser behind the functions that must tell real characters from stray bytes. Those
 * functions step over a whole character when it succeeds and a single byte when it returns 0, so
 * malformed text still moves them forward.
 */
#include "formats/riscos_alphabet.h"

#include <cstdint>

namespace {

// Code points of 0x80-0x9F; 0 where the alphabet has no character.
constexpr char32_t upper_controls[32] = {
    0x20AC, 0x0174, 0x0175, 0,      0,      0x0176, 0x0177, 0,
    0x21E6, 0x21E8, 0x21E9, 0x21E7, 0x2026, 0x2122, 0x2030, 0x2022,
    0x2018, 0x2019, 0x2039, 0x203A, 0x201C, 0x201D, 0x201E, 0x2013,
    0x2014, 0x2212, 0x0152, 0x0153, 0x2020, 0x2021, 0xFB01, 0xFB02,
};

// For example, 0x20AC takes the last branch and becomes E2 82 AC.
void append_utf8(std::string& out, char32_t c) {
  if (c < 0x80) {
    out += static_cast<char>(c);
  } else if (c < 0x800) {
    out += static_cast<char>(0xC0 | c >> 6);
    out += static_cast<char>(0x80 | (c & 0x3F));
  } else {
    out += static_cast<char>(0xE0 | c >> 12);
    out += static_cast<char>(0x80 | (c >> 6 & 0x3F));
    out += static_cast<char>(0x80 | (c & 0x3F));
  }
}

char32_t riscos_char(uint8_t b) {
  if (b >= 0x80 && b < 0xA0) {
    const char32_t c = upper_controls[b - 0x80];
    return c != 0 ? c : U'_';
  }
  return b;
}

// The alphabet's byte for `c`, or 0 when it has none.
uint8_t riscos_byte(char32_t c) {
  // These ranges have the same number in both sets; only 0x80-0x9F needs the table.
  if (c < 0x80 || (c >= 0xA0 && c <= 0xFF)) {
    return static_cast<uint8_t>(c);
  }
  for (size_t i = 0; i < 32; ++i) {
    if (upper_controls[i] == c && c != 0) {
      return static_cast<uint8_t>(0x80 + i);
    }
  }
  return 0;
}

bool is_continuation(uint8_t b) {
  return (b & 0xC0) == 0x80;
}

// Decodes the well-formed character at text[i] into `c` and returns its
// length, or 0 when none begins there.
size_t decode_utf8(std::string_view text, size_t i, char32_t& c) {
  const uint8_t b = static_cast<uint8_t>(text[i]);
  size_t n = 0;
  char32_t min = 0;
  // C0 and C1 could only begin overlong forms, and F5 upwards only values past U+10FFFF, so none
  // of them is accepted as a lead byte.
  if (b >= 0xC2 && b <= 0xDF) {
    n = 2, c = b & 0x1F, min = 0x80;
  } else if (b >= 0xE0 && b <= 0xEF) {
    n = 3, c = b & 0x0F, min = 0x800;
  } else if (b >= 0xF0 && b <= 0xF4) {
    n = 4, c = b & 0x07, min = 0x10000;
  } else {
    return 0;
  }
  // Checked before the loop, which would otherwise read past the end of a character cut short.
  if (text.size() - i < n) {
    return 0;
  }
  for (size_t k = 1; k < n; ++k) {
    const uint8_t next = static_cast<uint8_t>(text[i + k]);
    if (!is_continuation(next)) {
      return 0;
    }
    c = c << 6 | (next & 0x3F);
  }
  // The minimum catches overlong forms the lead byte lets through: E0 80 80 decodes to 0, below
  // 0x800.
  if (c < min || c > 0x10FFFF || (c >= 0xD800 && c <= 0xDFFF)) {
    return 0;
  }
  return n;
}

}  // namespace

size_t utf8_char_length(std::string_view text, size_t i) {
  char32_t c = 0;
  return i < text.size() ? decode_utf8(text, i, c) : 0;
}

std::string utf8_from_riscos(std::string_view bytes) {
  std::string out;
  out.reserve(bytes.size());
  for (char b : bytes) {
    append_utf8(out, riscos_char(static_cast<uint8_t>(b)));
  }
  return out;
}

std::string riscos_from_utf8(std::string_view text) {
  std::string out;
  out.reserve(text.size());
  size_t i = 0;
  while (i < text.size()) {
    const uint8_t b = static_cast<uint8_t>(text[i]);
    char32_t c = 0;
    // C3 A9 decodes to U+00E9 and becomes the byte E9, while a lone E9 at the end of the text
    // fails to decode and is kept.
    const size_t n = b < 0x80 ? 0 : decode_utf8(text, i, c);
    if (n == 0) {
      out += static_cast<char>(b);
      ++i;
      continue;
    }
    const uint8_t r = riscos_byte(c);
    out += r != 0 ? static_cast<char>(r) : '_';
    i += n;
  }
  return out;
}

size_t utf8_length(std::string_view text) {
  size_t n = 0;
  for (char b : text) {
    if (!is_continuation(static_cast<uint8_t>(b))) {
      ++n;
    }
  }
  return n;
}


size_t utf8_cut_length(std::string_view text, size_t max) {
  if (text.size() <= max) {
    return text.size();
  }
  size_t cut = max;
  // The byte at cut is the first one left out, so the cut is good once that byte begins a
  // character. For 61 E2 82 AC and max 3, cut goes from 3 to 1.
  while (cut > 0 && (static_cast<unsigned char>(text[cut]) & 0xC0) == 0x80) {
    --cut;
  }
  return cut;
}

std::string display_form(std::string_view name) {
  std::string out;
  out.reserve(name.size());
  size_t i = 0;
  while (i < name.size()) {
    const uint8_t b = static_cast<uint8_t>(name[i]);
    char32_t c = b;
    size_t n = 1;
    if (b >= 0x80) {
      n = decode_utf8(name, i, c);
      if (n == 0) {
        // A failed decode may have left part of a value in c, so it is set afresh.
        c = riscos_char(b);  // not UTF-8: a byte of the alphabet
        n = 1;
      }
    }
    // Tested on the code point, not the byte: C2 85 is U+0085 and becomes '?', but a stray 85 has
    // already been mapped to U+0176 and is shown.
    if (is_control_char(c)) {
      out += '?';
    } else {
      append_utf8(out, c);
    }
    i += n;
  }
  return out;
}
