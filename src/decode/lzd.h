// LZW expander for PackDir files: codes least significant bit first with
// no padding, 9 bits wide after a clear code (256), which resets the table
// (next free code 258) and is followed by a literal; 257 ends the stream.
// Each later code adds the previous code's string and the first byte of
// its own (a code equal to the next free one stands for the previous
// string and that string's first byte); when the next free code reaches
// 2 to the power of the width and the width is below the entry's maximum
// (lzw_width, 9 to 16), the width grows by one; a full table adds nothing
// until the next clear.
//
// The tables live in an LzdTables record that lzd_allocate_tables fills
// once (false: the memory could not be had) and that frees them when it
// goes; every entry starts them afresh. decode_lzd reads at most complen
// bytes. The work is bounded by the stated lengths: it stops at the end
// code, at the end of the data, at a code that names no entry (damaged),
// or once more bytes than origlen have come out; the gate's length check
// gives the verdict. `out` is null in test mode.
#pragma once
#include <cstdint>

#include "decode/crc_gate.h"
#include "decode/sink.h"
#include "formats/byte_stream.h"
#include "formats/entry.h"

struct Decoder;

struct LzdTables {
  LzdTables() = default;
  LzdTables(const LzdTables&) = delete;
  LzdTables& operator=(const LzdTables&) = delete;
  ~LzdTables();

  uint16_t* prefix = nullptr;  // 65,536 codes: the code this one extends
  uint8_t* suffix = nullptr;   // its last byte
  uint8_t* first = nullptr;    // its first byte
  uint8_t* stack = nullptr;    // one string, last byte first
};

bool lzd_allocate_tables(LzdTables& t);

DecodeResult decode_lzd(Decoder& d, const EntryHeader& h, ByteStream& archive,
                        ByteSink* out);
