// Crunched entries of the first ARC versions (methods 5, 6 and 7): LZW
// with 12-bit codes that are slots of a 4096-entry table, no clear code and
// no end code. Two codes fill three bytes, most significant bits first; an
// odd last code takes two bytes and a single byte left over is no code.
//
// Where a string goes is chosen by a hash of (predecessor code, byte):
// methods 5 and 6 square ((pred + c) | 0x800) and take bits 6-17, method 7
// multiplies (pred + c) by 15073 and takes the low 12 bits. A taken slot
// sends the string to the end of that slot's chain and then upward from
// there + 101, wrapping, to the first free slot, which joins the chain (a
// link to slot 0 is no link). The 256 one-byte strings are placed first,
// in byte order, by the same rule; the table stops growing when full.
// Method 5 output is the data; 6 and 7 go through the run-length expander.
//
// decode_crunched_old reads exactly complen bytes (fewer only at end of
// file or on a read error); complen 0 is empty. A first code that names an
// empty slot, or a later one that names an empty slot other than the one
// its own string is about to take, makes the entry fail its CRC check and
// the rest of it is passed over. The work per code is bounded (strings are
// written from cached pieces, and once both budgets are spent only their
// effect on the run-length expander is applied), and so is the work per
// entry to restore the table. `out` is null in test mode.
//
// CrunchOldTables is storage (about 300 KiB) that crunch_old_allocate_tables
// makes once (false: the memory could not be had), that the first entry
// sets up and that frees it when it goes; each entry starts from the table of its hash,
// whatever earlier entries left.
#pragma once
#include "decode/crc_gate.h"
#include "decode/sink.h"
#include "formats/byte_stream.h"
#include "formats/entry.h"

struct Decoder;
struct CrunchOldStore;

struct CrunchOldTables {
  CrunchOldTables() = default;
  CrunchOldTables(const CrunchOldTables&) = delete;
  CrunchOldTables& operator=(const CrunchOldTables&) = delete;
  ~CrunchOldTables();

  CrunchOldStore* store = nullptr;
};

bool crunch_old_allocate_tables(CrunchOldTables& t);

// Methods 5, 6 and 7.
DecodeResult decode_crunched_5(Decoder& d, const EntryHeader& h,
                               ByteStream& archive, ByteSink* out);
DecodeResult decode_crunched_6(Decoder& d, const EntryHeader& h,
                               ByteStream& archive, ByteSink* out);
DecodeResult decode_crunched_7(Decoder& d, const EntryHeader& h,
                               ByteStream& archive, ByteSink* out);
