// Reader of Squash files (RISC OS file type &FCA): one compressed file.
//
// The 20-byte header is "SQSH", the expanded length, the load and
// execution addresses and a reserved word; a Unix compress stream follows
// with its three-byte header (1F 9D and a flags byte: the maximum code
// width, and 0x80 for block mode). read_squash_header reads both headers
// and leaves the stream at the codes; the entry is method 127 with the
// flags' width in lzw_width, or, when the stream is not one the LZW
// expander reads (no magic, no block mode, a width outside 9-16), of a
// method no row names (256 and the flags byte). The name is the archive's
// base name (a host name, UTF-8) without a ",fca" suffix, any letter case,
// or with ".unsquashed" added; the attributes, which the file does not
// hold, are 3 (owner read and write).
#pragma once
#include <string>

#include "formats/byte_stream.h"
#include "formats/entry.h"

constexpr int squash_method = 127;

enum class SquashRead : int { whole, cut_short, read_error };

SquashRead read_squash_header(ByteStream& archive, const std::string& archive_name,
                              EntryHeader& h);
