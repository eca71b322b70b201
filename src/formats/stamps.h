// RISC OS and MS-DOS time and type conventions.
//
// A load address is date-stamped when its top 12 bits are all ones; its
// file type is then bits 8-19, and the low byte of load with exec is a
// time in centiseconds since 1900. An entry whose header was read from an
// ArcFS catalogue is dated by that time (`dated_by_load_exec`); an
// ARC-format entry by its MS-DOS date and time. decode_dos_stamp splits the MS-DOS date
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
  int16_t year;   // years since 1900: 80 to 207 from MS-DOS fields, 0 to
                  // 348 from a RISC OS time stamp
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
// 1970, rounded down: every stamp from 1900 to 2248 as itself.
int64_t riscos_time_to_calendar(uint32_t load, uint32_t exec);

// The local date and time of a RISC OS time stamp, the seconds rounded
// down to even as in an MS-DOS stamp; the fields of MS-DOS date and time 0
// if the time cannot be converted.
StampFields stamp_from_riscos_time(uint32_t load, uint32_t exec);

// The entry's date and time: from its load and exec when it is dated by
// them, otherwise from its MS-DOS date and time.
StampFields entry_stamp(const EntryHeader& h);

// True when the entry says when it was made: a date-stamped load address
// (with RISC OS information, or in an ArcFS catalogue), or else an MS-DOS
// date word that is not 0.
inline bool has_date(const EntryHeader& h) {
  if ((h.comptype & riscos_info_flag) != 0 || h.dated_by_load_exec) {
    return is_date_stamped(h.load);
  }
  return h.date != 0;
}
