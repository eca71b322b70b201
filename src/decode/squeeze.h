// Squeezed entries (method 4): a Huffman code followed by the run-length
// expander. The data start with a 16-bit little-endian node count (0 to
// 256) and that many nodes of two signed 16-bit children (for a 0 and a 1
// bit; node 0 is the root; -(s + 1) is a leaf for symbol s, 256 the end of
// the stream), then the codes, least significant bit of each byte first.
//
// The tree is checked once, as it is read, and turned into a lookup table
// that resolves up to 12 bits at a time (longer codes finish one bit at a
// time from the node the table reaches), and a second one that gives up
// to three byte codes at once when they fit in those bits. More than 256
// nodes, nodes that do not fit in the entry, a child that is neither a
// node nor a symbol, or a loop among the nodes reachable from the root
// make the entry fail its CRC check, with the rest of it passed over. Decoding stops at the end symbol
// or at the end of the data (an incomplete last code is dropped, a complete
// one is decoded even when it ends on the data's last bit); the rest of
// the entry is passed over, so exactly complen bytes are read (fewer only
// at end of file or on a read error). Node count 0, or complen 0, is an
// empty stream. The work is at most a constant per bit of data, plus a
// table of at most 16 entries per byte of the tree. `out` is null in test
// mode.
//
// SqueezeTables is storage that squeeze_allocate_tables makes once (false:
// the memory could not be had) and that frees it when it goes; nothing in
// it carries over from one entry to the next.
#pragma once
#include <cstddef>
#include <cstdint>

#include "decode/crc_gate.h"
#include "decode/sink.h"
#include "formats/byte_stream.h"
#include "formats/entry.h"

struct Decoder;
struct SqueezeStore;

struct SqueezeTables {
  SqueezeTables() = default;
  SqueezeTables(const SqueezeTables&) = delete;
  SqueezeTables& operator=(const SqueezeTables&) = delete;
  ~SqueezeTables();

  SqueezeStore* store = nullptr;
};

bool squeeze_allocate_tables(SqueezeTables& t);

DecodeResult decode_squeezed(Decoder& d, const EntryHeader& h,
                             ByteStream& archive, ByteSink* out);
