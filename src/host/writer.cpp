#include "host/writer.h"

#include <cerrno>

#include "host/host_files.h"
#include "host/names.h"

DiskWriter::~DiskWriter() { (void)end(); }

namespace {

// The directory part of a path ("." for none).
std::string directory_of(const std::string& path) {
  const char* base = base_name(path.c_str());
  const size_t n = static_cast<size_t>(base - path.c_str());
  return n == 0 ? std::string(".") : path.substr(0, n);
}

// Directories remembered as made by this run; past that many, files in
// further ones are looked at first, as anywhere else.
constexpr size_t made_dirs_max = 4096;

}  // namespace

void DiskWriter::made_directory(const std::string& path) {
  if (made_dirs_.size() < made_dirs_max) {
    made_dirs_.insert(std::hash<std::string>{}(path));
  }
}

bool DiskWriter::made_by_this_run(const std::string& dir) const {
  return !made_dirs_.empty() &&
         made_dirs_.contains(std::hash<std::string>{}(dir));
}

// Whether p is where the log, not yet made, is to be made.
bool DiskWriter::is_pending_log(const Placement& p) {
  if (!log_pending_ || p.name != log_base_) {
    return false;
  }
  if (!log_dir_id_.known) {
    // Its directory did not exist when the run began; the run may have
    // made it since.
    log_dir_id_ = file_identity(directory_of(o_.log_name));
  }
  return file_identity(FileHandle{p.dir.value}) == log_dir_id_;
}

bool DiskWriter::start() {
  // A root that cannot be opened makes every entry fail on its own.
  (void)tree_open(tree_, o_.target_dir.empty() ? "." : o_.target_dir);
  if (!o_.keep_log) {
    log_failed_ = true;  // no line goes anywhere
    return true;
  }
  if (path_kind(o_.log_name) == PathKind::none) {
    log_pending_ = true;
    log_dir_id_ = file_identity(directory_of(o_.log_name));
    log_base_ = base_name(o_.log_name.c_str());
    return true;
  }
  return open_log_now();
}

bool DiskWriter::open_log_now() {
  log_pending_ = false;
  // Appended to, never truncated; the archive is never its own log.
  const bool opened = log_.open(o_.log_name, o_.log_as_given);
  system_error_ = opened ? 0 : log_.open_error();
  if (opened && file_identity(log_.file()) == archive_id_) {
    (void)log_.close();
  }
  log_id_ = file_identity(log_.file());
  if (!log_.is_open()) {
    log_failed_ = true;
    return false;
  }
  return true;
}

Placement DiskWriter::place(const std::string& path) {
  Placement p{.path = path, .spot = Spot::cannot_create, .dir = {}, .name = {}};
  if (path.size() > max_host_path) {
    p.spot = Spot::too_long;
    return p;
  }
  const TreePath at = split_tree_path(path);
  p.name = at.name;
  const Reached reached = tree_reach(tree_, at.dir);
  if (reached.status != TreeReach::ok) {
    return p;
  }
  p.dir = reached.dir;
  // (Not for a file held because its name was taken: that is looked at.)
  if (!unnamed_ && unnamed_made_ && unnamed_ok_ && made_by_this_run(at.dir) &&
      !(log_pending_ && p.name == log_base_)) {
    // The link finds out whether the name was taken meanwhile.
    p.spot = Spot::free;
    p.presumed = true;
    return p;
  }
  switch (node_kind(p.dir, p.name)) {
  case NodeKind::none:
    p.spot = is_pending_log(p) ? Spot::archive_or_log  // where the log is to be made
                               : Spot::free;
    return p;
  case NodeKind::directory:
    p.spot = Spot::directory_in_way;
    return p;
  case NodeKind::unknown:
    return p;
  case NodeKind::regular:
  case NodeKind::link:
  case NodeKind::special:
    // An existing name: the new file replaces the name itself, never
    // what a link points at.
    break;
  }
  const FileIdentity existing = node_identity(p.dir, p.name);
  p.spot = existing == archive_id_ || existing == log_id_ ? Spot::archive_or_log
                                                          : Spot::occupied;
  return p;
}

ByteSink* DiskWriter::begin(const Placement& p, const EntryHeader&) {
  errno = 0;  // a system that gives no reason leaves none
  if (p.spot == Spot::free && unnamed_ok_) {
    bool unsupported = false;
    const FileHandle f = create_unnamed(p.dir, unsupported);
    if (f != no_file) {
      unnamed_ = true;
      unnamed_made_ = true;
      output_.attach(f);
      return &output_;
    }
    if (!unsupported) {
      system_error_ = errno;
      return nullptr;
    }
    unnamed_ok_ = false;
    errno = 0;
    if (p.presumed && node_kind(p.dir, p.name) != NodeKind::none) {
      // Placed unseen where files without names turn out not to be had
      // (another file system): a temporary file renamed there would
      // replace what stands there unasked.
      system_error_ = EEXIST;
      return nullptr;
    }
  }
  const FileHandle f = create_temporary(p.dir, temp_);
  if (f == no_file) {
    system_error_ = errno;
    return nullptr;
  }
  if (p.spot == Spot::occupied) {
    // A file replaced keeps its permissions, as if written in place.
    (void)keep_permissions(f, p.dir, p.name);
  }
  output_.attach(f);
  return &output_;
}

// Whole (or failing its CRC check, as the archive holds it) the file
// replaces what stood there; cut short by a read or write error it is
// removed and what stood there stays as it was.
Finished DiskWriter::finish(const Placement& p, const EntryHeader& h,
                            DecodeResult r) {
  Finished done{.result = r, .stamp = Stamp::done};
  if (unnamed_) {
    if (!output_.flush() && r != DecodeResult::read_error) {
      done.result = DecodeResult::write_error;
    }
    system_error_ = output_.system_error();
    if (done.result != DecodeResult::ok &&
        done.result != DecodeResult::crc_mismatch &&
        done.result != DecodeResult::length_mismatch) {
      drop_unnamed();
      return done;
    }
    if (done.result == DecodeResult::ok && o_.stamp) {
      const StampTime t = entry_stamp_time(h);
      if (t.dated && !(t.at && set_file_times(output_.file(), *t.at))) {
        done.stamp = Stamp::failed;
      }
    }
    return link_held(p, done);
  }
  if (!output_.close() && r != DecodeResult::read_error) {
    done.result = DecodeResult::write_error;
  }
  system_error_ = output_.system_error();
  if (done.result != DecodeResult::ok && done.result != DecodeResult::crc_mismatch &&
      done.result != DecodeResult::length_mismatch) {
    remove_temporary(temp_);
    return done;
  }
  if (done.result == DecodeResult::ok && o_.stamp) {
    const StampTime t = entry_stamp_time(h);
    if (t.dated && !(t.at && set_node_times(p.dir, temp_.name, *t.at))) {
      done.stamp = Stamp::failed;
    }
  }
  errno = 0;
  if (!commit_temporary(temp_, p.name)) {
    system_error_ = errno;
    done.stamp = Stamp::done;
    done.result = DecodeResult::write_error;
  }
  return done;
}

// Links the unnamed file under p's name; a taken name keeps it held.
Finished DiskWriter::link_held(const Placement& p, Finished done) {
  errno = 0;
  switch (link_unnamed(output_.file(), p.dir, p.name)) {
  case Linked::linked:
    unnamed_ = false;
    // (Written and flushed already: a failure now is the system's report
    // of data lost after all.)
    if (!output_.close()) {
      system_error_ = output_.system_error();
      done.result = DecodeResult::write_error;
      done.stamp = Stamp::done;
    }
    return done;
  case Linked::taken:
    held_ = done;
    done.taken = true;
    return done;
  case Linked::failed:
    system_error_ = errno;
    break;
  }
  drop_unnamed();
  done.result = DecodeResult::write_error;
  done.stamp = Stamp::done;
  return done;
}

Finished DiskWriter::finish_taken(const Placement& p, bool keep) {
  Finished done = held_;
  done.taken = false;
  if (!unnamed_) {
    done.result = DecodeResult::write_error;
    return done;
  }
  if (!keep) {
    drop_unnamed();
    return done;
  }
  if (p.spot != Spot::occupied) {
    return link_held(p, done);
  }
  // Replacing what stands there: a temporary name, then the rename.
  (void)keep_permissions(output_.file(), p.dir, p.name);
  const bool named = name_unnamed(output_.file(), p.dir, temp_);
  unnamed_ = false;
  if (!output_.close() || !named || !commit_temporary(temp_, p.name)) {
    remove_temporary(temp_);
    done.result = DecodeResult::write_error;
    done.stamp = Stamp::done;
  }
  return done;
}

// Closing a file without a name is removing it.
void DiskWriter::drop_unnamed() {
  (void)output_.close();
  unnamed_ = false;
}

DirectoryMade DiskWriter::make_directory(const std::string& path,
                                         const EntryHeader&) {
  if (path.size() > max_host_path) {
    return DirectoryMade::too_long;
  }
  const TreePath at = split_tree_path(path);
  NodeKind kind = NodeKind::unknown;
  if (const Reached parent = tree_reach(tree_, at.dir);
      parent.status == TreeReach::ok) {
    kind = node_kind(parent.dir, at.name);
    if (kind == NodeKind::none) {
      const MakeDir made = ::make_directory(parent.dir, at.name);
      if (made == MakeDir::made) {
        made_directory(path);
        return DirectoryMade::ok;
      }
      kind = made == MakeDir::exists ? node_kind(parent.dir, at.name)
                                     : NodeKind::unknown;
    }
  }
  switch (kind) {
  case NodeKind::directory:
    return DirectoryMade::ok;
  case NodeKind::regular:
    return DirectoryMade::exists_as_file;
  case NodeKind::link:
  case NodeKind::special:
    return DirectoryMade::not_a_directory;
  case NodeKind::none:
  case NodeKind::unknown:
    break;
  }
  return DirectoryMade::failed;
}

void DiskWriter::make_leading_directories(const std::string& path) {
  if (path.size() > max_host_path) {
    return;
  }
  for (size_t slash = path.find('/'); slash != std::string::npos;
       slash = path.find('/', slash + 1)) {
    const TreePath at = split_tree_path(path.substr(0, slash));
    const Reached parent = tree_reach(tree_, at.dir);
    if (parent.status != TreeReach::ok) {
      return;
    }
    if (node_kind(parent.dir, at.name) == NodeKind::none) {
      if (::make_directory(parent.dir, at.name) != MakeDir::made) {
        return;
      }
      made_directory(path.substr(0, slash));
    }
  }
}

LogLine DiskWriter::log_line(const std::string& line) {
  if (log_pending_ && !open_log_now()) {
    return LogLine::unavailable;
  }
  if (!log_.is_open() || log_failed_) {
    return LogLine::not_kept;
  }
  errno = 0;
  if (log_.append(line)) {
    return LogLine::written;
  }
  system_error_ = errno;
  log_failed_ = true;
  return LogLine::failed;
}

bool DiskWriter::end() {
  (void)output_.close();
  unnamed_ = false;
  remove_temporary(temp_);
  const bool closed = log_.close() || log_failed_;
  log_failed_ = true;
  tree_close(tree_);
  return closed;
}

Finished StreamWriter::finish(const Placement&, const EntryHeader&,
                              DecodeResult r) {
  if (!out_.flush() && r == DecodeResult::ok) {
    r = DecodeResult::write_error;
  }
  return Finished{.result = r, .stamp = Stamp::done};
}
