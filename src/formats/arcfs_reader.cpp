#include "formats/arcfs_reader.h"

#include <cstdlib>
#include <ctime>

#include "formats/arc_reader.h"
#include "run/messages.h"

namespace {

struct CatalogueEntry {
  uint8_t maxbits;
  uint8_t is_directory;
  uint8_t object_type;
  uint32_t info;
  uint32_t data_position;
  EntryHeader header;
};

struct ArcfsReader {
  bool catalogue_loaded = false;
  CatalogueEntry* catalogue = nullptr;  // catalogue_size entries, in order
  uint32_t catalogue_size = 0;
  uint32_t catalogue_cursor = 0;  // next entry to hand out
  uint32_t arcfs_data_start = 0;
  EntryHeader end_header;
  uint8_t arcfs_maxbits = 0;
};
ArcfsReader arcfs;  // the run's only catalogue

constexpr uint32_t directory_bit = 0x80000000u;

bool load_catalogue(ByteStream& s) {
  arcfs.catalogue_loaded = true;
  arcfs.end_header = EntryHeader{};
  const uint32_t length = read_le32(s);
  arcfs.arcfs_data_start = read_le32(s);
  const uint32_t version = read_le32(s);
  if (version > arcfs_max_version) {
    out_arcfs_newer_version(version);
    return false;
  }
  (void)read_le32(s);
  const uint32_t format = read_le32(s);
  if (format != 0) {
    out_arcfs_format_unknown(format);
    return false;
  }
  for (int i = 0; i < 17; ++i) {
    (void)read_le32(s);
  }
  uint32_t count = length / 36;
  if (count > arcfs_max_entries) {
    count = arcfs_max_entries;
  }
  if (count == 0) {
    return true;
  }
  arcfs.catalogue =
      static_cast<CatalogueEntry*>(std::calloc(count, sizeof(CatalogueEntry)));
  if (arcfs.catalogue == nullptr) {
    out_arcfs_out_of_memory();
    return false;
  }
  for (uint32_t i = 0; i < count; ++i) {
    CatalogueEntry& node = arcfs.catalogue[arcfs.catalogue_size];
    node = CatalogueEntry{};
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
    if (stream_status(s) != stream_ready) {
      // The file ends (or fails) inside this entry. Its missing bytes
      // would read as 0xFF, which makes a nameless directory of it and of
      // every entry announced after it, so the catalogue ends here.
      break;
    }
    if (object_type == 1) {
      continue;  // deleted: no trace
    }
    node.is_directory = (info & directory_bit) != 0;
    node.object_type = object_type;
    node.info = info;
    node.maxbits = static_cast<uint8_t>(attributes >> 8);
    node.data_position = arcfs.arcfs_data_start + (info & ~directory_bit);
    h.comptype = object_type;
    h.complen = compressed;
    h.crc = static_cast<uint16_t>(attributes >> 16);
    h.origlen = expanded;
    h.load = load;
    h.exec = exec;
    h.attr = attributes & 0xFF;
    stamp_from_riscos_time(h);
    if (object_type == 0) {
      h = EntryHeader{};
      node.is_directory = 0;
      node.data_position = 0;
    }
    if (node.is_directory) {
      h.comptype = method_stored;
      h.load = 0xFFFDDCFFu;
    }
    ++arcfs.catalogue_size;
  }
  return true;
}

}  // namespace

const EntryHeader* read_arcfs_entry(ByteStream& archive) {
  if (!arcfs.catalogue_loaded && !load_catalogue(archive)) {
    arcfs.catalogue_size = 0;
  }
  if (arcfs.catalogue_cursor >= arcfs.catalogue_size) {
    return &arcfs.end_header;
  }
  const CatalogueEntry& node = arcfs.catalogue[arcfs.catalogue_cursor];
  if (!node.is_directory && !seek_absolute(archive, node.data_position)) {
    out_arcfs_cannot_seek();
    return &arcfs.end_header;
  }
  arcfs.arcfs_maxbits = node.maxbits;
  ++arcfs.catalogue_cursor;
  return &node.header;
}

uint8_t arcfs_maxbits() { return arcfs.arcfs_maxbits; }

void reset_arcfs_reader() {
  std::free(arcfs.catalogue);
  arcfs = ArcfsReader{};
}

int32_t riscos_time_to_calendar(uint32_t load, uint32_t exec) {
  constexpr uint32_t low_1970 = 0x6E996A00u;
  const uint32_t high_byte = load & 0xFF;
  const uint32_t low = exec - low_1970;
  const int32_t high =
      static_cast<int32_t>(high_byte) - 0x33 - (exec < low_1970 ? 1 : 0);
  const uint32_t seconds =
      static_cast<uint32_t>(high) * 42949673u + low / 100;
  return static_cast<int32_t>(seconds);
}

void stamp_from_riscos_time(EntryHeader& h) {
  const time_t t = riscos_time_to_calendar(h.load, h.exec);
  struct tm local;
  if (localtime_r(&t, &local) == nullptr) {
    h.date = h.time = 0;
    return;
  }
  const auto field = [](int v) { return static_cast<unsigned>(v); };
  h.date = static_cast<uint16_t>(field(local.tm_year - 80) << 9 |
                                 field(local.tm_mon + 1) << 5 |
                                 field(local.tm_mday));
  h.time = static_cast<uint16_t>(field(local.tm_hour) << 11 |
                                 field(local.tm_min) << 5 |
                                 field(local.tm_sec / 2));
}
