// The LZW decoder on arbitrary streams and widths, several entries per
// input sharing the tables (as entries of one archive do).
//
// Input: records read from one in-memory archive stream, each
//   ctl     bits 0-1 variant (0 compressed, 1 squashed, 2 crunched,
//           3 compressed with the width taken from `maxbits` as an ArcFS
//           catalogue gives it); bit 2 extract (to a memory file) rather
//           than test; bit 3 a budget from `origlen`, else unlimited
//   maxbits (ArcFS width; ARC-format widths are the stream's first byte)
//   origlen (4 bytes), complen (2 bytes)
// followed by the entry's data; the next record starts where the decoder
// left the stream, so complen may overrun into it or past the end.
// Checks: the decoder reads exactly complen bytes (fewer only at end of
// file; a seek over the rest may pass the end), writes at most origlen bytes, and in extract mode the file is
// exactly the bytes the CRC register covered.
#include <cstdint>
#include <string>

#include "decode/crc16.h"
#include "decode/crc_gate.h"
#include "decode/decoder.h"
#include "decode/lzw.h"
#include "decode/sink.h"
#include "formats/arcfs_reader.h"
#include "formats/byte_stream.h"
#include "fuzz_support.h"

namespace {

// The width an ArcFS catalogue entry with the given maxbits byte hands
// out, read through the catalogue reader as for a real ArcFS archive.
uint8_t arcfs_width(uint8_t maxbits) {
  std::string a = "Archive";
  a += '\0';
  auto le32 = [&a](uint32_t v) {
    for (int i = 0; i < 4; ++i) {
      a += static_cast<char>(v >> (8 * i));
    }
  };
  le32(36);       // catalogue length: one entry
  le32(8 + 88 + 36);  // data start
  le32(40);       // version read
  le32(40);       // version written
  le32(0);        // format
  a.append(68, '\0');  // reserved
  a += static_cast<char>(0xFF);  // compressed
  a.append("x", 1);
  a.append(10, '\0');
  le32(0);           // origlen
  le32(0xFFFFFF00);  // load
  le32(0);           // exec
  le32(3 | static_cast<uint32_t>(maxbits) << 8);  // attributes, width
  le32(0);           // complen
  le32(0);           // a file, its data at the data start
  ByteStream s;
  open_memory_stream(s, a);
  (void)seek_absolute(s, 8);
  ArcfsCatalogue c;
  EntryHeader h;
  if (load_catalogue(s, c).status != CatalogueLoad::ok ||
      next_catalogue_entry(s, c, h) != CatalogueNext::entry || h.lzw_width == 0) {
    fuzz_fail("the ArcFS catalogue did not give a width", h.lzw_width, maxbits);
  }
  return h.lzw_width;
}

}  // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***) {
  fuzz_quiet_stdio();
  return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  // A fresh decoder record: the state of a program start.
  Decoder d;
  if (!allocate_decoder(d)) {
    fuzz_fail("allocate_decoder");
  }
  ByteStream s;
  open_memory_stream(s, std::string(reinterpret_cast<const char*>(data), size));
  for (int entry = 0; entry < 16; ++entry) {
    const uint8_t ctl = read_byte(s);
    const uint8_t maxbits = read_byte(s);
    const uint32_t origlen = read_le32(s);
    const uint16_t complen = read_le16(s);
    if (stream_status(s) != StreamStatus::ready) {
      break;
    }
    EntryHeader h;
    h.complen = complen;
    h.origlen = (ctl & 8) != 0 ? origlen : 0xFFFFFFFFu;
    h.crc = static_cast<uint16_t>(origlen);
    const int v = ctl & 3;
    const LzwVariant variant = v == 1   ? LzwVariant::squashed
                               : v == 2 ? LzwVariant::crunched
                                        : LzwVariant::compressed;
    if (v == 3) {
      h.lzw_width = arcfs_width(maxbits);
    }
    const bool extract = (ctl & 4) != 0;
    std::string written;
    MemorySink out(written);
    const uint64_t start = stream_position(s);
    const uint64_t available = size > start ? size - start : 0;
    arm_gate(d.gate, h.origlen);
    const DecodeResult r = decode_lzw(d, h, s, extract ? &out : nullptr, variant);
    const uint64_t consumed = stream_position(s) - start;
    const uint64_t want = complen < available ? complen : available;
    // A prefix chain too long for the decode stack passes over the rest of
    // complen with a seek, which may go past the end.
    if (consumed != want && consumed != complen) {
      fuzz_fail("the decoder did not read exactly complen bytes", consumed, want);
    }
    if (r == DecodeResult::read_error || r == DecodeResult::write_error) {
      fuzz_fail("a memory stream reported an error", static_cast<int>(r));
    }
    if (extract) {
      const uint16_t reg = d.gate.reg;
      if (written.size() > h.origlen) {
        fuzz_fail("more than origlen bytes written", written.size(), h.origlen);
      }
      const uint16_t crc = crc16_arc(
          reinterpret_cast<const uint8_t*>(written.data()), written.size(), 0);
      if (crc != reg) {
        fuzz_fail("the file is not what the CRC covered", crc, reg);
      }
    }
    (void)stream_status(s);
  }
  return 0;
}
