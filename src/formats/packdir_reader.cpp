/*
 * Walks the object tree without recursion, one header a call. PackdirWalk carries the state
 * between calls: left is a stack of the objects still due in each open directory, and next_object
 * is where the next header starts. Since each later object is sought by that offset, the caller
 * may read as much or as little of a file's data as it likes.
 */
#include "formats/packdir_reader.h"

#include "formats/arc_reader.h"

namespace {

constexpr size_t max_name = 1024;
constexpr uint32_t stored_mark = 0xFFFFFFFFu;

enum class ObjectRead : int { whole, cut_short, bad, read_error };

// Taking the status clears the indications, so a caller must keep the first failure it gets.
ObjectRead status_of(ByteStream& s) {
  switch (stream_status(s)) {
  case StreamStatus::error:
    return ObjectRead::read_error;
  case StreamStatus::eof:
    return ObjectRead::cut_short;
  case StreamStatus::ready:
    break;
  }
  return ObjectRead::whole;
}

// The fields every object has: name, load, exec, length, attributes.
ObjectRead read_object(ByteStream& s, EntryHeader& h, uint32_t& length) {
  for (;;) {
    const uint8_t b = read_byte(s);
    // Tested at each byte, since a failed read's 0xFF would otherwise join the name.
    if (s.eof || s.error) {
      return status_of(s);
    }
    if (b == 0) {
      break;
    }
    // A name of exactly 1,024 bytes passes if its zero follows.
    if (h.long_name.size() == max_name) {
      return ObjectRead::bad;
    }
    const char c = archive_name_byte(b);
    h.long_name += c == '\0' ? '_' : c;
  }
  h.load = read_le32(s);
  h.exec = read_le32(s);
  length = read_le32(s);
  h.attr = read_le32(s);
  return status_of(s);
}

PackdirNext result_of(ObjectRead r) {
  switch (r) {
  case ObjectRead::cut_short:
    return PackdirNext::cut_short;
  case ObjectRead::bad:
    return PackdirNext::bad_header;
  case ObjectRead::read_error:
    return PackdirNext::read_error;
  case ObjectRead::whole:
    break;
  }
  return PackdirNext::entry;
}

}  // namespace

PackdirNext packdir_next(ByteStream& s, PackdirWalk& p, EntryHeader& h) {
  h = EntryHeader{};
  h.kind = ArchiveKind::packdir;
  h.comptype = riscos_info_flag;
  h.dated_by_load_exec = true;
  uint32_t length = 0;
  if (!p.started) {
    p.started = true;
    // A file too short for this opening leaves end of file indicated, which read_object then
    // reports.
    for (int i = 0; i < 5; ++i) {
      (void)read_byte(s);  // "PACK" and 0
    }
    const uint32_t extra_bits = read_le32(s);
    // Values 0 to 4 give widths 12 to 16; anything larger becomes 17, which selects method 2
    // below.
    p.width = extra_bits > 4 ? 17 : 12 + extra_bits;
    const ObjectRead r = read_object(s, h, length);
    if (r != ObjectRead::whole) {
      return result_of(r);
    }
    h.directory = true;
    p.left.push_back(length);
    p.next_object = stream_position(s);
    return PackdirNext::entry;
  }
  if (p.left.empty()) {
    return PackdirNext::end;
  }
  // A root of one file goes from [1] to [0]; the next call pops it and hands out the end header,
  // and the one after finds the stack empty.
  if (p.left.back() == 0) {
    p.left.pop_back();
    h.end = true;
    return PackdirNext::entry;
  }
  --p.left.back();
  if (!seek_absolute(s, p.next_object)) {
    return PackdirNext::cut_short;
  }
  ObjectRead r = read_object(s, h, length);
  const uint32_t type = read_le32(s);
  if (r == ObjectRead::whole) {
    r = status_of(s);
  }
  if (r != ObjectRead::whole) {
    return result_of(r);
  }
  if (type == 1) {
    h.directory = true;
    p.left.push_back(length);
    p.next_object = stream_position(s);
    return PackdirNext::entry;
  }
  if (type != 0) {
    return PackdirNext::bad_header;
  }
  const uint32_t complen = read_le32(s);
  if (const ObjectRead w = status_of(s); w != ObjectRead::whole) {
    return result_of(w);
  }
  h.origlen = length;
  if (complen == stored_mark) {
    h.method = 0;
    h.complen = length;
  } else {
    h.method = p.width <= 16 ? 1 : 2;
    h.complen = complen;
    h.lzw_width = static_cast<uint8_t>(p.width);
  }
  // The sum is 64-bit, so a large complen cannot wrap it back to an earlier object.
  p.next_object = stream_position(s) + h.complen;
  return PackdirNext::entry;
}
