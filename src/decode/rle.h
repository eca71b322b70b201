// Run-length expansion with the marker byte 0x90, shared by packed and
// crunched entries: a marker followed by a count n repeats the last
// literal n-1 more times; a count of 0 stands for the marker itself.
//
// The expander's last literal carries over from one entry to the next (it
// lives in the decoder record); rle_reset forgets only a pending marker.
// rle_put and rle_put_block are the same expander, byte by byte or a block
// at a time; rle_track_block follows the state without producing bytes.
#pragma once
#include <cstddef>
#include <cstdint>

#include "decode/crc_gate.h"
#include "decode/sink.h"

constexpr uint8_t rle_marker = 0x90;

struct RleState {
  bool repeat_pending = false;
  uint8_t last_byte = 0;  // 0 at the start of a run
};

inline void rle_reset(RleState& r) { r.repeat_pending = false; }
void rle_put(RleState& r, uint8_t c, CrcGate& g, ByteSink* out);
void rle_put_block(RleState& r, const uint8_t* p, size_t n, BlockBuffer& buf);
// The state after p[0, n), as rle_put_block leaves it, with no bytes
// produced: for coded bytes whose expansion no budget would take.
void rle_track_block(RleState& r, const uint8_t* p, size_t n);
