#include "formats/arc_reader.h"

#include "formats/arcfs_reader.h"
#include "run/options.h"

namespace {
struct ArcReader {
  EntryHeader header;
  bool arcfs_mode = false;
  bool cut_short = false;
};
ArcReader reader;  // the run's only ARC-format reader
}  // namespace

void set_arcfs_mode(bool on) { reader.arcfs_mode = on; }
bool last_header_cut_short() { return reader.cut_short; }
bool arcfs_mode() { return reader.arcfs_mode; }

const EntryHeader* read_entry_header(ByteStream& archive) {
  EntryHeader& h = reader.header;
  h = EntryHeader{};
  reader.cut_short = false;
  if (reader.arcfs_mode) {
    return read_arcfs_entry(archive);
  }
  h.comptype = read_byte(archive);
  if ((h.comptype & 0x7F) == 0) {
    return &h;
  }
  const bool lowercase = run_options().lowercase != 0;
  for (int i = 0; i < 13; ++i) {
    char c = archive_name_byte(read_byte(archive));
    if (lowercase && c >= 'A' && c <= 'Z') {
      c = static_cast<char>(c - 'A' + 'a');
    }
    h.name[i] = c;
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
    return nullptr;
  case stream_eof:
    reader.cut_short = true;
    break;
  case stream_ready:
    break;
  }
  return &h;
}
