/*
 * Brings two clocks, MS-DOS words and the RISC OS load and exec pair, to one StampFields form, and
 * builds name suffixes from load and exec. entry_stamp chooses the clock; the RISC OS path goes
 * through seconds since 1970 and the local time zone.
 */
#include "formats/stamps.h"

#include <cstdio>
#include <ctime>

#include "platform/local_time.h"

StampFields decode_dos_stamp(const EntryHeader& h) {
  StampFields f;
  // Seconds are stored halved: time 0x6B5D splits into 13, 26 and 29, giving 13:26:58.
  f.second = static_cast<int16_t>((h.time & 0x1F) * 2);
  f.minute = static_cast<int16_t>((h.time >> 5) & 0x3F);
  f.hour = static_cast<int16_t>((h.time >> 11) & 0x1F);
  f.day = static_cast<int16_t>(h.date & 0x1F);
  f.month = static_cast<int16_t>((h.date >> 5) & 0x0F);
  f.year = static_cast<int16_t>(((h.date >> 9) & 0x7F) + 80);
  return f;
}

const char* month_name(int month) {
  static const char* const names[] = {"Jan", "Feb", "Mar", "Apr",
                                      "May", "Jun", "Jul", "Aug",
                                      "Sep", "Oct", "Nov", "Dec"};
  // decode_dos_stamp can yield months 0 and 13 to 15, which would index outside the table.
  if (month < 1 || month > 12) {
    return "XXX";
  }
  return names[month - 1];
}

int append_type_suffix(const EntryHeader& h, std::string& path) {
  if (!is_date_stamped(h.load)) {
    return -1;
  }
  char suffix[8];
  std::snprintf(suffix, sizeof suffix, ".%03x", file_type(h.load));
  path += suffix;
  return 0;
}

void append_hostfs_suffix(const EntryHeader& h, std::string& path) {
  // The longest suffix takes 19 bytes: a comma, two 8-digit numbers, a hyphen and the terminator.
  char suffix[24];
  if (is_date_stamped(h.load)) {
    if (file_type(h.load) == 0xFFF) {
      return;
    }
    std::snprintf(suffix, sizeof suffix, ",%03x", file_type(h.load));
  } else if ((h.comptype & riscos_info_flag) != 0) {
    std::snprintf(suffix, sizeof suffix, ",%lx-%lx",
                  static_cast<unsigned long>(h.load),
                  static_cast<unsigned long>(h.exec));
  } else {
    return;
  }
  path += suffix;
}

int64_t riscos_time_to_calendar(uint32_t load, uint32_t exec) {
  constexpr int64_t seconds_1900_to_1970 = 2208988800;
  // Widening before the shift keeps the top byte of the 40-bit count.
  const uint64_t centiseconds =
      static_cast<uint64_t>(load & 0xFF) << 32 | exec;
  // The division is done before the subtraction, on a value that is never negative, so it rounds
  // down even for results before 1970.
  return static_cast<int64_t>(centiseconds / 100) - seconds_1900_to_1970;
}

StampFields stamp_from_riscos_time(uint32_t load, uint32_t exec) {
  const std::optional<struct tm> in_zone =
      local_from_time(riscos_time_to_calendar(load, exec));
  if (!in_zone) {
    // A zeroed header decodes to day 0, month 0, year 80, for which month_name gives "XXX".
    return decode_dos_stamp(EntryHeader{});
  }
  const struct tm& local = *in_zone;
  const auto field = [](int v) { return static_cast<int16_t>(v); };
  StampFields f;
  f.second = field(local.tm_sec / 2 * 2);
  f.minute = field(local.tm_min);
  f.hour = field(local.tm_hour);
  f.day = field(local.tm_mday);
  // tm_mon counts from 0, whereas tm_year already counts from 1900.
  f.month = field(local.tm_mon + 1);
  f.year = field(local.tm_year);
  return f;
}

StampFields entry_stamp(const EntryHeader& h) {
  return h.dated_by_load_exec ? stamp_from_riscos_time(h.load, h.exec)
                              : decode_dos_stamp(h);
}
