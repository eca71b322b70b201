#include "host/host_files.h"

#include <cstring>
#include <ctime>

#include "formats/stamps.h"
#include "platform/file_times.h"
#include "platform/local_time.h"

int stamp_file(const EntryHeader& h, const std::string& path) {
  if (path_kind(path) == path_directory) {
    return 0;
  }
  if (!is_date_stamped(h.load)) {
    return 0;
  }
  const StampFields f = decode_dos_stamp(h);
  struct tm tm;
  std::memset(&tm, 0, sizeof tm);
  tm.tm_sec = f.second;
  tm.tm_min = f.minute;
  tm.tm_hour = f.hour;
  tm.tm_mday = f.day;
  tm.tm_mon = f.month - 1;
  tm.tm_year = f.year;
  tm.tm_isdst = -1;
  int64_t t = 0;
  if (!time_from_local(&tm, &t)) {
    return -1;
  }
  return set_file_times(path, t);
}
