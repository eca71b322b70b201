// Stored (methods 1 and 2) and packed (method 3) entries.
//
// Both decoders read exactly complen bytes (fewer only at end of file or on
// a read error), send the result through the armed gate of the decoder
// record and return the end-of-entry check's verdict. Packed data go
// through the run-length expander, whose last literal carries over between
// entries. `out` is null in test mode.
#pragma once
#include "decode/crc_gate.h"
#include "decode/sink.h"
#include "formats/byte_stream.h"
#include "formats/entry.h"

struct Decoder;

DecodeResult decode_stored(Decoder& d, const EntryHeader& h, ByteStream& archive,
                           ByteSink* out);
DecodeResult decode_packed(Decoder& d, const EntryHeader& h, ByteStream& archive,
                           ByteSink* out);
