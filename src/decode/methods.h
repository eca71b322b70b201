// The one table of entry methods: for each method number its name, its
// decoder, the texts that say it was expanded, and whether the
// resynchronising scan takes a marker followed by it as a header.
//
// find_method looks up the low seven bits of an entry's comptype (bit 7
// only says the header carries RISC OS information) and gives null for a
// number no row names. A row whose decoder is null names a method that
// cannot be expanded. expand_entry arms the gate of the decoder record for
// the entry and runs the row's decoder; `out` is null in test mode.
#pragma once
#include "decode/crc_gate.h"
#include "decode/sink.h"
#include "formats/byte_stream.h"
#include "formats/entry.h"

struct Decoder;

using DecodeFn = DecodeResult (*)(Decoder& d, const EntryHeader& h,
                                  ByteStream& archive, ByteSink* out);

struct MethodInfo {
  int number;
  const char* name;          // "stored", "packed", ...
  DecodeFn decode;           // null: the method cannot be expanded
  const char* extract_text;  // "unstored"
  const char* test_text;     // "OK (stored)"
  bool resync_accepts;
};

const MethodInfo* find_method(int method);

inline bool can_expand(const MethodInfo* m) {
  return m != nullptr && m->decode != nullptr;
}

DecodeResult expand_entry(Decoder& d, const MethodInfo& m, const EntryHeader& h,
                          ByteStream& archive, ByteSink* out);
