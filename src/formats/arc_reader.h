// Reader of ARC-format entry headers (the marker byte has been read).
//
// read_arc_header clears `h` and fills it from the stream. Name bytes
// below 32 and 127 end the name, as does a byte past the end of the file;
// a backslash becomes '_' and a '/' becomes '.'; bytes from 128 up are
// kept (RISC OS's Latin-1); with `lowercase` A-Z become a-z. The result says whether the
// header was read whole, met the end of the file (its fields past that
// point are not the archive's: 0xFF bytes), or met a read error.
#pragma once
#include "formats/byte_stream.h"
#include "formats/entry.h"

enum class HeaderRead : int { whole, cut_short, read_error };

HeaderRead read_arc_header(ByteStream& archive, bool lowercase, EntryHeader& h);

// The name rule for one byte read from an archive (both formats).
inline char archive_name_byte(uint8_t b) {
  if (b < 32 || b == 127) {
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
