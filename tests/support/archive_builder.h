// Test-side writers of ARC-format and ArcFS archives, field by field, so
// that each fixture reads clearly in its test; damaged archives come from
// overriding a field or appending raw bytes.
#pragma once
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

// CRC-16/ARC computed bit by bit (independent of the production tables).
uint16_t ref_crc16(const std::string& data);

// Little-endian byte strings.
std::string le16(uint16_t v);
std::string le32(uint32_t v);

// One ARC-format entry. `data` is what the archive holds after the header;
// complen, origlen and crc default to its size, its size and its CRC (right
// for stored entries); set them for other methods or to damage an entry.
struct ArcEntry {
  uint8_t comptype = 2;  // method; add 0x80 for RISC OS information
  std::string name;      // up to 13 bytes, padded with zeros
  std::string data;
  std::optional<uint32_t> complen;
  std::optional<uint32_t> origlen;
  std::optional<uint16_t> crc;
  uint16_t date = 0;
  uint16_t time = 0;
  uint32_t load = 0;
  uint32_t exec = 0;
  uint32_t attr = 0;
};

// Marker, header and data of one entry.
std::string arc_entry(const ArcEntry& e);
// An entry whose expanded bytes are `plain` and whose archived bytes are
// `archived` (crc and origlen from `plain`).
ArcEntry coded_entry(uint8_t comptype, const std::string& name,
                     const std::string& archived, const std::string& plain);
// A stored RISC OS file (0x82) with a typed, date-stamped load address.
ArcEntry riscos_file(const std::string& name, const std::string& content,
                     uint16_t file_type = 0xFFF);
// A RISC OS directory entry (0x82, file type 0xDDC).
std::string arc_directory(const std::string& name);
// The end marker: ends the archive or the current directory.
std::string arc_end();

// One ArcFS catalogue entry.
struct ArcfsEntry {
  uint8_t object_type = 0x82;  // 0 end of directory, 1 deleted, else method
  std::string name;            // up to 11 bytes
  std::string data;            // archived bytes, laid out after the catalogue
  std::optional<uint32_t> origlen;  // default: data size
  std::optional<uint32_t> complen;  // default: data size
  std::optional<uint16_t> crc;      // default: CRC of data
  uint32_t load = 0xFFFFFF00;
  uint32_t exec = 0;
  uint8_t attr = 3;
  uint8_t maxbits = 0;
  bool directory = false;
  std::optional<uint32_t> info;  // overrides the computed info word
};

// 2000-01-01 00:00:00 UTC as a RISC OS time stamp (MS-DOS date 0x2821,
// time 0x0000 in UTC) and a file entry that carries it.
constexpr uint32_t arcfs_load_2000 = 0xFFFFFF49;
constexpr uint32_t arcfs_exec_2000 = 0x7947C800;
inline ArcfsEntry arcfs_file(const std::string& name, const std::string& data) {
  ArcfsEntry e;
  e.name = name;
  e.data = data;
  e.load = arcfs_load_2000;
  e.exec = arcfs_exec_2000;
  return e;
}

struct ArcfsLayout {
  uint32_t version = 40;
  uint32_t format = 0;
  std::optional<uint32_t> catalogue_length;  // default: 36 per entry
  std::optional<uint32_t> data_start;        // default: right after catalogue
};

// "Archive\0", the header, the catalogue, then each entry's data in order.
std::string build_arcfs(const std::vector<ArcfsEntry>& entries,
                        const ArcfsLayout& layout = {});
// An ArcFS entry whose expanded bytes are `plain`.
ArcfsEntry arcfs_coded(uint8_t object_type, const std::string& name,
                       const std::string& archived, const std::string& plain,
                       uint8_t maxbits = 0);
ArcfsEntry arcfs_directory(const std::string& name);
ArcfsEntry arcfs_end_of_directory();

// RISC OS time stamp fields (load low byte, exec) for a calendar time.
void riscos_time_from_calendar(int64_t seconds, uint32_t* load, uint32_t* exec);

// A stored RISC OS file for an ArcFS catalogue: object type 0x82, the file
// type and a time stamp of `seconds` since 1970 in load and exec.
ArcfsEntry arcfs_file(const std::string& name, const std::string& content,
                      uint16_t file_type, int64_t seconds);

// The entries of an ARC-format archive laid out again as an ArcFS
// catalogue: each file keeps its method, name, lengths, CRC, load, exec,
// attributes (low byte) and data, except that a compressed entry's first
// data byte (its code width) moves into the catalogue's maxbits; each
// directory becomes a directory entry and the end marker that closes it an
// end-of-directory entry. Reading stops at the top-level end marker or the
// end of the bytes; nothing when an entry is malformed or cut short.
std::optional<std::vector<ArcfsEntry>> arcfs_entries_from_arc(
    const std::string& arc);
