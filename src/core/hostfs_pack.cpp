/*
 * Walks a host directory tree with a stack of open directories and writes what it finds into a
 * Zip. The top of the stack gives the next name: a subdirectory is pushed and walked to its end
 * before its parent goes on, and a used-up level is closed and popped. Unreadable and over-long
 * names only mark the run incomplete, while a failed Zip writer ends the loop. Handles are closed
 * by hand, so each path through the code has to know who owns one.
 */
#include "core/hostfs_pack.h"

#include <algorithm>
#include <memory>
#include <vector>

#include "host/hostfs_names.h"
#include "host/names.h"
#include "host/zip_entries.h"
#include "platform/dir_listing.h"

namespace {

// One directory being walked: its handle, its names and how far the walk
// has come, and its paths on the host and in the Zip.
struct Level {
  // Owned by the level once it is on the stack, and closed by run() or ~Packer. Level has no
  // destructor of its own, so moving one closes nothing.
  DirHandle dir;
  std::vector<std::string> names;
  size_t next = 0;
  std::string host_path;
  std::string zip_path;
};

// The top directory's path is empty, so its names get no leading slash: "" and "a" give "a", then
// "a" and "b" give "a/b".
std::string joined(const std::string& parent, const std::string& name) {
  return parent.empty() ? name : parent + "/" + name;
}

class Packer {
 public:
  Packer(ZipOutput& out, PackListener& l) : out_(out), zip_(out.writer()), l_(l) {}
  // Closes the levels still open when a write failure stops the walk; after a full walk the stack
  // is empty.
  ~Packer() {
    for (Level& level : levels_) {
      close_directory(level.dir);
    }
  }

  PackResult run(DirHandle top) {
    if (!push(top, "", "")) {
      close_directory(top);
      l_.packed(PackEvent::unreadable, ".", nullptr);
      return PackResult::incomplete;
    }
    while (!levels_.empty() && !zip_.failed()) {
      Level& level = levels_.back();
      if (level.next == level.names.size()) {
        close_directory(level.dir);
        levels_.pop_back();
        continue;
      }
      // The index moves on before the visit, because pushing a subdirectory can reallocate levels_
      // and leave `level` dangling.
      const std::string name = level.names[level.next++];
      visit(level, name);
    }
    if (zip_.failed()) {
      return PackResult::write_failed;
    }
    return incomplete_ ? PackResult::incomplete : PackResult::ok;
  }

 private:
  // Takes over `d` only when it returns true; on false nothing was pushed and the caller must
  // close it.
  bool push(DirHandle d, const std::string& host_path,
            const std::string& zip_path) {
    Level level;
    level.dir = d;
    level.host_path = host_path;
    level.zip_path = zip_path;
    if (!list_directory(d, level.names)) {
      return false;
    }
    std::sort(level.names.begin(), level.names.end());
    levels_.push_back(std::move(level));
    return true;
  }

  void report(PackEvent what, const std::string& path, const ZipMember* e) {
    if (is_pack_failure(what)) {
      incomplete_ = true;
    }
    l_.packed(what, path, e);
  }

  void visit(Level& level, const std::string& name) {
    // Copies: `level` moves when a directory is pushed.
    const std::string host_path = joined(level.host_path, name);
    const DirHandle parent = level.dir;
    const std::string zip_parent = level.zip_path;
    if (host_path.size() > max_host_path) {
      report(PackEvent::too_long, host_path, nullptr);
      return;
    }
    switch (node_kind(parent, name)) {
    case NodeKind::directory:
      add_directory(parent, name, host_path, zip_parent);
      return;
    case NodeKind::regular:
      add_file(parent, name, host_path, zip_parent);
      return;
    case NodeKind::link:
      report(PackEvent::link, host_path, nullptr);
      return;
    case NodeKind::special:
      report(PackEvent::special, host_path, nullptr);
      return;
    case NodeKind::none:
    case NodeKind::unknown:
      report(PackEvent::unreadable, host_path, nullptr);
      return;
    }
  }

  void add_directory(DirHandle parent, const std::string& name,
                     const std::string& host_path, const std::string& zip_parent) {
    const OpenedSubdir opened = open_subdirectory(parent, name);
    if (opened.status != SubdirOpen::ok) {
      report(PackEvent::unreadable, host_path, nullptr);
      return;
    }
    DirHandle d = opened.dir;
    int64_t mtime = 0;
    (void)directory_mtime(d, mtime);
    const std::string zip_path = joined(zip_parent, hostfs_directory_name(name));
    uint32_t load, exec;
    riscos_stamp(0xDDC, mtime, load, exec);
    const ZipMember e = zip_entry_from_hostfs(zip_path, load, exec, mtime, 0);
    // push has not taken the handle yet, so it is closed here. No event is sent; run() checks the
    // writer after each visit.
    if (!zip_.add_directory(e)) {
      close_directory(d);
      return;
    }
    // Reported before its names are listed. If listing then fails, the entry stays in the Zip and
    // a second event, unreadable, follows for the same path.
    report(PackEvent::directory, host_path, &e);
    if (!push(d, host_path, zip_path)) {
      close_directory(d);
      report(PackEvent::unreadable, host_path, nullptr);
    }
  }

  void add_file(DirHandle parent, const std::string& name,
                const std::string& host_path, const std::string& zip_parent) {
    RegularFile f;
    switch (open_regular(parent, name, f)) {
    case OpenRegular::ok:
      break;
    case OpenRegular::not_regular:
      // open_regular says only that this is no regular file, so the node is looked at again to
      // tell a link from the rest.
      report(node_kind(parent, name) == NodeKind::link ? PackEvent::link
                                                       : PackEvent::special,
             host_path, nullptr);
      return;
    case OpenRegular::failed:
      report(PackEvent::unreadable, host_path, nullptr);
      return;
    }
    // The Zip being made is no file of the tree: passed over unseen.
    if (out_.is_temporary(f.identity) || out_.is_existing(f.identity)) {
      (void)close_file(f.file);
      // Only the existing file gets an event; the temporary one is passed over silently.
      if (out_.is_existing(f.identity)) {
        report(PackEvent::output, host_path, nullptr);
      }
      return;
    }
    const HostfsFile h = hostfs_file(name, f.mtime);
    const ZipMember e = zip_entry_from_hostfs(joined(zip_parent, h.name), h.load,
                                             h.exec, f.mtime, f.size);
    bool read_ok = zip_.begin_file(e);
    while (read_ok) {
      const long long got = read_some(f.file, buffer_, sizeof buffer_);
      if (got <= 0) {
        // Zero is the end of the file and leaves read_ok true; a negative count is a read error,
        // and the entry is dropped below.
        read_ok = got == 0;
        break;
      }
      zip_.write(buffer_, static_cast<size_t>(got));
    }
    (void)close_file(f.file);
    // A writer failure comes first, so that it is not blamed on the source file; run() turns it
    // into write_failed.
    if (zip_.failed()) {
      return;
    }
    if (read_ok && zip_.finish_file()) {
      report(PackEvent::file, host_path, &e);
      return;
    }
    (void)zip_.drop_file();
    report(PackEvent::unreadable, host_path, nullptr);
  }

  ZipOutput& out_;
  ZipWriter& zip_;
  PackListener& l_;
  std::vector<Level> levels_;
  bool incomplete_ = false;
  uint8_t buffer_[64 * 1024];
};

}  // namespace

PackResult pack_hostfs_tree(const std::string& dir, ZipOutput& out,
                            PackListener& listener) {
  const std::optional<DirHandle> top = open_directory(dir);
  if (!top) {
    return PackResult::cannot_open;
  }
  // Kept on the heap because a Packer holds its 64 KiB read buffer. run() takes over the handle,
  // even when the first listing fails.
  const auto packer = std::make_unique<Packer>(out, listener);
  return packer->run(*top);
}
