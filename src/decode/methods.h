// The one table of entry methods: for each archive kind and method number
// its name, its decoder, the texts that say it was expanded, the check
// that decides whether it came out whole, and whether the resynchronising
// scan takes a marker followed by it as a header.
//
// Rows are keyed by the archive kind and the number, so that one kind's
// numbers never meet another's (ArcFS entries use the ARC-format rows).
// find_method gives null for a number no row of the kind names; an
// ARC-format number is the low seven bits of the comptype (bit 7 only says
// the header carries RISC OS information). A row whose decoder is null names a method that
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
  ArchiveKind kind;  // arc rows serve ArcFS too
  int number;
  const char* name;          // "stored", "packed", ...
  DecodeFn decode;           // null: the method cannot be expanded
  const char* extract_text;  // "unstored"
  const char* test_text;     // "OK (stored)"
  bool resync_accepts;
  CheckKind check;
};

const MethodInfo* find_method(ArchiveKind kind, int method);

inline const MethodInfo* find_method_of(const EntryHeader& h) {
  return find_method(h.kind, entry_method(h));
}

inline bool can_expand(const MethodInfo* m) {
  return m != nullptr && m->decode != nullptr;
}

DecodeResult expand_entry(Decoder& d, const MethodInfo& m, const EntryHeader& h,
                          ByteStream& archive, ByteSink* out);
