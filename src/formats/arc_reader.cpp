#include "formats/arc_reader.h"

#include "formats/ascii.h"

HeaderRead read_arc_header(ByteStream& archive, bool lowercase, EntryHeader& h) {
  h = EntryHeader{};
  h.comptype = read_byte(archive);
  if ((h.comptype & 0x7F) == 0) {
    return HeaderRead::whole;
  }
  for (int i = 0; i < 13; ++i) {
    const uint8_t b = read_byte(archive);
    // Past the end of the file (or after a failed read) a byte reads as
    // 0xFF, a letter in Latin-1: such a byte ends the name instead.
    const char c = archive.eof || archive.error ? '\0' : archive_name_byte(b);
    h.name[i] = lowercase ? ascii_lower(c) : c;
  }
  h.name[13] = '\0';
  h.complen = read_le32(archive);
  h.date = read_le16(archive);
  h.time = read_le16(archive);
  h.crc = read_le16(archive);
  h.origlen = (h.comptype & 0x7F) <= 1 ? h.complen : read_le32(archive);
  if ((h.comptype & riscos_info_flag) != 0) {
    h.load = read_le32(archive);
    h.exec = read_le32(archive);
    h.attr = read_le32(archive);
  }
  switch (stream_status(archive)) {
  case StreamStatus::error:
    return HeaderRead::read_error;
  case StreamStatus::eof:
    return HeaderRead::cut_short;
  case StreamStatus::ready:
    break;
  }
  return HeaderRead::whole;
}
