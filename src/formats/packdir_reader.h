// Reader of PackDir archives (RISC OS file type &68E): a directory tree in
// one file.
//
// "PACK", a zero byte, then a word holding the maximum LZW code width less
// 12; then the objects depth first, starting with the root directory. An
// object is a zero-terminated name, load and execution addresses, a length
// (a file's expanded length, a directory's number of objects), the
// attributes, and for every object but the root a type word (0 file, 1
// directory); a file then has its compressed length (0xFFFFFFFF: stored as
// it is) and its data. packdir_next hands out the objects in order as
// directory, file and directory-end headers (the root is a directory like
// the others; its end is the last header), and leaves the stream at a
// file's data. Names are in RISC OS's Latin-1 alphabet with the rules of
// the ARC-format names, except that a control byte becomes '_'; a name
// longer than 1,024 bytes ends the walk as a bad header. Files are method
// 0 (stored) or 1 (compressed, lzw_width the archive's width), or 2 when
// that width is above 16 (a method no row names). The caller owns the
// record; its stack of open directories grows one word a level.
#pragma once
#include <cstdint>
#include <vector>

#include "formats/byte_stream.h"
#include "formats/entry.h"

struct PackdirWalk {
  bool started = false;
  uint32_t width = 0;          // the maximum code width
  uint64_t next_object = 0;    // offset of the next object
  std::vector<uint32_t> left;  // objects still to come in each open directory
};

enum class PackdirNext : int {
  entry,       // `h` holds a file, a directory or a directory's end
  end,         // the root's end has been handed out
  cut_short,   // the file ends where an object should be
  bad_header,  // an object that is none (unknown type, endless name)
  read_error,
};

PackdirNext packdir_next(ByteStream& archive, PackdirWalk& p, EntryHeader& h);
