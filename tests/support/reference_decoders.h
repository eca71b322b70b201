// Literal, slow decoders of entry data: stored, packed (run-length coding
// with the 0x90 marker), the three LZW variants, squeezed and the three
// old crunched forms (reference_old_methods.cpp), written step by step
// from the algorithms with byte-at-a-time gates, the two 16-bit / 8-bit
// tables and the decode stack. They are the yardstick the production
// decoders are checked against (unit tests, fuzz targets); nothing here is
// fast or shared with src/.
//
// What a run carries from entry to entry is explicit: the LZW tables (their
// entries from 256 up are never reset) and the run-length expander's last
// literal. The archive is modelled as the bytes from the entry's data to the
// end of the file, read with stdio meanings (a short read sets end of file)
// and never failing, so a result is 0 (CRC matched) or 3 (mismatch, or a
// prefix chain too long for the decode stack).
#pragma once
#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

enum class RefMethod {
  stored,
  packed,
  compressed,
  squashed,
  crunched,
  squeezed,    // method 4
  crunched_5,  // the old crunched forms
  crunched_6,
  crunched_7,
};

struct RefCarried {
  RefCarried();
  std::vector<uint16_t> prefix;  // 65,536 codes, zero at program start
  std::vector<uint8_t> bytes;    // 65,536 suffixes, then the decode stack
  uint8_t last_byte = 0;         // the run-length expander's last literal
};

struct RefEntry {
  RefMethod method = RefMethod::stored;
  uint32_t complen = 0;
  uint32_t origlen = 0;  // both byte budgets
  uint16_t crc = 0;
  bool arcfs = false;         // width from arcfs_maxbits, no width byte
  uint8_t arcfs_maxbits = 0;  // used when arcfs is set
};

struct RefOutcome {
  std::string offered;         // bytes offered to the gates (first `keep`)
  uint64_t offered_count = 0;  // how many were offered in all
  uint16_t crc = 0;            // CRC register: the first origlen offered
  int result = 0;              // 0 CRC matched, 3 failed CRC check
  bool stack_overflow = false;
  uint64_t consumed = 0;  // archive position after the entry
};

// Decodes one entry whose data starts at archive[0]. The bytes written to
// a file are offered.substr(0, origlen).
RefOutcome ref_decode(RefCarried& carried, const RefEntry& entry,
                      std::string_view archive, size_t keep = SIZE_MAX);

// The squeezed and old crunched methods, which ref_decode hands on. A
// squeezed tree that is not one (more than 256 nodes, nodes past the
// entry, a child out of range, a loop among the nodes reachable from the
// root) and an old crunched code naming an empty slot other than the one
// its own string takes fail the entry, the rest of it passed over.
RefOutcome ref_decode_old(RefCarried& carried, const RefEntry& entry,
                          std::string_view archive, size_t keep);

// The run-length expander alone: a reset, then each byte of `coded` fed in.
std::string ref_rle(RefCarried& carried, std::string_view coded);

// Packs LZW codes as the code reader expects them: chunks of `width` bytes,
// a new chunk on a width change and after a clear code, the width and the
// dictionary's growth simulated as the decoder sees them for `max_width`
// (clamped to 16). Each code is cut to the width it is written at. The last
// chunk is only as long as its codes need.
std::string ref_pack_codes(const std::vector<uint32_t>& codes, int max_width);
