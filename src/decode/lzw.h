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
//
// The work is bounded by the entry's stated lengths: once no budget takes
// the bytes, a code costs a few steps whatever it expands to. Two kinds of
// damaged stream could still cost far more, and are cut off: prefix chains
// reaching into entries of an older table generation (a previous entry's,
// or those before a clear code), which are walked code by code, may take
// 32 * (complen + origlen) + 4,096 steps in all; the other codes of a
// crunched entry may expand to 32 * (complen + origlen) + 1 MiB bytes
// before its budgets are spent (more needs repeat counts of 1, which
// expand to nothing). An entry that would take more ends as a failed CRC
// check, with its data passed over (`cut` says so); the tables and the
// run-length expander keep what the entry had made of them by then, so a
// later entry that reaches into them (itself damaged so) may differ too.
// No stream within these bounds, and none that a compressor writes, is
// affected.
#pragma once
#include "decode/crc_gate.h"
#include "decode/sink.h"
#include "formats/byte_stream.h"
#include "formats/entry.h"

struct Decoder;

struct LzwTables {
  LzwTables() = default;
  LzwTables(const LzwTables&) = delete;
  LzwTables& operator=(const LzwTables&) = delete;
  ~LzwTables();

  uint64_t* strings = nullptr;  // 65,536 codes: where each string lies
  uint32_t* chains = nullptr;   // 65,536 codes: the table (prefix, suffix)
  uint8_t* stack = nullptr;     // the decode stack of the literal walk
  uint8_t* out = nullptr;       // the window of expanded bytes
  uint32_t* rle_fx = nullptr;   // 65,536 codes: run-length effect of each
  uint32_t epoch = 0;           // of the window's contents
  bool cut = false;  // the last entry ended at its work bound
};

bool lzw_allocate_tables(LzwTables& t);

enum class LzwVariant : int { compressed, squashed, crunched };

DecodeResult decode_lzw(Decoder& d, const EntryHeader& h, ByteStream& archive,
                        ByteSink* out, LzwVariant variant);
