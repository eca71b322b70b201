// Runs a production decoder in-process on entry data held in memory, the
// way an extraction calls it (the gate armed for origlen, then the
// decoder), and reports what it did, for comparison with the reference
// decoders.
#pragma once
#include <cstdint>
#include <string>
#include <string_view>

#include "decode/decoder.h"
#include "support/reference_decoders.h"

struct DecodeRun {
  int result = -1;        // the DecodeResult
  uint16_t crc = 0;       // the CRC register afterwards
  uint64_t consumed = 0;  // archive bytes read or passed over
  std::string written;    // what the sink took (extract mode only)
};

// `archive` holds the bytes from the entry's data to the end of the file.
// ArcFS entries are wrapped in a one-entry ArcFS archive so that the width
// comes from its catalogue. `d` carries the tables and the run-length
// state from call to call, as one archive's entries share them; a record
// that is not yet allocated is allocated first (a program start).
DecodeRun run_decoder(Decoder& d, const RefEntry& entry,
                      std::string_view archive, bool extract);
