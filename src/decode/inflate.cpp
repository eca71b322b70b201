#include "decode/inflate.h"

#include <zlib.h>

#include <algorithm>
#include <climits>
#include <cstdlib>
#include <new>

#include "decode/decoder.h"

struct InflateStream {
  z_stream z{};
};

namespace {

constexpr size_t block_size = 256 * 1024;

}  // namespace

InflateState::~InflateState() {
  if (stream != nullptr) {
    (void)inflateEnd(&stream->z);
    delete stream;
  }
  std::free(out);
}

bool inflate_allocate(InflateState& s) {
  if (s.stream == nullptr) {
    auto* fresh = new (std::nothrow) InflateStream;
    if (fresh == nullptr) {
      return false;
    }
    // Raw deflate data: no zlib header, a 32 KiB window.
    if (inflateInit2(&fresh->z, -MAX_WBITS) != Z_OK) {
      delete fresh;
      return false;
    }
    s.stream = fresh;
  }
  if (s.out == nullptr) {
    s.out = static_cast<uint8_t*>(std::malloc(block_size));
  }
  return s.out != nullptr;
}

DecodeResult decode_inflate(Decoder& d, const EntryHeader& h,
                            ByteStream& archive, ByteSink* out) {
  z_stream& z = d.inflate.stream->z;
  (void)inflateReset(&z);
  z.next_in = nullptr;
  z.avail_in = 0;
  uint64_t remaining = h.complen;
  uint64_t produced = 0;
  StreamStatus kept = StreamStatus::ready;
  bool damaged = false;
  // Each turn: input from the archive's buffer when zlib has taken all it
  // had (never past complen), then one block of output for the gates.
  for (;;) {
    if (z.avail_in == 0) {
      if (remaining == 0) {
        break;  // the data end inside the stream: the length decides
      }
      size_t got = 0;
      const uint8_t* p = read_view(
          archive, static_cast<size_t>(std::min<uint64_t>(remaining, UINT_MAX)),
          &got);
      if (got == 0) {
        kept = stream_status(archive);
        break;
      }
      z.next_in = const_cast<Bytef*>(p);
      z.avail_in = static_cast<uInt>(got);
      remaining -= got;
    }
    z.next_out = d.inflate.out;
    z.avail_out = block_size;
    const int rc = inflate(&z, Z_NO_FLUSH);
    const size_t n = block_size - z.avail_out;
    if (n > 0) {
      produced += n;
      emit_block(d.gate, d.inflate.out, n, out);
    }
    if (rc == Z_STREAM_END) {
      break;
    }
    if ((rc != Z_OK && rc != Z_BUF_ERROR) || (rc == Z_BUF_ERROR && n == 0 && z.avail_in != 0)) {
      damaged = true;
      break;
    }
    if (produced > h.origlen) {
      break;  // more than the entry states: no need to see how much
    }
  }
  return finish_entry(d.gate, h, archive, out, kept,
                      damaged || produced != h.origlen);
}
