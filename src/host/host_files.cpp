/*
 * Creates chains of directories and turns an entry's date stamp into a file time. stamp_file acts
 * on the three-way result of entry_stamp_time, so a file without a usable date is not touched.
 */
#include "host/host_files.h"

#include <cstdint>
#include <cstring>

#include "formats/stamps.h"
#include "platform/file_times.h"
#include "platform/local_time.h"
#include "platform/name_rules.h"

namespace {

bool is_separator(char c) {
  return c == '/' || (host_has_windows_names && c == '\\');
}

}  // namespace

int make_dirs(const std::string& path) {
  // Starts at 1 so that a leading separator gives no empty parent; "a/b/c" tries "a", then "a/b",
  // and the last part follows after the loop.
  for (size_t i = 1; i < path.size(); ++i) {
    if (!is_separator(path[i])) {
      continue;
    }
    const std::string parent = path.substr(0, i);
    if (path_kind(parent) == path_none) {
      (void)make_dir(parent);
    }
  }
  if (path_kind(path) == path_none) {
    (void)make_dir(path);
  }
  // The results of make_dir are ignored because this query decides: a directory that something
  // else made in the meantime still counts.
  return path_kind(path) == path_directory ? 0 : -1;
}

int entry_stamp_time(const EntryHeader& h, time_t& t) {
  if (!has_date(h)) {
    return 0;
  }
  const StampFields f = entry_stamp(h);
  struct tm tm;
  std::memset(&tm, 0, sizeof tm);
  tm.tm_sec = f.second;
  tm.tm_min = f.minute;
  tm.tm_hour = f.hour;
  tm.tm_mday = f.day;
  tm.tm_mon = f.month - 1;
  tm.tm_year = f.year;
  // A negative value says that it is not known whether daylight saving was in force.
  tm.tm_isdst = -1;
  int64_t when = 0;
  if (!time_from_local(&tm, &when)) {
    return -1;
  }
  t = static_cast<time_t>(when);
  return 1;
}

int stamp_file(const EntryHeader& h, const std::string& path) {
  if (path_kind(path) == path_directory) {
    return 0;
  }
  time_t t = 0;
  const int stamped = entry_stamp_time(h, t);
  if (stamped <= 0) {
    return stamped;
  }
  return set_file_times(path, t);
}
