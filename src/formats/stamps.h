// RISC OS and MS-DOS time and type conventions.
//
// A load address is date-stamped when its top 12 bits are all ones; its
// file type is then bits 8-19, and the low byte of load with exec is a
// time in centiseconds since 1900. decode_dos_stamp splits the MS-DOS date
// and time words without any range check (seconds run 0-62, months 0-15).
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

// Appends ".xxx" (the file type in lowercase hex) when `load` is
// date-stamped and returns 0; otherwise leaves `path` alone, returns -1.
int append_type_suffix(const EntryHeader& h, std::string& path);

// Appends the suffix under which HostFS keeps a file's RISC OS type:
// ",xxx" (the file type in lowercase hex) when `load` is date-stamped,
// unless the type is FFF (text); otherwise ",load-exec" (lowercase hex, no
// leading zeros) when the entry carries RISC OS information; otherwise
// nothing. For file entries only: directories never take a suffix.
void append_hostfs_suffix(const EntryHeader& h, std::string& path);

// Centiseconds since 1900 (low byte of load, then exec) to seconds since
// 1970, by the two-piece 40-bit arithmetic, modulo 2^32.
int32_t riscos_time_to_calendar(uint32_t load, uint32_t exec);

// Sets the header's MS-DOS date and time from its load and exec through
// the local time zone; both stay 0 if the time cannot be converted.
void stamp_from_riscos_time(EntryHeader& h);
