// LZW expander for compressed (127), squashed (9) and crunched (8) entries:
// Unix compress block-mode codes (9 bits up to a maximum width, clear code
// 256, codes packed LSB first in chunks of `width` bytes that no code
// straddles), without compress's three-byte header.
//
// lzw_allocate_tables runs once before the command line is read; false
// means the memory could not be had (the caller reports it and exits 1).
// The tables persist for the run: entries from 256 up keep what earlier
// entries left there, exactly as damaged streams may observe them.
// decode_lzw reads exactly complen bytes, also for damaged data: a width
// above 16 decodes as 16, a prefix chain that would overflow the decode
// stack ends the entry as a failed CRC check, and an ARC-format compressed
// or crunched entry with complen 0 is empty. `out` is null in test mode.
#pragma once
#include "decode/crc_gate.h"
#include "formats/byte_stream.h"
#include "formats/entry.h"

enum LzwVariant : int { compressed = 0, squashed = 1, crunched = 2 };

bool lzw_allocate_tables();
// For tests: allocates the tables if need be and zero-fills them, as at
// program start.
void lzw_clear_tables();

DecodeResult decode_lzw(const EntryHeader& h, ByteStream& archive,
                        OutStream* out, LzwVariant variant);
