#include "support/decode_runner.h"

#include <unistd.h>

#include <cstdlib>
#include <string>

#include "decode/crc_gate.h"
#include "decode/lzw.h"
#include "decode/stored.h"
#include "formats/arc_reader.h"
#include "formats/arcfs_reader.h"
#include "formats/byte_stream.h"
#include "run/options.h"
#include "support/archive_builder.h"
#include "support/cli_runner.h"

namespace {

std::string make_output_path() {
  char name[] = "/tmp/arxtra-decode-XXXXXX";
  const int fd = ::mkstemp(name);
  if (fd < 0) {
    return {};
  }
  ::close(fd);
  return name;
}

DecodeResult call(RefMethod m, const EntryHeader& h, ByteStream& s,
                  OutStream* out) {
  switch (m) {
  case RefMethod::stored:
    return decode_stored(h, s, out);
  case RefMethod::packed:
    return decode_packed(h, s, out);
  case RefMethod::compressed:
    return decode_lzw(h, s, out, compressed);
  case RefMethod::squashed:
    return decode_lzw(h, s, out, squashed);
  case RefMethod::crunched:
    break;
  }
  return decode_lzw(h, s, out, crunched);
}

}  // namespace

DecodeRun run_decoder(const RefEntry& entry, std::string_view archive,
                      bool extract) {
  mutable_run_options().quiet = 1;
  if (!lzw_allocate_tables()) {
    return {};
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
    open_memory_stream(s, build_arcfs({a}));
    (void)seek_absolute(s, 8);
    reset_arcfs_reader();
    set_arcfs_mode(true);
    h = *read_arcfs_entry(s);
    start = stream_position(s);
  } else {
    set_arcfs_mode(false);
    open_memory_stream(s, std::string(archive));
    h.complen = entry.complen;
    h.origlen = entry.origlen;
    h.crc = entry.crc;
  }
  DecodeRun r;
  OutStream out;
  const std::string path = extract ? make_output_path() : std::string();
  if (extract && !open_out_stream(out, path.c_str())) {
    return r;
  }
  set_entry_budget(entry.origlen);
  r.result = call(entry.method, h, s, extract ? &out : nullptr);
  r.crc = crc_register();
  r.consumed = stream_position(s) - start;
  if (extract) {
    (void)close_out_stream(out);
    r.written = read_file(path);
    ::unlink(path.c_str());
  }
  set_arcfs_mode(false);
  reset_arcfs_reader();
  mutable_run_options().quiet = 0;
  return r;
}
