#include "decode/stored.h"

#include <algorithm>
#include <cstdint>

#include "decode/decoder.h"
#include "decode/rle.h"

namespace {

// Reads the entry's data a buffer at a time and hands each view to
// `consume`; returns the status that ended the reading early, if any.
template <typename Consume>
StreamStatus read_entry_data(ByteStream& archive, uint64_t complen,
                             Consume consume) {
  uint64_t remaining = complen;
  while (remaining > 0) {
    size_t got = 0;
    const uint8_t* p = read_view(
        archive, static_cast<size_t>(std::min<uint64_t>(remaining, SIZE_MAX)),
        &got);
    if (got == 0) {
      return stream_status(archive);
    }
    consume(p, got);
    remaining -= got;
  }
  return StreamStatus::ready;
}

}  // namespace

// Entries from this size up, read from a file that can seek (a regular
// file), have their bytes copied to the output by the system where it can:
// the CRC is worked out over the bytes as they are read, and the copy
// takes them from the archive file by their place there.
constexpr uint64_t copied_from = 64 * 1024;
constexpr uint64_t copy_window = 1024 * 1024;

DecodeResult decode_stored(Decoder& d, const EntryHeader& h, ByteStream& archive,
                           ByteSink* out) {
  StreamStatus kept;
  if (out != nullptr && h.complen >= copied_from && !archive.from_memory &&
      archive.seekable && archive.file != no_file) {
    // The copy lags behind the reading by up to copy_window bytes, so that
    // one call copies many buffers; the first buffer goes alone, to learn
    // whether the copy can be had at all.
    bool copying = true;
    bool first = true;
    bool lost = false;
    uint64_t pending_at = 0;
    uint64_t pending = 0;
    auto copy_pending = [&] {
      if (pending != 0 && !copy_block_from_file(d.gate, *out, archive.file,
                                                pending_at, pending)) {
        lost = true;
      }
      pending = 0;
    };
    kept = read_entry_data(archive, h.complen, [&](const uint8_t* p, size_t n) {
      crc_update_block(d.gate, p, n);
      const uint64_t at = stream_position(archive) - n;
      if (!copying || archive.pushed_over != nullptr) {
        // (A byte pushed back over the file's own: the buffer is what
        // counts.)
        copy_pending();
        output_block(d.gate, *out, p, n);
        return;
      }
      if (first) {
        first = false;
        copying = output_file_block(d.gate, *out, p, n, archive.file, at);
        return;
      }
      if (pending != 0 && pending_at + pending != at) {
        copy_pending();
      }
      if (pending == 0) {
        pending_at = at;
      }
      pending += n;
      if (pending >= copy_window) {
        copy_pending();
      }
    });
    copy_pending();
    if (lost) {
      // (Bytes the system would not copy after all, no longer at hand.)
      return finish_entry(d.gate, h, archive, out, kept) == DecodeResult::read_error
                 ? DecodeResult::read_error
                 : DecodeResult::write_error;
    }
  } else {
    kept = read_entry_data(
        archive, h.complen,
        [&d, out](const uint8_t* p, size_t n) { emit_block(d.gate, p, n, out); });
  }
  return finish_entry(d.gate, h, archive, out, kept);
}

DecodeResult decode_packed(Decoder& d, const EntryHeader& h, ByteStream& archive,
                           ByteSink* out) {
  rle_reset(d.rle);
  BlockBuffer buf(d.gate, out);
  StreamStatus kept = read_entry_data(
      archive, h.complen, [&d, &buf](const uint8_t* p, size_t n) {
        rle_put_block(d.rle, p, n, buf);
      });
  buf.flush();
  return finish_entry(d.gate, h, archive, out, kept);
}
