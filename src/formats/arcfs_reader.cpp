#include "formats/arcfs_reader.h"

#include <new>

#include "formats/arc_reader.h"
#include "formats/stamps.h"

namespace {

constexpr uint32_t directory_bit = 0x80000000u;

}  // namespace

CatalogueResult load_catalogue(ByteStream& s, ArcfsCatalogue& c) {
  c = ArcfsCatalogue{};
  const uint32_t length = read_le32(s);
  c.data_start = read_le32(s);
  const uint32_t version = read_le32(s);
  if (version > arcfs_max_version) {
    return {CatalogueLoad::newer_version, version};
  }
  (void)read_le32(s);
  const uint32_t format = read_le32(s);
  if (format != 0) {
    return {CatalogueLoad::format_unknown, format};
  }
  for (int i = 0; i < 17; ++i) {
    (void)read_le32(s);
  }
  uint32_t count = length / 36;
  if (count > arcfs_max_entries) {
    count = arcfs_max_entries;
  }
  if (count == 0) {
    return {};
  }
  c.entries.reset(new (std::nothrow) ArcfsCatalogueEntry[count]);
  if (!c.entries) {
    return {CatalogueLoad::out_of_memory, 0};
  }
  for (uint32_t i = 0; i < count; ++i) {
    ArcfsCatalogueEntry& node = c.entries[c.size];
    node = ArcfsCatalogueEntry{};
    EntryHeader& h = node.header;
    const uint8_t object_type = read_byte(s);
    for (int k = 0; k < 11; ++k) {
      h.name[k] = archive_name_byte(read_byte(s));
    }
    h.name[11] = '\0';
    const uint32_t expanded = read_le32(s);
    const uint32_t load = read_le32(s);
    const uint32_t exec = read_le32(s);
    const uint32_t attributes = read_le32(s);
    const uint32_t compressed = read_le32(s);
    const uint32_t info = read_le32(s);
    if (const StreamStatus st = stream_status(s); st != StreamStatus::ready) {
      // The file ends (or fails) inside this entry. Its missing bytes
      // would read as 0xFF, which makes a directory of it and of every
      // entry announced after it, so the catalogue ends here.
      c.cut = st == StreamStatus::eof;
      break;
    }
    if (object_type == 1) {
      continue;  // deleted: no trace
    }
    if (object_type == 0) {
      node = ArcfsCatalogueEntry{};  // end of a directory: an all-zero header
      ++c.size;
      continue;
    }
    node.is_directory = (info & directory_bit) != 0;
    node.data_position = c.data_start + (info & ~directory_bit);
    h.comptype = object_type;
    h.complen = compressed;
    h.crc = static_cast<uint16_t>(attributes >> 16);
    h.origlen = expanded;
    h.load = load;
    h.exec = exec;
    h.attr = attributes & 0xFF;
    // Widths below 9 never let the table grow, whatever they are; 0 means
    // "the data give the width" in an entry record, so 0 is kept as 8.
    const uint8_t maxbits = static_cast<uint8_t>(attributes >> 8);
    h.lzw_width = maxbits == 0 ? 8 : maxbits;
    h.dated_by_load_exec = true;
    if (node.is_directory) {
      h.comptype = method_stored;
      h.load = 0xFFFDDCFFu;
    }
    ++c.size;
  }
  return {};
}

CatalogueNext next_catalogue_entry(ByteStream& archive, ArcfsCatalogue& c,
                                   EntryHeader& h) {
  if (c.cursor >= c.size) {
    h = EntryHeader{};
    return CatalogueNext::end;
  }
  const ArcfsCatalogueEntry& node = c.entries[c.cursor];
  if (!node.is_directory && !seek_absolute(archive, node.data_position)) {
    h = EntryHeader{};
    return CatalogueNext::cannot_seek;
  }
  ++c.cursor;
  h = node.header;
  return CatalogueNext::entry;
}
