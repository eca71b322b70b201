/*
 * Formats the verbose details of one entry and the type suffix for its name. print_entry_details
 * prints load and exec as they stand when they are plain addresses; otherwise it sends the packed
 * date words through decode_dos_stamp and month_name. Nothing is kept between calls.
 */
#include "formats/listing.h"

#include <cstdio>

StampFields decode_dos_stamp(const EntryHeader& h) {
  StampFields f;
  f.second = static_cast<int16_t>((h.time & 0x1F) * 2);
  f.minute = static_cast<int16_t>((h.time >> 5) & 0x3F);
  f.hour = static_cast<int16_t>((h.time >> 11) & 0x1F);
  f.day = static_cast<int16_t>(h.date & 0x1F);
  f.month = static_cast<int16_t>((h.date >> 5) & 0x0F);
  // The top seven bits count years from 1980: date 0x5A21 gives 45 + 80 = 125, month 1, day 1,
  // which is 1 January 2025.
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

void print_entry_details(const EntryHeader* h) {
  if (h == nullptr) {
    return;
  }
  const long size = static_cast<long>(h->origlen);
  const bool riscos = (h->comptype & riscos_info_flag) != 0;
  if (riscos && !is_date_stamped(h->load)) {
    std::printf("%8ld &%08lx &%08lx ----", size,
                static_cast<unsigned long>(h->load),
                static_cast<unsigned long>(h->exec));
    return;
  }
  const StampFields f = decode_dos_stamp(*h);
  std::printf("%8ld %02d-%s-%02d %02d:%02d:%02d  ", size, f.day,
              month_name(f.month), f.year, f.hour, f.minute, f.second);
  // An entry with RISC OS information that gets this far is date-stamped, so its load address does
  // hold a file type.
  if (riscos) {
    std::printf("&%03x", file_type(h->load));
  } else {
    std::fputs("----", stdout);
  }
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
