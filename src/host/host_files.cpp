/*
 * Makes directory chains and turns an entry's stamp into host time, keeping "no date" apart from
 * "a date the host cannot express".
 */
#include "host/host_files.h"

#include <cstdint>
#include <cstring>

#include "formats/stamps.h"
#include "platform/local_time.h"
#include "platform/name_rules.h"

namespace {

bool is_separator(char c) {
  return c == '/' || (host_has_windows_names && c == '\\');
}

}  // namespace

bool make_dirs(const std::string& path) {
  // Starting at 1 keeps a leading '/' from giving an empty parent.
  for (size_t i = 1; i < path.size(); ++i) {
    if (!is_separator(path[i])) {
      continue;
    }
    const std::string parent = path.substr(0, i);
    if (path_kind(parent) == PathKind::none) {
      (void)make_dir(parent);
    }
  }
  if (path_kind(path) == PathKind::none) {
    (void)make_dir(path);
  }
  // Results of make_dir are ignored: this last query decides, so a directory that something else
  // made meanwhile still counts.
  return path_kind(path) == PathKind::directory;
}

StampTime entry_stamp_time(const EntryHeader& h) {
  if (!has_date(h)) {
    return StampTime{};
  }
  const StampFields f = entry_stamp(h);
  struct tm tm;
  std::memset(&tm, 0, sizeof tm);
  tm.tm_sec = f.second;
  tm.tm_min = f.minute;
  tm.tm_hour = f.hour;
  tm.tm_mday = f.day;
  tm.tm_mon = f.month - 1;
  // tm_year counts from 1900, so f.year has to count from there too.
  tm.tm_year = f.year;
  tm.tm_isdst = -1;
  const std::optional<int64_t> when = time_from_local(tm);
  if (!when) {
    return StampTime{.dated = true, .at = std::nullopt};
  }
  return StampTime{.dated = true, .at = static_cast<time_t>(*when)};
}
