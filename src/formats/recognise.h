// What kind of file an archive is, from its first bytes.
//
// The archive kinds are told apart by their own openings: an ARC-format
// marker (0x1A), ArcFS's "Archive" and a zero byte, a Zip local header or
// end record ("PK" 3 4, "PK" 5 6), a Squash file's "SQSH", PackDir's
// "PACK" and a zero byte. Some other kinds of file that users meet are
// recognised too, so that they are named rather than called a damaged
// archive. Anything else is `unknown` (the ARC-format reader's bad header).
#pragma once
#include <cstddef>
#include <cstdint>

enum class FileKind : int {
  unknown,
  arc,
  arcfs,
  zip,
  squash,
  packdir,
  gzip,
  bzip2,
  xz,
  seven_zip,
  rar,
  tar,
  png,
  jpeg,
};

// `n` is how many bytes `p` holds (fewer than the file when it is short).
FileKind recognise_file(const uint8_t* p, size_t n);

// True for the kinds arxtra reads.
inline bool is_archive_kind(FileKind k) {
  return k == FileKind::arc || k == FileKind::arcfs || k == FileKind::zip ||
         k == FileKind::squash || k == FileKind::packdir;
}
