// Reader of ARC-format entry headers (the marker byte has been read).
//
// read_entry_header clears and refills one record that it owns and returns
// it, or null when the archive stream reported a read error; end of file
// inside a header is not an error here. In ArcFS mode the call is answered
// by the catalogue reader instead. Name bytes outside 32-126 end the name,
// a backslash becomes '_' and a '/' becomes '.'; -C lowercases A-Z.
// A header cut short by the end of the file is returned as read, and
// last_header_cut_short() says so.
#pragma once
#include "formats/byte_stream.h"
#include "formats/entry.h"

void set_arcfs_mode(bool on);
bool arcfs_mode();

const EntryHeader* read_entry_header(ByteStream& archive);

// True when the last ARC-format header read met the end of the file: its
// fields past that point are not the archive's.
bool last_header_cut_short();

// The name rule for one byte read from an archive (both formats).
inline char archive_name_byte(uint8_t b) {
  if (b < 32 || b > 126) {
    return '\0';
  }
  if (b == '\\') {
    return '_';
  }
  if (b == '/') {
    return '.';
  }
  return static_cast<char>(b);
}
