/*
 * Assembles the statement in order: fixed opening, converted path, then closing quote and numbers.
 */
#include "core/settypes.h"

#include <cstdio>

#include "host/names.h"

std::string settypes_line(const std::string& path, const EntryHeader& h) {
  std::string line = "SYS \"OS_File\", 1, \"";
  for (char c : riscos_path(path)) {
    line += c;
    if (c == '"') {
      line += '"';
    }
  }
  // Even two 16-digit addresses give only 48 characters, so n stays below the buffer size.
  char numbers[64];
  const int n = std::snprintf(numbers, sizeof numbers, "\", &%lx, &%lx,, &%x\n",
                              static_cast<unsigned long>(h.load),
                              static_cast<unsigned long>(h.exec),
                              static_cast<unsigned>(h.attr & 0xFFFF));
  line.append(numbers, static_cast<size_t>(n));
  return line;
}
