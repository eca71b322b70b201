// One archive entry as every stage sees it, whichever reader produced it.
//
// The low seven bits of `comptype` are the method (or end / directory
// kind); bit 7 says the entry carries RISC OS load, exec and attributes.
// A directory is a stored entry (method 2) whose load address carries
// file type 0xDDC. `name` holds the name as archived: at most 13 bytes in
// RISC OS's Latin-1 alphabet, never a control byte or 127 (its UTF-8 form
// comes from formats/riscos_alphabet).
// `lzw_width` is the maximum LZW code width an ArcFS catalogue gives (or a
// Squash file's compress header, or a PackDir header); 0 means that the
// entry's data begin with a width byte (ARC format).
//
// The other kinds (Zip, Squash, PackDir) number their methods in their own
// way: `method` holds the number, `directory` says what the entry is, and
// `long_name` the name (a Zip entry's whole path, '/' between its parts);
// comptype only carries the RISC OS information bit.
#pragma once
#include <cstdint>
#include <string>

enum class ArchiveKind : uint8_t { arc, arcfs, zip, squash, packdir };

// Why a reader cannot trust an entry's data (a Zip's local header).
enum class EntryDamage : uint8_t {
  none,
  no_local_header,       // none where the central directory says
  local_header_differs,  // it disagrees with the central directory
  data_outside,          // the data would reach into the central directory
  overlapping,           // the data overlap another entry's
};

struct EntryHeader {
  ArchiveKind kind = ArchiveKind::arc;
  uint8_t comptype = 0;
  char name[14] = {};
  uint64_t complen = 0;
  uint16_t date = 0;
  uint16_t time = 0;
  uint32_t crc = 0;  // CRC-16 (ARC, ArcFS) or CRC-32 (Zip)
  uint64_t origlen = 0;
  uint32_t load = 0;
  uint32_t exec = 0;
  uint32_t attr = 0;
  uint8_t lzw_width = 0;
  // Its date is the RISC OS time stamp in load and exec, not date and time
  // (an ArcFS catalogue holds no MS-DOS date).
  bool dated_by_load_exec = false;
  uint16_t method = 0;      // the other kinds' method number
  bool directory = false;   // the other kinds: a directory
  bool end = false;         // the other kinds: the end of a directory
  bool encrypted = false;   // a Zip entry whose data are encrypted
  EntryDamage damage = EntryDamage::none;
  std::string long_name;    // the other kinds' name
  bool utf8_name = false;   // long_name is UTF-8 (a Zip's flag bit 11)
};

inline bool is_arc_kind(const EntryHeader& h) {
  return h.kind == ArchiveKind::arc || h.kind == ArchiveKind::arcfs;
}

// The method numbers the formats themselves rest on: the end marker, the
// old stored form (whose header has no origlen) and the stored form that
// directories take. Every method and what it means is in decode/methods.
constexpr int method_end = 0;
constexpr int method_stored_old = 1;
constexpr int method_stored = 2;

constexpr uint8_t riscos_info_flag = 0x80;

inline bool has_riscos_info(const EntryHeader& h) {
  return (h.comptype & riscos_info_flag) != 0;
}

inline int entry_method(const EntryHeader& h) {
  return is_arc_kind(h) ? h.comptype & 0x7F : h.method;
}

inline bool is_end_entry(const EntryHeader& h) {
  return is_arc_kind(h) ? entry_method(h) == method_end : h.end;
}

inline bool is_directory_entry(const EntryHeader& h) {
  if (!is_arc_kind(h)) {
    return h.directory;
  }
  return entry_method(h) == method_stored &&
         (h.load & 0xFFFFFF00u) == 0xFFFDDC00u;
}
