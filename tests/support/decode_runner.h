// Runs a production decoder in-process on entry data held in memory, the
// way the driver calls it (budgets set to origlen, then the decoder), and
// reports what it did, for comparison with the reference decoders.
#pragma once
#include <cstdint>
#include <string>
#include <string_view>

#include "support/reference_decoders.h"

struct DecodeRun {
  int result = -1;        // the DecodeResult
  uint16_t crc = 0;       // the CRC register afterwards
  uint64_t consumed = 0;  // archive bytes read or passed over
  std::string written;    // the output file (extract mode only)
};

// `archive` holds the bytes from the entry's data to the end of the file.
// ArcFS entries are wrapped in a one-entry ArcFS archive so that the width
// comes from its catalogue. Quiet: no status text is printed.
DecodeRun run_decoder(const RefEntry& entry, std::string_view archive,
                      bool extract);
