// arxtra's library interface: open an archive (a file, or bytes in
// memory), walk its entries with their host paths, and expand an entry into
// a sink the caller gives (a file, a memory buffer, a callback).
//
// The caller owns the Archive and the Decoder; one Decoder serves one
// archive, since what it carries between entries is part of the formats.
// next_entry hands out the walk's events in order (see formats/walker.h);
// after a `file` event the caller either expands the entry (exactly once)
// or skips it before asking for the next. Nothing here prints or reads any
// setting but the options given.
#pragma once
#include <cstdint>
#include <string>

#include "decode/crc_gate.h"
#include "decode/decoder.h"
#include "decode/methods.h"
#include "decode/sink.h"
#include "formats/entry.h"
#include "formats/walker.h"
#include "host/names.h"
#include "platform/file_status.h"

struct ArchiveOptions {
  bool lowercase = false;  // ARC-format names: A-Z become a-z
  bool retry = false;      // after a bad header, scan for the next one
};

// What next_entry left in the Entry it filled last, so that the next call
// builds that entry's paths on what they hold instead of copying the
// directory's whole path again.
struct EntryPaths {
  const void* entry = nullptr;
  const char* path = nullptr;
  size_t path_size = 0;
  const char* archived = nullptr;
  size_t archived_size = 0;
};

struct Archive {
  Walker walker;
  DirPath dir;  // the directory being walked, as a host path
  DirPath archived_dir;  // the same in the archive's own name bytes
  // The directory levels entered and not yet ended: one more after a
  // directory event that enters one, one fewer after its end (the
  // entries of a kind with whole paths enter none).
  size_t levels = 0;
  EntryPaths left;
};

enum class OpenResult : int {
  ok,
  cannot_open,
  no_size,  // open, but its size is 0 or unknown: no entry with data fits
};

OpenResult open_archive(Archive& a, const std::string& path,
                        const ArchiveOptions& o);
void open_archive_bytes(Archive& a, const std::string& bytes,
                        const ArchiveOptions& o);
// The same for `size` bytes at `bytes`; false when the memory for their
// copy cannot be had.
bool open_archive_memory(Archive& a, const uint8_t* bytes, size_t size,
                         const ArchiveOptions& o);
// The archive's kind as its walk has found it ("arc" until the first
// entry is read).
const char* archive_kind_text(const Archive& a);
// Which file the archive is (none for bytes in memory), so that
// extraction never overwrites it.
FileIdentity archive_identity(const Archive& a);

struct Entry {
  EntryHeader header;
  // file: the host path (the directory path and the entry's safe name, in
  // UTF-8); directory: its path; directory_end: the path of the directory
  // it ends.
  std::string path;
  // The same path in the archive's own name bytes (RISC OS's Latin-1),
  // which the settypes log writes back.
  std::string archived_path;
  // A file entry whose data run past the end of the archive: the bytes
  // missing (0 when its data are all there).
  uint64_t missing = 0;
  // The system's reason (an errno value) for the failure reported with
  // this entry; 0 when none is known.
  int system_error = 0;
  // Where extraction puts it, relative to the target directory, under the
  // naming of the run (run_action fills it in before the entry is
  // reported; see entry_host_path in core/actions.h).
  std::string host_path;
  // A file's host path without its type suffix ends here, where a "~N"
  // that keeps it apart from an earlier name goes.
  size_t host_stem = 0;
};

// The next event of the walk. The entry's paths are built on what the
// previous call left in them: pass the same Entry, unchanged, to every
// call of one walk, and each call costs the length of the entry's own name
// however deep it lies (an Entry that was changed or is another one is
// filled from the directory's path).
WalkEvent next_entry(Archive& a, Entry& e);

// The method row of a file entry; null for a method no row names.
inline const MethodInfo* entry_method_info(const Entry& e) {
  return find_method_of(e.header);
}

// Expands the file entry just handed out, whose method can be expanded;
// `out` null tests it.
DecodeResult expand(Archive& a, Decoder& d, const Entry& e, ByteSink* out);

// Passes over the data of the file entry just handed out.
void skip(Archive& a, const Entry& e);
// The same for an entry whose method cannot be expanded: after a
// resynchronising scan its length is not trusted and the scan goes on.
void skip_unexpanded(Archive& a, const Entry& e);
