// The Zip archive a conversion writes: made under a temporary name in the
// directory of its final name, and renamed to that name only once it is
// complete, so that the name holds either what stood there or a whole Zip.
//
// look_at tells what stands at the name (the caller asks before replacing
// a file and refuses a link, FIFO, socket, device or directory: the rename
// would replace the link itself, never what it points at, but what the
// user named is not a plain file). open makes the temporary file and the
// writer; commit finishes the writer, closes and renames; abandon removes
// the temporary file. The destructor abandons a Zip not committed.
#pragma once
#include <memory>
#include <string>

#include "host/zip_writer.h"
#include "platform/file_status.h"
#include "platform/files.h"

class ZipOutput {
 public:
  ZipOutput() = default;
  ZipOutput(const ZipOutput&) = delete;
  ZipOutput& operator=(const ZipOutput&) = delete;
  ~ZipOutput();

  // What stands at `path` (its last component, links not followed);
  // NodeKind::unknown also when its directory cannot be opened or the
  // name is empty. The identity of a file there is kept for is_output.
  NodeKind look_at(const std::string& path);
  // Makes the temporary file in the directory of `path`, telling `watch`
  // (when not null) of its name; false when the directory cannot be
  // opened or the file cannot be made.
  bool open(const std::string& path, int level, TemporaryWatch* watch);
  ZipWriter& writer() { return *writer_; }
  // True when `id` is the temporary file being written, or the file
  // standing at the name: what a walk of the tree that holds the Zip must
  // pass over.
  bool is_temporary(const FileIdentity& id) const { return id == temp_id_; }
  bool is_existing(const FileIdentity& id) const { return id == existing_id_; }
  // Writes the end records, closes the file and renames it into place;
  // false (and the temporary file gone) when any of that failed.
  bool commit();
  void abandon();

 private:
  bool open_parent(const std::string& path);

  DirHandle dir_;
  std::string name_;
  TempFile temp_;
  FileHandle file_ = no_file;
  FileIdentity temp_id_;
  FileIdentity existing_id_;
  std::unique_ptr<ZipWriter> writer_;
};
