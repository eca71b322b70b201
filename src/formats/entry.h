// One archive entry as every stage sees it, whichever reader produced it.
//
// The low seven bits of `comptype` are the method (or end / directory
// kind); bit 7 says the entry carries RISC OS load, exec and attributes.
// A directory is a stored entry (method 2) whose load address carries
// file type 0xDDC. `name` holds the name as archived: at most 13 bytes in
// RISC OS's Latin-1 alphabet, never a control byte or 127 (its UTF-8 form
// comes from formats/riscos_alphabet).
// `lzw_width` is the maximum LZW code width an ArcFS catalogue gives; 0
// means that the entry's data begin with a width byte (ARC format).
#pragma once
#include <cstdint>

struct EntryHeader {
  uint8_t comptype = 0;
  char name[14] = {};
  uint32_t complen = 0;
  uint16_t date = 0;
  uint16_t time = 0;
  uint16_t crc = 0;
  uint32_t origlen = 0;
  uint32_t load = 0;
  uint32_t exec = 0;
  uint32_t attr = 0;
  uint8_t lzw_width = 0;
  // Its date is the RISC OS time stamp in load and exec, not date and time
  // (an ArcFS catalogue holds no MS-DOS date).
  bool dated_by_load_exec = false;
};

// The method numbers the formats themselves rest on: the end marker, the
// old stored form (whose header has no origlen) and the stored form that
// directories take. Every method and what it means is in decode/methods.
constexpr int method_end = 0;
constexpr int method_stored_old = 1;
constexpr int method_stored = 2;

constexpr uint8_t riscos_info_flag = 0x80;

inline int entry_method(const EntryHeader& h) { return h.comptype & 0x7F; }

inline bool is_end_entry(const EntryHeader& h) {
  return entry_method(h) == method_end;
}

inline bool is_directory_entry(const EntryHeader& h) {
  return entry_method(h) == method_stored &&
         (h.load & 0xFFFFFF00u) == 0xFFFDDC00u;
}
