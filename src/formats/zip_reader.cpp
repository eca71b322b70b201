#include "formats/zip_reader.h"

#include <algorithm>
#include <cstring>
#include <memory>

#include "formats/riscos_alphabet.h"
#include "formats/zip_layout.h"

namespace {

using namespace zip_layout;

uint16_t le16(const uint8_t* p) { return static_cast<uint16_t>(p[0] | p[1] << 8); }
uint32_t le32(const uint8_t* p) {
  return uint32_t{p[0]} | uint32_t{p[1]} << 8 | uint32_t{p[2]} << 16 |
         uint32_t{p[3]} << 24;
}
uint64_t le64(const uint8_t* p) { return le32(p) | uint64_t{le32(p + 4)} << 32; }

// Reads exactly n bytes at `offset`; false on a short read.
bool read_at(ByteStream& s, uint64_t offset, uint8_t* dst, size_t n) {
  return seek_absolute(s, offset) && read_block(s, dst, n) == n;
}

ZipOpen failure(ByteStream& s, ZipOpen otherwise) {
  return stream_status(s) == StreamStatus::error ? ZipOpen::read_error : otherwise;
}

// The directory of `size` bytes at `start`, which must end by `limit`
// (where the end record stands); false when it would not.
bool set_directory(ZipWalk& z, uint64_t start, uint64_t size, uint64_t limit) {
  if (start > limit || size > limit - start) {
    return false;
  }
  z.directory_start = start;
  z.directory_end = start + size;
  return true;
}

// The Zip64 end record a locator just before the end record points at:
// the record count, the directory's size and offset.
ZipOpen read_zip64_end(ByteStream& s, ZipWalk& z, uint64_t locator_at) {
  uint8_t loc[zip64_locator_size];
  if (!read_at(s, locator_at, loc, sizeof loc)) {
    return failure(s, ZipOpen::no_end_record);
  }
  const uint64_t at = le64(loc + 8);
  uint8_t rec[56];
  if (at > locator_at || locator_at - at < sizeof rec ||
      !read_at(s, at, rec, sizeof rec) || le32(rec) != zip64_end_signature) {
    return failure(s, ZipOpen::directory_refused);
  }
  z.records_left = le64(rec + 32);
  return set_directory(z, le64(rec + 48), le64(rec + 40), at)
             ? ZipOpen::ok
             : ZipOpen::directory_refused;
}

// A name as the entry path: '/' between its parts, no empty part; a
// trailing '/' (a directory's) is dropped.
std::string entry_path(const std::string& bytes) {
  std::string path;
  size_t i = 0;
  while (i < bytes.size()) {
    size_t j = bytes.find('/', i);
    if (j == std::string::npos) {
      j = bytes.size();
    }
    if (j > i) {
      if (!path.empty()) {
        path += '/';
      }
      for (size_t k = i; k < j; ++k) {
        const auto b = static_cast<uint8_t>(bytes[k]);
        path += b < 32 || b == 127 || b == '\\' ? '_' : static_cast<char>(b);
      }
    }
    i = j + 1;
  }
  return path;
}

struct Record {
  uint16_t flags;
  uint16_t method;
  uint32_t crc;
  uint64_t complen;
  uint64_t origlen;
  uint64_t local_offset;
};

// Applies the extra fields of a central directory record: Zip64's sizes
// and offset, and the RISC OS information.
void read_extra(const std::string& extra, Record& r, EntryHeader& h) {
  // Zip64 gives the fields that read 0xFFFFFFFF, in this order.
  const bool wide_origlen = r.origlen == 0xFFFFFFFFu;
  const bool wide_complen = r.complen == 0xFFFFFFFFu;
  const bool wide_offset = r.local_offset == 0xFFFFFFFFu;
  const auto* p = reinterpret_cast<const uint8_t*>(extra.data());
  size_t i = 0;
  while (extra.size() - i >= 4) {
    const uint16_t id = le16(p + i);
    const size_t size = std::min<size_t>(le16(p + i + 2), extra.size() - i - 4);
    const uint8_t* data = p + i + 4;
    if (id == zip64_extra_id) {
      size_t k = 0;
      auto take = [&](uint64_t& field, bool wide) {
        if (wide && size - k >= 8) {
          field = le64(data + k);
          k += 8;
        }
      };
      take(r.origlen, wide_origlen);
      take(r.complen, wide_complen);
      take(r.local_offset, wide_offset);
    } else if (id == riscos_extra_id && size >= 16 &&
               std::memcmp(data, "ARC0", 4) == 0) {
      h.comptype = riscos_info_flag;
      h.load = le32(data + 4);
      h.exec = le32(data + 8);
      h.attr = le32(data + 12) & 0xFF;
      h.dated_by_load_exec = true;
    }
    i += 4 + size;
  }
}

// Reads the name and the extra field that follow a header into `name`
// and `extra`; false on a short read.
bool read_name_and_extra(ByteStream& s, std::string& name, size_t name_size,
                         std::string& extra, size_t extra_size) {
  name.assign(name_size, '\0');
  extra.resize(extra_size);
  return read_block(s, reinterpret_cast<uint8_t*>(name.data()), name_size) ==
             name_size &&
         read_block(s, reinterpret_cast<uint8_t*>(extra.data()), extra_size) ==
             extra_size;
}

// Fills the header from a record whose extra field has been applied, its
// time and date and its name.
void fill_header(EntryHeader& h, const Record& r, uint16_t time, uint16_t date,
                 const std::string& name) {
  h.method = r.method;
  h.time = time;
  h.date = date;
  h.crc = r.crc;
  h.complen = r.complen;
  h.origlen = r.origlen;
  h.encrypted = (r.flags & flag_encrypted) != 0;
  h.directory = !name.empty() && (name.back() == '/' || name.back() == '\\');
  h.long_name = entry_path(name);
  h.utf8_name = (r.flags & flag_utf8) != 0;
}

// Records [start, end) as taken; false when it overlaps a stretch taken
// before. Stretches that meet become one.
bool take_stretch(std::map<uint64_t, uint64_t>& taken, uint64_t start,
                  uint64_t end) {
  auto next = taken.lower_bound(start);
  if (next != taken.end() && next->first < end) {
    return false;
  }
  if (next != taken.begin()) {
    auto before = std::prev(next);
    if (before->second > start) {
      return false;
    }
    if (before->second == start) {
      start = before->first;
      taken.erase(before);
    }
  }
  if (next != taken.end() && next->first == end) {
    end = next->second;
    taken.erase(next);
  }
  taken.emplace(start, end);
  return true;
}

}  // namespace

ZipOpen zip_open(ByteStream& archive, ZipWalk& z) {
  z = ZipWalk{};
  z.opened = true;
  z.file_size = stream_file_size(archive);
  if (z.file_size < end_record_size) {
    return ZipOpen::no_end_record;
  }
  // The end record is within the last 64 KiB (its comment is at most
  // 65,535 bytes); without a comment it is the last 22 bytes, so a short
  // tail is looked at first.
  uint8_t small[1024];
  std::unique_ptr<uint8_t[]> large;
  const uint8_t* buf = nullptr;
  size_t tail = 0;
  size_t at = 0;
  bool found = false;
  for (const uint64_t most : {uint64_t{sizeof small}, uint64_t{end_record_size + 0xFFFF}}) {
    tail = static_cast<size_t>(std::min<uint64_t>(z.file_size, most));
    uint8_t* dst = small;
    if (tail > sizeof small) {
      large.reset(new (std::nothrow) uint8_t[tail]);
      if (large == nullptr) {
        return ZipOpen::read_error;
      }
      dst = large.get();
    }
    if (!read_at(archive, z.file_size - tail, dst, tail)) {
      return failure(archive, ZipOpen::no_end_record);
    }
    buf = dst;
    // The last end record whose comment fits in the file.
    at = tail - end_record_size + 1;
    while (at-- > 0) {
      if (le32(buf + at) == end_signature &&
          at + end_record_size + le16(buf + at + 20) <= tail) {
        found = true;
        break;
      }
    }
    if (found || tail == z.file_size) {
      break;
    }
  }
  if (!found) {
    return ZipOpen::no_end_record;
  }
  const uint64_t tail_start = z.file_size - tail;
  const uint8_t* e = buf + at;
  const uint64_t end_at = tail_start + at;
  if (at >= zip64_locator_size &&
      le32(e - zip64_locator_size) == zip64_locator_signature) {
    const ZipOpen r = read_zip64_end(archive, z, end_at - zip64_locator_size);
    if (r != ZipOpen::ok) {
      return r;
    }
  } else {
    if (le16(e + 4) != 0 || le16(e + 6) != 0) {
      return ZipOpen::directory_refused;  // one of several discs
    }
    z.records_left = le16(e + 10);
    if (!set_directory(z, le32(e + 16), le32(e + 12), end_at)) {
      return ZipOpen::directory_refused;
    }
  }
  // Each record takes at least 46 bytes.
  if (z.records_left > (z.directory_end - z.directory_start) / central_record_size) {
    return ZipOpen::directory_refused;
  }
  z.next_record = z.directory_start;
  return ZipOpen::ok;
}

void zip_walk_local_headers(ZipWalk& z) {
  z.from_local_headers = true;
  z.next_record = 0;
  z.directory_start = z.file_size;
}

ZipNext zip_next_local(ByteStream& s, ZipWalk& z, EntryHeader& h) {
  h = EntryHeader{};
  h.kind = ArchiveKind::zip;
  uint8_t l[local_header_size];
  if (z.next_record >= z.file_size) {
    return ZipNext::end;
  }
  if (!read_at(s, z.next_record, l, sizeof l)) {
    return stream_status(s) == StreamStatus::error ? ZipNext::read_error
                                                    : ZipNext::cut_short;
  }
  if (le32(l) != local_signature) {
    // The central directory (or whatever follows the last entry).
    return le32(l) == central_signature || le32(l) == end_signature
               ? ZipNext::end
               : ZipNext::bad_record;
  }
  const uint16_t flags = le16(l + 6);
  const size_t name_size = le16(l + 26);
  const size_t extra_size = le16(l + 28);
  std::string name;
  if (!read_name_and_extra(s, name, name_size, z.scratch, extra_size)) {
    return stream_status(s) == StreamStatus::error ? ZipNext::read_error
                                                    : ZipNext::cut_short;
  }
  Record r{flags, le16(l + 8), le32(l + 14), le32(l + 18), le32(l + 22), 0};
  read_extra(z.scratch, r, h);
  if ((flags & flag_descriptor) != 0 && r.complen == 0) {
    // The sizes follow the data, which only the central directory finds.
    return ZipNext::bad_record;
  }
  fill_header(h, r, le16(l + 10), le16(l + 12), name);
  const uint64_t data_start = z.next_record + sizeof l + name_size + extra_size;
  z.next_record = data_start + h.complen;
  if ((flags & flag_descriptor) != 0) {
    z.next_record += 12;  // CRC and sizes, after an optional signature
    uint8_t sig[4];
    if (read_at(s, data_start + h.complen, sig, sizeof sig) &&
        le32(sig) == 0x08074b50) {
      z.next_record += 4;
    }
  }
  if (!seek_absolute(s, data_start)) {
    return ZipNext::cut_short;
  }
  return ZipNext::entry;
}

ZipNext zip_next(ByteStream& s, ZipWalk& z, EntryHeader& h) {
  if (z.from_local_headers) {
    return zip_next_local(s, z, h);
  }
  h = EntryHeader{};
  h.kind = ArchiveKind::zip;
  if (z.records_left == 0) {
    return ZipNext::end;
  }
  --z.records_left;
  auto failed = [&s]() {
    return stream_status(s) == StreamStatus::error ? ZipNext::read_error
                                            : ZipNext::bad_record;
  };
  uint8_t c[central_record_size];
  if (z.directory_end - z.next_record < sizeof c ||
      !read_at(s, z.next_record, c, sizeof c) || le32(c) != central_signature) {
    return failed();
  }
  const size_t name_size = le16(c + 28);
  const size_t extra_size = le16(c + 30);
  const size_t comment_size = le16(c + 32);
  const uint64_t record_size = sizeof c + name_size + extra_size + comment_size;
  if (z.directory_end - z.next_record < record_size) {
    return ZipNext::bad_record;
  }
  z.next_record += record_size;
  std::string name;
  if (!read_name_and_extra(s, name, name_size, z.scratch, extra_size)) {
    return failed();
  }
  Record r{le16(c + 8), le16(c + 10), le32(c + 16), le32(c + 20), le32(c + 24),
           le32(c + 42)};
  read_extra(z.scratch, r, h);
  fill_header(h, r, le16(c + 12), le16(c + 14), name);
  if (h.directory) {
    return ZipNext::entry;
  }

  // The local header: where the data begin, and a second opinion.
  uint8_t l[local_header_size];
  if (r.local_offset >= z.directory_start ||
      z.directory_start - r.local_offset < sizeof l ||
      !read_at(s, r.local_offset, l, sizeof l) || le32(l) != local_signature) {
    if (stream_status(s) == StreamStatus::error) {
      return ZipNext::read_error;
    }
    h.damage = EntryDamage::no_local_header;
    return ZipNext::entry;
  }
  const uint16_t local_flags = le16(l + 6);
  const size_t local_name_size = le16(l + 26);
  const size_t local_extra_size = le16(l + 28);
  z.scratch.resize(local_name_size);
  if (read_block(s, reinterpret_cast<uint8_t*>(z.scratch.data()),
                 local_name_size) != local_name_size) {
    return failed();
  }
  bool agrees = z.scratch == name && le16(l + 8) == r.method &&
                (local_flags & flag_encrypted) == (r.flags & flag_encrypted);
  if ((local_flags & flag_descriptor) == 0) {
    const uint32_t local_complen = le32(l + 18);
    const uint32_t local_origlen = le32(l + 22);
    agrees = agrees && le32(l + 14) == r.crc &&
             (local_complen == 0xFFFFFFFFu || local_complen == r.complen) &&
             (local_origlen == 0xFFFFFFFFu || local_origlen == r.origlen);
  }
  if (!agrees) {
    h.damage = EntryDamage::local_header_differs;
    return ZipNext::entry;
  }
  const uint64_t data_start =
      r.local_offset + sizeof l + local_name_size + local_extra_size;
  if (data_start > z.directory_start || !seek_absolute(s, data_start)) {
    h.damage = EntryDamage::no_local_header;
    return ZipNext::entry;
  }
  if (h.complen > z.directory_start - data_start) {
    h.damage = EntryDamage::data_outside;
    return ZipNext::entry;
  }
  if (!take_stretch(z.taken, r.local_offset, data_start + h.complen)) {
    h.damage = EntryDamage::overlapping;
  }
  return ZipNext::entry;
}
