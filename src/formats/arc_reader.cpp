#include "formats/arc_reader.h"

#include "formats/ascii.h"

HeaderRead read_arc_header(ByteStream& archive, bool lowercase, EntryHeader& h) {
  h = EntryHeader{};
  h.comptype = read_byte(archive);
  if ((h.comptype & 0x7F) == 0) {
    return HeaderRead::whole;
  }
  for (int i = 0; i < 13; ++i) {
    const char c = archive_name_byte(read_byte(archive));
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
  case stream_error:
    return HeaderRead::read_error;
  case stream_eof:
    return HeaderRead::cut_short;
  case stream_ready:
    break;
  }
  return HeaderRead::whole;
}
