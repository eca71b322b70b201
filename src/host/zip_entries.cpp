/*
 * Fills Zip entry records from an archive entry's header or from a HostFS file's values. Each
 * function starts from a default ZipMember and sets what its source knows, so a field left alone
 * keeps its default. The record is only returned; writing it is the caller's part.
 */
#include "host/zip_entries.h"

#include <ctime>
#include <optional>

#include "formats/stamps.h"
#include "host/host_files.h"
#include "platform/local_time.h"

namespace {

// When the time has no local form, the MS-DOS fields stay as they were. tm_mon counts from 0, so
// March (2) is passed as 3; tm_year already counts from 1900, as dos_date_time expects.
void set_dos_from_time(ZipMember& z, int64_t t) {
  if (const std::optional<struct tm> local = local_from_time(t)) {
    dos_date_time(local->tm_year, local->tm_mon + 1, local->tm_mday,
                  local->tm_hour, local->tm_min, local->tm_sec, z.dos_date,
                  z.dos_time);
  }
}

}  // namespace

ZipMember zip_entry_from_header(const EntryHeader& h, const std::string& name,
                               bool riscos) {
  ZipMember z;
  z.name = name;
  z.size_hint = h.origlen;
  const bool has_info = (h.comptype & riscos_info_flag) != 0;
  if (riscos && has_info) {
    z.riscos = true;
    z.load = h.load;
    z.exec = h.exec;
    z.attr = h.attr;
  }
  if (!has_date(h)) {
    return z;
  }
  const StampFields f = entry_stamp(h);
  dos_date_time(f.year, f.month, f.day, f.hour, f.minute, f.second,
                z.dos_date, z.dos_time);
  // A load address that merely looks date-stamped is not enough: without RISC OS information or a
  // date taken from load and exec, the stamp time is used.
  if ((has_info || h.dated_by_load_exec) && is_date_stamped(h.load)) {
    z.has_time = true;
    z.time = riscos_time_to_calendar(h.load, h.exec);
  } else {
    const StampTime t = entry_stamp_time(h);
    if (t.at) {
      z.has_time = true;
      z.time = static_cast<int64_t>(*t.at);
    }
  }
  return z;
}

ZipMember zip_entry_from_hostfs(const std::string& name, uint32_t load,
                               uint32_t exec, int64_t mtime, uint64_t size) {
  ZipMember z;
  z.name = name;
  z.riscos = true;
  z.load = load;
  z.exec = exec;
  z.attr = hostfs_attributes;
  z.size_hint = size;
  z.has_time = true;
  z.time = mtime;
  set_dos_from_time(z, mtime);
  return z;
}
