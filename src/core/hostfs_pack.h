// Packing a directory as an emulator's HostFS holds it into a Zip with
// RISC OS types (host/hostfs_names.h gives each name's type or addresses).
//
// The tree is walked depth first, names in byte order, directories opened
// one level at a time and files opened only when they are regular files,
// never through a link (platform/dir_listing.h): nothing outside `dir` is
// read. Links, FIFOs, sockets and devices are passed over, and so is the
// Zip being written, should it lie inside the tree. Each event reaches the
// listener as it happens; a file that cannot be opened or read is left
// out of the Zip and the walk goes on. Nothing here prints.
#pragma once
#include <string>

#include "host/zip_output.h"
#include "host/zip_writer.h"

enum class PackEvent : int {
  directory,   // added to the Zip
  file,        // added to the Zip
  link,        // passed over
  special,     // passed over: a FIFO, socket or device
  output,      // passed over: the Zip being written (its old file)
  unreadable,  // left out: it cannot be opened, listed or read
  too_long,    // left out: its path is longer than the host takes
};

// True for the events that mean something was left out that should have
// gone in.
inline bool is_pack_failure(PackEvent e) {
  return e == PackEvent::unreadable || e == PackEvent::too_long;
}

class PackListener {
 public:
  // `host_path` is relative to the directory packed ('/' between its
  // parts); `entry` is the Zip entry for a directory or file added (null
  // otherwise).
  virtual void packed(PackEvent what, const std::string& host_path,
                      const ZipMember* entry) = 0;

 protected:
  PackListener() = default;
  PackListener(const PackListener&) = default;
  PackListener& operator=(const PackListener&) = default;
  ~PackListener() = default;
};

enum class PackResult : int {
  ok,
  incomplete,     // something was left out (a failure event)
  cannot_open,    // `dir` cannot be opened as a directory
  write_failed,   // writing the Zip failed: the walk ended there
};

PackResult pack_hostfs_tree(const std::string& dir, ZipOutput& out,
                            PackListener& listener);
