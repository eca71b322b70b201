// Stored and packed entries, and the run-length expander that packed and
// crunched entries share.
//
// Both decoders read exactly complen bytes (fewer only at end of file or on
// a read error), send the result through the gates and return the
// end-of-entry check's verdict. `out` is null in test mode.
// The expander's last literal carries over from one entry to the next;
// rle_reset forgets only a pending marker. rle_put and rle_put_block are
// the same expander, byte by byte or a block at a time.
#pragma once
#include <cstddef>
#include <cstdint>

#include "decode/crc_gate.h"
#include "formats/byte_stream.h"
#include "formats/entry.h"

constexpr uint8_t rle_marker = 0x90;

DecodeResult decode_stored(const EntryHeader& h, ByteStream& archive,
                           OutStream* out);
DecodeResult decode_packed(const EntryHeader& h, ByteStream& archive,
                           OutStream* out);

void rle_reset();
void rle_put(uint8_t c, OutStream* out);
void rle_put_block(const uint8_t* p, size_t n, Sink& sink);
// The expander's state after p[0, n), as rle_put_block leaves it, with no
// bytes produced: for coded bytes whose expansion no budget would take.
void rle_track_block(const uint8_t* p, size_t n);

// For tests: sets the carried-over last literal (0 at program start).
void rle_set_last_byte(uint8_t b);
