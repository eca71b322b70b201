// RISC OS and MS-DOS time and type conventions, and the verbose details of
// one entry as the listing shows them.
//
// A load address is date-stamped when its top 12 bits are all ones; its
// file type is then bits 8-19. decode_dos_stamp splits the MS-DOS date and
// time words without any range check (seconds run 0-62, months 0-15).
#pragma once
#include <cstdint>
#include <string>

#include "formats/entry.h"

struct StampFields {
  int16_t second;
  int16_t minute;
  int16_t hour;
  int16_t day;
  int16_t month;  // 1-12 in a valid date
  int16_t year;   // years since 1900: 80 to 207
};

inline bool is_date_stamped(uint32_t load) {
  return (load & 0xFFF00000u) == 0xFFF00000u;
}
inline unsigned file_type(uint32_t load) { return (load >> 8) & 0xFFF; }

StampFields decode_dos_stamp(const EntryHeader& h);

// "Jan".."Dec" for 1-12, "XXX" otherwise.
const char* month_name(int month);

// Writes size, date or addresses, and type to standard output, no newline,
// lined up under the listing header. A null header writes nothing.
void print_entry_details(const EntryHeader* h);

// Appends ".xxx" (the file type in lowercase hex) when `load` is
// date-stamped and returns 0; otherwise leaves `path` alone, returns -1.
int append_type_suffix(const EntryHeader& h, std::string& path);
