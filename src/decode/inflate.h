// Inflater for deflated Zip entries (method 8), through zlib.
//
// The zlib stream lives in an InflateState record that inflate_allocate
// sets up once (false: the memory could not be had) and that frees it when
// it goes; each entry resets it, so memory stays flat whatever an entry's
// size. decode_inflate reads at most complen bytes and hands every
// expanded block to the armed gate of the decoder record. The work is
// bounded by the entry's stated lengths: inflating stops once the output
// passes origlen (a stream that would expand further fails its check), at
// a damaged block, or at the end of the deflate stream. An entry whose
// output is not exactly origlen bytes fails its CRC check; `out` is null
// in test mode.
#pragma once
#include "decode/crc_gate.h"
#include "decode/sink.h"
#include "formats/byte_stream.h"
#include "formats/entry.h"

struct Decoder;
struct InflateStream;

struct InflateState {
  InflateState() = default;
  InflateState(const InflateState&) = delete;
  InflateState& operator=(const InflateState&) = delete;
  ~InflateState();

  InflateStream* stream = nullptr;
  uint8_t* out = nullptr;  // one block of expanded bytes
};

bool inflate_allocate(InflateState& s);

DecodeResult decode_inflate(Decoder& d, const EntryHeader& h,
                            ByteStream& archive, ByteSink* out);
