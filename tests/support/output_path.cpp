/*
 * Stamps a file by splitting its path at the last slash, opening the parent directory and setting
 * the times of the name inside it.
 */
#include "support/output_path.h"

#include "host/host_files.h"
#include "platform/files.h"

int stamp_file(const EntryHeader& h, const std::string& path) {
  if (path_kind(path) == PathKind::directory) {
    return 0;
  }
  const StampTime t = entry_stamp_time(h);
  if (!t.dated) {
    return 0;
  }
  if (!t.at) {
    return -1;
  }
  const size_t slash = path.rfind('/');
  const std::string dir = slash == std::string::npos ? "." : path.substr(0, slash);
  const std::string name = slash == std::string::npos ? path : path.substr(slash + 1);
  // For "/x" the part before the slash is empty, which means the root.
  std::optional<DirHandle> d = open_directory(dir.empty() ? "/" : dir);
  if (!d) {
    return -1;
  }
  const bool set = set_node_times(*d, name, *t.at);
  close_directory(*d);
  return set ? 0 : -1;
}
