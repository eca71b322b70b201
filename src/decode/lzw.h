// LZW expander for compressed (127), squashed (9) and crunched (8) entries:
// Unix compress block-mode codes (9 bits up to a maximum width, clear code
// 256, codes packed LSB first in chunks of `width` bytes that no code
// straddles), without compress's three-byte header.
//
// The tables live in an LzwTables record that lzw_allocate_tables fills
// once (false: the memory could not be had) and that frees them when it
// goes. Entries from 256 up keep what earlier entries left there, exactly
// as damaged streams may observe them. decode_lzw reads exactly complen
// bytes, also for damaged data: the maximum width is the entry's lzw_width
// (an ArcFS catalogue gives it), or else the data's first byte, and a
// width above 16 decodes as 16; a prefix chain that would overflow the
// decode stack ends the entry as a failed CRC check; an ARC-format
// compressed or crunched entry with complen 0 is empty. Crunched output
// goes through the run-length expander. `out` is null in test mode.
#pragma once
#include "decode/crc_gate.h"
#include "decode/sink.h"
#include "formats/byte_stream.h"
#include "formats/entry.h"

struct Decoder;
struct LzwCodeCache;

struct LzwTables {
  LzwTables() = default;
  LzwTables(const LzwTables&) = delete;
  LzwTables& operator=(const LzwTables&) = delete;
  ~LzwTables();

  LzwCodeCache* cache = nullptr;  // 65,536 codes: the table and its strings
  uint8_t* stack = nullptr;       // the decode stack of the literal walk
  uint8_t* out = nullptr;         // expanded bytes before they are handed on
};

bool lzw_allocate_tables(LzwTables& t);

enum LzwVariant : int { compressed = 0, squashed = 1, crunched = 2 };

DecodeResult decode_lzw(Decoder& d, const EntryHeader& h, ByteStream& archive,
                        ByteSink* out, LzwVariant variant);
