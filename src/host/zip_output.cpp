/*
 * Carries one Zip from a look at its name to the rename. look_at opens the directory and keeps it
 * with the last part of the name; open makes the temporary file through that same handle, and
 * commit or abandon ends it. Both let go of the writer first, then close the file, and only then
 * rename or remove it.
 */
#include "host/zip_output.h"

#include "platform/name_rules.h"

ZipOutput::~ZipOutput() {
  abandon();
  close_directory(dir_);
}

bool ZipOutput::open_parent(const std::string& path) {
  close_directory(dir_);
  size_t slash = path.find_last_of('/');
  if (host_has_windows_names) {
    const size_t back = path.find_last_of("\\:");
    if (back != std::string::npos && (slash == std::string::npos || back > slash)) {
      slash = back;
    }
  }
  // The separator is kept, so "/a.zip" opens "/" and not an empty path; "out/a.zip" gives "out/"
  // and "a.zip".
  std::string parent = slash == std::string::npos ? "." : path.substr(0, slash + 1);
  name_ = slash == std::string::npos ? path : path.substr(slash + 1);
  if (name_.empty() || name_ == "." || name_ == "..") {
    return false;
  }
  const std::optional<DirHandle> d = open_directory(parent);
  if (!d) {
    return false;
  }
  dir_ = *d;
  return true;
}

NodeKind ZipOutput::look_at(const std::string& path) {
  existing_id_ = FileIdentity{};
  if (!open_parent(path)) {
    return NodeKind::unknown;
  }
  const NodeKind k = node_kind(dir_, name_);
  if (k == NodeKind::regular) {
    existing_id_ = node_identity(dir_, name_);
  }
  return k;
}

bool ZipOutput::open(const std::string& path, int level,
                     TemporaryWatch* watch) {
  abandon();
  // After look_at the open directory and name are reused and `path` is not read again, so both
  // calls need the same path.
  if (!dir_.is_open() && !open_parent(path)) {
    return false;
  }
  temp_.watch = watch;
  file_ = create_temporary(dir_, temp_);
  if (file_ == no_file) {
    return false;
  }
  temp_id_ = file_identity(file_);
  writer_ = std::make_unique<ZipWriter>(file_, level);
  return true;
}

bool ZipOutput::commit() {
  if (file_ == no_file) {
    return false;
  }
  bool ok = writer_->finish();
  writer_.reset();
  // close_file stands first so that the handle is closed even when finish failed.
  ok = close_file(file_) && ok;
  file_ = no_file;
  if (!ok) {
    remove_temporary(temp_);
    return false;
  }
  return commit_temporary(temp_, name_);
}

void ZipOutput::abandon() {
  writer_.reset();
  if (file_ != no_file) {
    (void)close_file(file_);
    file_ = no_file;
  }
  remove_temporary(temp_);
}
