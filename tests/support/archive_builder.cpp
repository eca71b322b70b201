/*
 * Builds ARC-format and ArcFS archives in memory as byte strings, and converts the first kind into
 * entries for the second. Fields left unset in an entry are derived from its data at writing time,
 * so a test can override one length or checksum and keep the others. ARC entries are strings to be
 * joined in order, with end markers closing directories; ArcFS needs the whole entry list at once,
 * because its catalogue precedes the data and holds offsets into it.
 */
#include "support/archive_builder.h"

// Works low bit first from a start value of 0, so empty data gives 0 and the single byte 0x01
// gives 0xC0C1.
uint16_t ref_crc16(const std::string& data) {
  uint16_t crc = 0;
  for (unsigned char c : data) {
    crc ^= c;
    for (int bit = 0; bit < 8; ++bit) {
      crc = (crc & 1) ? static_cast<uint16_t>((crc >> 1) ^ 0xA001)
                      : static_cast<uint16_t>(crc >> 1);
    }
  }
  return crc;
}

std::string le16(uint16_t v) {
  return std::string{static_cast<char>(v & 0xFF), static_cast<char>(v >> 8)};
}

std::string le32(uint32_t v) { return le16(v & 0xFFFF) + le16(v >> 16); }

std::string arc_entry(const ArcEntry& e) {
  std::string out;
  out += '\x1A';
  out += static_cast<char>(e.comptype);
  // A name of 13 bytes fills the field and leaves no terminating zero.
  std::string name = e.name.substr(0, 13);
  name.resize(13, '\0');
  out += name;
  out += le32(e.complen.value_or(static_cast<uint32_t>(e.data.size())));
  out += le16(e.date);
  out += le16(e.time);
  out += le16(e.crc.value_or(ref_crc16(e.data)));
  // Method 1 has no original-length field, so its header is 25 bytes; 0x82 masks to 2 and gets
  // one, making 41 bytes with the three RISC OS words.
  if ((e.comptype & 0x7F) > 1) {
    out += le32(e.origlen.value_or(static_cast<uint32_t>(e.data.size())));
  }
  if (e.comptype & 0x80) {
    out += le32(e.load);
    out += le32(e.exec);
    out += le32(e.attr);
  }
  out += e.data;
  return out;
}

ArcEntry coded_entry(uint8_t comptype, const std::string& name,
                     const std::string& archived, const std::string& plain) {
  ArcEntry e;
  e.comptype = comptype;
  e.name = name;
  e.data = archived;
  // complen stays unset, so arc_entry fills in the archived size.
  e.origlen = static_cast<uint32_t>(plain.size());
  e.crc = ref_crc16(plain);
  return e;
}

ArcEntry riscos_file(const std::string& name, const std::string& content,
                     uint16_t file_type) {
  ArcEntry e;
  e.comptype = 0x82;
  e.name = name;
  e.data = content;
  // The top twelve bits are set, the file type takes bits 8 to 19 and the low byte is the top of
  // the time stamp: type 0xFFF gives 0xFFFFFF46.
  e.load = 0xFFF00000u | static_cast<uint32_t>(file_type & 0xFFF) << 8 | 0x46;
  e.exec = 0x12345678;
  e.attr = 0x33;
  e.date = static_cast<uint16_t>((14 << 9) | (1 << 5) | 1);  // 1 Jan 1994
  e.time = static_cast<uint16_t>((12 << 11));                 // 12:00:00
  return e;
}

std::string arc_directory(const std::string& name) {
  ArcEntry e;
  e.comptype = 0x82;
  e.name = name;
  // Type 0xDDC in bits 8 to 19 is what arcfs_entries_from_arc recognises as a directory.
  e.load = 0xFFFDDC46;
  e.exec = 0x12345678;
  e.attr = 0x33;
  e.date = static_cast<uint16_t>((14 << 9) | (1 << 5) | 1);
  e.time = static_cast<uint16_t>((12 << 11));
  return arc_entry(e);
}

// The explicit length keeps the zero byte, which would otherwise end the literal.
std::string arc_end() { return std::string("\x1A\x00", 2); }

std::string build_arcfs(const std::vector<ArcfsEntry>& entries,
                        const ArcfsLayout& layout) {
  const uint32_t catalogue_bytes = static_cast<uint32_t>(36 * entries.size());
  // The header takes 96 bytes (8 of magic, five words, 68 zeros) and each catalogue record 36.
  const uint32_t data_start = layout.data_start.value_or(96 + catalogue_bytes);
  std::string out("Archive\0", 8);
  out += le32(layout.catalogue_length.value_or(catalogue_bytes));
  out += le32(data_start);
  out += le32(layout.version);
  out += le32(0);
  out += le32(layout.format);
  out += std::string(68, '\0');
  std::string data;
  for (const ArcfsEntry& e : entries) {
    // Offsets count from data_start, so an overridden value is compensated and still leads to the
    // real bytes. Two entries put the data at 168; with data_start 100 the first offset is 68. A
    // larger data_start wraps below zero and is cut to 31 bits further down.
    const uint32_t offset = static_cast<uint32_t>(data.size()) +
                            (96 + catalogue_bytes) - data_start;
    std::string name = e.name.substr(0, 11);
    name.resize(11, '\0');
    out += static_cast<char>(e.object_type);
    out += name;
    out += le32(e.origlen.value_or(static_cast<uint32_t>(e.data.size())));
    out += le32(e.load);
    out += le32(e.exec);
    const uint16_t crc = e.crc.value_or(ref_crc16(e.data));
    out += static_cast<char>(e.attr);
    out += static_cast<char>(e.maxbits);
    out += le16(crc);
    out += le32(e.complen.value_or(static_cast<uint32_t>(e.data.size())));
    // The top bit marks a directory; the other 31 hold the data offset.
    out += le32(e.info.value_or((e.directory ? 0x80000000u : 0) |
                                (offset & 0x7FFFFFFF)));
    data += e.data;
  }
  return out + data;
}

ArcfsEntry arcfs_coded(uint8_t object_type, const std::string& name,
                       const std::string& archived, const std::string& plain,
                       uint8_t maxbits) {
  ArcfsEntry e;
  e.object_type = object_type;
  e.name = name;
  e.data = archived;
  e.origlen = static_cast<uint32_t>(plain.size());
  e.crc = ref_crc16(plain);
  e.maxbits = maxbits;
  return e;
}

ArcfsEntry arcfs_directory(const std::string& name) {
  ArcfsEntry e;
  e.object_type = 0x82;
  e.name = name;
  e.directory = true;
  e.load = 0xFFFDDC46;
  return e;
}

ArcfsEntry arcfs_end_of_directory() {
  ArcfsEntry e;
  e.object_type = 0;
  return e;
}

void riscos_time_from_calendar(int64_t seconds, uint32_t* load,
                               uint32_t* exec) {
  // RISC OS counts centiseconds from 1900, and 2208988800 is the seconds from there to 1970. For
  // 946684800 (the start of 2000) the 40-bit count is 0x497947C800: 0x49 goes to load, 0x7947C800
  // to exec.
  const uint64_t cs = static_cast<uint64_t>(seconds + 2208988800LL) * 100;
  *load = static_cast<uint32_t>((cs >> 32) & 0xFF);
  *exec = static_cast<uint32_t>(cs & 0xFFFFFFFFu);
}

ArcfsEntry arcfs_file(const std::string& name, const std::string& content,
                      uint16_t file_type, int64_t seconds) {
  ArcfsEntry e;
  e.name = name;
  e.data = content;
  uint32_t stamp_high = 0;
  riscos_time_from_calendar(seconds, &stamp_high, &e.exec);
  e.load = 0xFFF00000u | static_cast<uint32_t>(file_type & 0xFFF) << 8 |
           stamp_high;
  return e;
}

namespace {

// Little-endian reads from an ARC-format archive held in memory; `ok`
// turns false once a read runs past the end.
struct ArcBytes {
  const std::string& bytes;
  size_t pos = 0;
  bool ok = true;

  uint32_t number(int width) {
    // pos never passes the end, so this subtraction cannot wrap. A failed read moves pos to the
    // end and returns zero, which lets callers check ok once after several reads.
    if (bytes.size() - pos < static_cast<size_t>(width)) {
      ok = false;
      pos = bytes.size();
      return 0;
    }
    uint32_t v = 0;
    for (int i = 0; i < width; ++i) {
      v |= static_cast<uint32_t>(static_cast<uint8_t>(bytes[pos + i])) << 8 * i;
    }
    pos += width;
    return v;
  }
  std::string take(size_t n) {
    if (bytes.size() - pos < n) {
      ok = false;
      pos = bytes.size();
      return {};
    }
    std::string s = bytes.substr(pos, n);
    pos += n;
    return s;
  }
};

}  // namespace

std::optional<std::vector<ArcfsEntry>> arcfs_entries_from_arc(
    const std::string& arc) {
  std::vector<ArcfsEntry> entries;
  ArcBytes in{arc};
  int depth = 0;
  while (in.pos < arc.size()) {
    if (in.number(1) != 0x1A) {
      return std::nullopt;
    }
    const uint8_t method = static_cast<uint8_t>(in.number(1));
    if (!in.ok) {
      return std::nullopt;
    }
    // At the top level the marker ends reading and later bytes are ignored; inside a directory it
    // closes one level.
    if ((method & 0x7F) == 0) {
      if (depth == 0) {
        break;
      }
      --depth;
      entries.push_back(arcfs_end_of_directory());
      continue;
    }
    ArcfsEntry e;
    e.object_type = method;
    const std::string name = in.take(13);
    // Without a zero byte, find gives npos and all 13 bytes are kept.
    e.name = name.substr(0, name.find('\0'));
    const uint32_t complen = in.number(4);
    (void)in.number(2);  // MS-DOS date
    (void)in.number(2);  // MS-DOS time
    e.crc = static_cast<uint16_t>(in.number(2));
    e.origlen = (method & 0x7F) <= 1 ? complen : in.number(4);
    e.load = e.exec = 0;
    e.attr = 0;
    if (method & 0x80) {
      e.load = in.number(4);
      e.exec = in.number(4);
      e.attr = static_cast<uint8_t>(in.number(4));
    }
    // A directory's length is not skipped: its children are read by the same loop as entries of
    // their own, until the marker that lowers depth.
    if ((method & 0x7F) == 2 && (e.load & 0xFFFFFF00u) == 0xFFFDDC00u) {
      e.directory = true;
      e.complen = 0;
      e.origlen = 0;
      ++depth;
    } else {
      e.data = in.take(complen);
      // complen stays unset, so build_arcfs uses the shortened size: 100 archived bytes become 99
      // plus maxbits.
      if ((method & 0x7F) == 127 && !e.data.empty()) {
        e.maxbits = static_cast<uint8_t>(e.data[0]);
        e.data.erase(0, 1);
      }
    }
    if (!in.ok) {
      return std::nullopt;
    }
    entries.push_back(e);
  }
  return entries;
}
