// The walk of one archive's entries, format by format: what kind of file
// it is (from its first bytes: formats/recognise), then for ARC-format and
// ArcFS archives the marker or the magic at each entry position, the
// headers, the check that an entry's data fit in what is left of the file,
// the directory levels, and the resynchronising scan after a bad header;
// for the other kinds their readers (Zip, Squash, PackDir).
//
// walk_next hands out one event at a time. After a `file` event the data
// of the entry follow in the stream: the caller reads exactly them (a
// decoder), or calls walk_skip, or walk_skip_unexpanded for an entry it
// cannot expand (after a scan, such an entry's length is not trusted and
// the scan goes on instead). Once `finished` is returned, `stop` says why
// and every later call returns `finished` again. The walker prints nothing;
// the caller owns it and its stream.
//
// What the end of the file cuts, in every archive kind: a header it cuts
// is a bad header; a file entry whose data run past it is handed out with
// `missing` set to the bytes that are not there (the walk goes on, and
// meets the end of the file next unless the kind places data elsewhere);
// the end of the file where the next entry or the end entry was due stops
// the walk as `unterminated` (with `depth` directories still open). With
// `retry`, an entry whose data run past the end is taken as a bad header
// when a scan from its data finds a header, and as cut short when none
// follows. Each scan is a damaged stretch: counted with the bytes from
// where the damaged header began to the header found (or the end of the
// file). After a scan, an ARC-format directory whose stated length ends
// before the header found is ended there, so that the entries after the
// damage are placed in the directory they belong to.
#pragma once
#include <cstdint>
#include <map>
#include <vector>

#include <string>

#include "formats/arcfs_reader.h"
#include "formats/byte_stream.h"
#include "formats/entry.h"
#include "formats/packdir_reader.h"
#include "formats/recognise.h"
#include "formats/zip_reader.h"

struct WalkOptions {
  bool lowercase = false;  // ARC-format names: A-Z become a-z
  bool retry = false;      // after a bad header, scan for the next one
  // Methods the scan takes as a header's (a marker followed by one of
  // them); null accepts none.
  bool (*resync_accepts)(int method) = nullptr;
  // The archive's base name, which names a Squash file's contents.
  std::string archive_name;
};

enum class WalkEvent : int {
  file,           // a file entry (any method); its data follow
  directory,      // a directory entry: one level deeper
  directory_end,  // an end entry inside a directory: one level up
  bad_header,     // the bytes at an entry position are not a header;
                  // `retrying` says whether a scan follows
  arcfs_refused,  // the catalogue is refused (`refusal`); the walk ends
  arcfs_cannot_seek,  // an entry's data cannot be reached; an end header
                      // stands in for it
  notice,  // a reason in `notice`: the walk ends (`finished` follows),
           // except for a Zip without its end record, whose entries are
           // then read from their local headers
  finished,
};

// Why a walk of one of the other kinds ends early.
enum class WalkNotice : int {
  none,
  other_kind,         // the file is of another kind (`file_kind`)
  zip_no_end_record,  // no Zip end record: the walk goes on by the local
                      // headers and ends as cut short
  zip_directory_refused,  // the central directory cannot be what it claims
  zip_bad_record,     // no central directory record where one should be
  cut_short,          // the file ends where an object or header should be
};

enum class WalkStop : int {
  end,           // end entry at the top level, or the end of the file
                 // right after an entry that it cut short
  unterminated,  // ARC format and ArcFS: the end of the file where an
                 // entry or the end entry was due
  bad_header,    // a bad header that no scan overcame
  read_error,    // a read error while a header was read
  cut_short,     // the other kinds: the file ends where more entries
                 // should be (a notice said so)
};

// marker: an entry position is next; scan: a scan is next; found: the
// header found (ARC format: its marker read) is next.
enum class WalkStep : int { marker, scan, found, done };

// What one resynchronising scan in ArcFS mode found, from the position it
// began at (the key of Walker::scanned) up to `end`: the end of the file,
// or just past the marker and method byte it stopped at (`hit`).
struct ScanStretch {
  uint64_t end = 0;
  bool hit = false;
};

struct Walker {
  ByteStream stream;
  WalkOptions options;
  uint64_t file_size = 0;
  int64_t depth = 0;        // directory levels entered and not yet ended
  int64_t resync_count = 0;
  // The file entry just handed out: bytes of its data past the end of the
  // file (0 when all are there).
  uint64_t missing = 0;
  bool cut_seen = false;     // some entry was cut short
  uint64_t entry_start = 0;  // where the entry being read began
  int64_t damaged_stretches = 0;
  uint64_t bytes_skipped = 0;
  // ARC format: where each open directory ends by its stated length.
  std::vector<uint64_t> directory_ends;
  // ArcFS entries send the scan to their own data, anywhere in the file;
  // what earlier scans found lets a later one stop where it meets their
  // path, so that no stretch of the file is scanned twice.
  std::map<uint64_t, ScanStretch> scanned;
  std::map<uint64_t, uint64_t> marker_runs;  // long runs of 0x1A: start, end
  bool recognised = false;
  FileKind file_kind = FileKind::unknown;
  ArchiveKind kind = ArchiveKind::arc;  // once recognised
  WalkNotice notice = WalkNotice::none;
  ZipWalk zip;
  PackdirWalk packdir;
  bool arcfs = false;
  bool retrying = false;  // with bad_header
  CatalogueResult refusal;
  ArcfsCatalogue catalogue;
  bool catalogue_loaded = false;
  bool pending_end = false;  // an end header follows an ArcFS notice
  WalkStep step = WalkStep::marker;
  WalkStop stop = WalkStop::end;
};

// The next event; `h` holds the entry for file, directory and
// directory_end.
WalkEvent walk_next(Walker& w, EntryHeader& h);

// Passes over the data of the file entry just handed out.
void walk_skip(Walker& w, const EntryHeader& h);
void walk_skip_unexpanded(Walker& w, const EntryHeader& h);
