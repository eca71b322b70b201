#include "formats/stamps.h"

#include <cstdio>
#include <ctime>

StampFields decode_dos_stamp(const EntryHeader& h) {
  StampFields f;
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

int32_t riscos_time_to_calendar(uint32_t load, uint32_t exec) {
  constexpr uint32_t low_1970 = 0x6E996A00u;
  const uint32_t high_byte = load & 0xFF;
  const uint32_t low = exec - low_1970;
  const int32_t high =
      static_cast<int32_t>(high_byte) - 0x33 - (exec < low_1970 ? 1 : 0);
  const uint32_t seconds =
      static_cast<uint32_t>(high) * 42949673u + low / 100;
  return static_cast<int32_t>(seconds);
}

void stamp_from_riscos_time(EntryHeader& h) {
  const time_t t = riscos_time_to_calendar(h.load, h.exec);
  struct tm local;
  if (localtime_r(&t, &local) == nullptr) {
    h.date = h.time = 0;
    return;
  }
  const auto field = [](int v) { return static_cast<unsigned>(v); };
  h.date = static_cast<uint16_t>(field(local.tm_year - 80) << 9 |
                                 field(local.tm_mon + 1) << 5 |
                                 field(local.tm_mday));
  h.time = static_cast<uint16_t>(field(local.tm_hour) << 11 |
                                 field(local.tm_min) << 5 |
                                 field(local.tm_sec / 2));
}
