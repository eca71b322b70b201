/*
 * Decodes one reference entry from memory and reports the result code, the bytes written, the CRC
 * register and the input consumed. run_decoder() brings both kinds of entry to the same state, a
 * stream standing at the packed data and a filled EntryHeader, and then calls expand_entry() once
 * for either.
 */
#include "support/decode_runner.h"

#include <cstdlib>
#include <string>

#include "decode/crc_gate.h"
#include "decode/lzw.h"
#include "decode/methods.h"
#include "decode/sink.h"
#include "formats/arcfs_reader.h"
#include "formats/byte_stream.h"
#include "support/archive_builder.h"

namespace {

int method_number(RefMethod m) {
  switch (m) {
  case RefMethod::stored:
    return method_stored;
  case RefMethod::packed:
    return 3;
  case RefMethod::compressed:
    return 127;
  case RefMethod::squashed:
    return 9;
  case RefMethod::squeezed:
    return 4;
  case RefMethod::crunched_5:
    return 5;
  case RefMethod::crunched_6:
    return 6;
  case RefMethod::crunched_7:
    return 7;
  // Leaves the switch for the 8 below, which also answers a value outside the enumeration.
  case RefMethod::crunched:
    break;
  }
  return 8;
}

}  // namespace

DecodeRun run_decoder(Decoder& d, const RefEntry& entry,
                      std::string_view archive, bool extract) {
  // Tables are allocated on first use, so a caller can pass the same decoder again.
  if (d.lzw.strings == nullptr && !allocate_decoder(d)) {
    std::abort();
  }
  ByteStream s;
  EntryHeader h;
  uint64_t start = 0;
  if (entry.arcfs) {
    ArcfsEntry a;
    a.object_type = 0xFF;
    a.name = "x";
    a.data = std::string(archive);
    a.complen = entry.complen;
    a.origlen = entry.origlen;
    a.crc = entry.crc;
    a.maxbits = entry.arcfs_maxbits;
    // ArcFS data is wrapped in a one-entry archive, so that the real catalogue reader fills the
    // header and positions the stream.
    open_memory_stream(s, build_arcfs({a}));
    (void)seek_absolute(s, 8);
    ArcfsCatalogue c;
    (void)load_catalogue(s, c);
    (void)next_catalogue_entry(s, c, h);
    start = stream_position(s);
  } else {
    open_memory_stream(s, std::string(archive));
    h.complen = entry.complen;
    h.origlen = entry.origlen;
    h.crc = entry.crc;
  }
  DecodeRun r;
  MemorySink sink(r.written);
  const MethodInfo* m = find_method(ArchiveKind::arc, method_number(entry.method));
  // Without `extract` there is no sink and `written` stays empty.
  r.result =
      static_cast<int>(expand_entry(d, *m, h, s, extract ? &sink : nullptr));
  r.crc = d.gate.reg;
  // Measured from the start of the entry's data, so the ArcFS headers are not counted.
  r.consumed = stream_position(s) - start;
  return r;
}
