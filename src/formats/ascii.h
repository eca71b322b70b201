// ASCII letter case, the only case rule anywhere in arxtra: archived names
// and the program's own name fold A-Z and a-z, and nothing else.
#pragma once

inline char ascii_lower(char c) {
  return c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c;
}
