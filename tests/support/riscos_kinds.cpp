/*
 * Builds Zip, Squash and PackDir archives in memory as byte strings. The writers work out true
 * sizes, offsets and checksums first, then let an optional override replace the written field, so
 * the payload stays as it was. Zip data pass through deflate_raw and ref_crc32, PackDir files
 * through lzd_encode, and Squash data through the external compress tool. Nothing is kept between
 * calls.
 */
#include "support/riscos_kinds.h"

#include <zlib.h>

#include <cstdlib>
#include <map>

#include "support/archive_builder.h"
#include "support/encoders.h"

// Reflected CRC-32: the register starts at all ones and is inverted at the end, so empty data give
// 0.
uint32_t ref_crc32(const std::string& data) {
  uint32_t crc = 0xFFFFFFFFu;
  for (unsigned char c : data) {
    crc ^= c;
    for (int k = 0; k < 8; ++k) {
      crc = (crc & 1) != 0 ? (crc >> 1) ^ 0xEDB88320u : crc >> 1;
    }
  }
  return ~crc;
}

std::string deflate_raw(const std::string& plain) {
  z_stream z{};
  // Negative window bits make zlib emit a bare deflate stream, without its own header and
  // checksum, which is what a Zip entry holds.
  if (deflateInit2(&z, 9, Z_DEFLATED, -MAX_WBITS, 8, Z_DEFAULT_STRATEGY) != Z_OK) {
    return {};
  }
  // Sized from deflateBound so that a single Z_FINISH call has room for the whole stream;
  // total_out then trims the excess.
  std::string out(deflateBound(&z, static_cast<uLong>(plain.size())) + 16, '\0');
  z.next_in = reinterpret_cast<Bytef*>(const_cast<char*>(plain.data()));
  z.avail_in = static_cast<uInt>(plain.size());
  z.next_out = reinterpret_cast<Bytef*>(out.data());
  z.avail_out = static_cast<uInt>(out.size());
  (void)deflate(&z, Z_FINISH);
  out.resize(z.total_out);
  (void)deflateEnd(&z);
  return out;
}

namespace {

std::string le64(uint64_t v) {
  return le32(static_cast<uint32_t>(v)) + le32(static_cast<uint32_t>(v >> 32));
}

std::string riscos_extra(const ZipRiscos& r) {
  std::string data = "ARC0" + le32(r.load) + le32(r.exec) + le32(r.attr) + le32(0);
  // The fields above come to 20 bytes, the default size; a smaller size cuts them and a larger one
  // pads with zeros. The length word is taken afterwards, so it agrees with the data.
  data.resize(r.size, '\0');
  return le16(0x4341) + le16(static_cast<uint16_t>(data.size())) + data;
}

}  // namespace

std::string zip_archive(const std::vector<ZipEntry>& entries,
                        const ZipLayout& layout) {
  std::string body;
  std::string directory;
  for (const ZipEntry& e : entries) {
    const std::string coded = e.method == 8 ? deflate_raw(e.data) : e.data;
    const uint32_t crc = ref_crc32(e.data);
    const auto complen = static_cast<uint32_t>(coded.size());
    const auto origlen = static_cast<uint32_t>(e.data.size());
    const std::string extra = e.riscos ? riscos_extra(*e.riscos) : "";
    // Taken before the local header is appended, so it points at that header's signature.
    const auto offset = static_cast<uint32_t>(body.size());
    const uint32_t c_crc = e.crc.value_or(crc);
    const uint32_t c_complen = e.complen.value_or(complen);
    const uint32_t c_origlen = e.origlen.value_or(origlen);
    const std::string local_name = e.local_name.value_or(e.name);
    body += le32(0x04034b50) + le16(20) + le16(e.flags) + le16(e.method) +
            le16(e.time) + le16(e.date) + le32(e.local_too ? c_crc : crc) +
            le32(e.local_too ? c_complen : complen) +
            le32(e.local_too ? c_origlen : origlen) +
            le16(static_cast<uint16_t>(local_name.size())) +
            le16(static_cast<uint16_t>(extra.size())) + local_name + extra + coded;
    std::string c_extra = extra;
    uint32_t fixed_complen = c_complen;
    uint32_t fixed_origlen = c_origlen;
    uint32_t fixed_offset = e.offset.value_or(offset);
    if (layout.zip64) {
      // Zip64 values go in the order original size, compressed size, offset: three of 8 bytes,
      // hence 24. The 32-bit fields are then filled with ones to send the reader here. Only the
      // central copy of the extra field gains this block.
      c_extra += le16(0x0001) + le16(24) + le64(c_origlen) + le64(c_complen) +
                 le64(fixed_offset);
      fixed_complen = fixed_origlen = fixed_offset = 0xFFFFFFFFu;
    }
    directory += le32(0x02014b50) + le16(0x0d14) + le16(20) + le16(e.flags) +
                 le16(e.method) + le16(e.time) + le16(e.date) + le32(c_crc) +
                 le32(fixed_complen) + le32(fixed_origlen) +
                 le16(static_cast<uint16_t>(e.name.size())) +
                 le16(static_cast<uint16_t>(c_extra.size())) + le16(0) +
                 le16(0) + le16(0) + le32(0) + le32(fixed_offset) + e.name +
                 c_extra;
  }
  const auto directory_offset =
      layout.directory_offset.value_or(static_cast<uint32_t>(body.size()));
  const uint16_t count =
      layout.count.value_or(static_cast<uint16_t>(entries.size()));
  std::string out = body + directory;
  if (layout.no_end) {
    return out;
  }
  if (layout.zip64) {
    // The locator must point at the Zip64 end record, so its position is noted before the record
    // is appended. The 44 counts the record's bytes after its signature and size field.
    const uint64_t at = out.size();
    out += le32(0x06064b50) + le64(44) + le16(45) + le16(45) + le32(0) +
           le32(0) + le64(count) + le64(count) + le64(directory.size()) +
           le64(directory_offset);
    out += le32(0x07064b50) + le32(0) + le64(at) + le32(1);
    out += le32(0x06054b50) + le16(0) + le16(0) + le16(0xFFFF) + le16(0xFFFF) +
           le32(0xFFFFFFFFu) + le32(0xFFFFFFFFu) + le16(0);
    return out;
  }
  out += le32(0x06054b50) + le16(0) + le16(0) + le16(count) + le16(count) +
         le32(static_cast<uint32_t>(directory.size())) + le32(directory_offset) +
         le16(0);
  return out;
}

std::string squash_file(const std::string& plain, uint32_t load, uint32_t exec) {
  const std::string codes = compress_stream(plain, 12);
  // No codes for non-empty input means compress failed, so no header is written either.
  if (codes.empty() && !plain.empty()) {
    return {};
  }
  return "SQSH" + le32(static_cast<uint32_t>(plain.size())) + le32(load) +
         le32(exec) + le32(0) + "\x1f\x9d\x8c" + codes;
}

// Greedy LZW, codes packed lowest bit first. "aaaa" gives 256, 97, 258, 97, 257: the second code
// is the "aa" entered when the first was written.
std::string lzd_encode(const std::string& plain, int max_width) {
  const uint32_t limit = 1u << max_width;
  std::string out;
  uint64_t bits = 0;
  int held = 0;
  int width = 9;
  uint32_t decoder_next = 258;  // the decoder's next free code
  bool literal_next = true;     // the decoder takes the next code as a literal
  auto put = [&](uint32_t code) {
    bits |= uint64_t{code} << held;
    held += width;
    while (held >= 8) {
      out += static_cast<char>(bits & 0xFF);
      bits >>= 8;
      held -= 8;
    }
  };
  // A code, and what the decoder does on reading it.
  auto emit = [&](uint32_t code) {
    put(code);
    if (literal_next) {
      literal_next = false;
      return;
    }
    // Width follows the decoder's table, which runs one entry behind the encoder's because the
    // first code adds nothing. After 255 data codes decoder_next reaches 512 and the next code
    // takes 10 bits; switching on `next` instead would widen one code too early.
    if (decoder_next < limit) {
      ++decoder_next;
      if (decoder_next == (1u << width) && width < max_width) {
        ++width;
      }
    }
  };
  put(256);
  std::map<std::pair<uint32_t, uint8_t>, uint32_t> table;
  uint32_t next = 258;
  int64_t w = -1;
  for (unsigned char c : plain) {
    if (w < 0) {
      w = c;
      continue;
    }
    const auto key = std::make_pair(static_cast<uint32_t>(w), c);
    const auto it = table.find(key);
    if (it != table.end()) {
      w = it->second;
      continue;
    }
    emit(static_cast<uint32_t>(w));
    // Once the table is full it is frozen: coding goes on with the existing strings and no further
    // clear code is sent.
    if (next < limit) {
      table[key] = next++;
    }
    w = c;
  }
  if (w >= 0) {
    emit(static_cast<uint32_t>(w));
  }
  put(257);
  // The last partial byte is padded with zero bits. Empty input still gives 18 bits, so three
  // bytes.
  if (held > 0) {
    out += static_cast<char>(bits & 0xFF);
  }
  return out;
}

namespace {

// Writes an object depth first, each directory's children straight after its own header. The root
// alone has no type word. A length override changes just the word written, not the number of
// children or data bytes that follow.
void put_object(const PackdirObject& o, bool root, int max_width, std::string& out) {
  out += o.name + '\0' + le32(o.load) + le32(o.exec);
  if (o.directory) {
    out += le32(o.length.value_or(static_cast<uint32_t>(o.children.size()))) +
           le32(o.attr);
    if (!root) {
      out += le32(1);
    }
    for (const PackdirObject& child : o.children) {
      put_object(child, false, max_width, out);
    }
    return;
  }
  out += le32(o.length.value_or(static_cast<uint32_t>(o.data.size()))) +
         le32(o.attr) + le32(o.type_word);
  // Explicit `coded` data win over `stored`, and are written with their real length.
  if (o.stored && !o.coded) {
    out += le32(0xFFFFFFFFu) + o.data;
    return;
  }
  const std::string coded = o.coded.value_or(lzd_encode(o.data, max_width));
  out += le32(static_cast<uint32_t>(coded.size())) + coded;
}

}  // namespace

std::string packdir_archive(const PackdirObject& root, int max_width) {
  // The header holds the width less 12, so the default 13 is written as 1.
  std::string out = std::string("PACK", 4) + '\0' + le32(static_cast<uint32_t>(max_width - 12));
  put_object(root, true, max_width, out);
  return out;
}

bool under_ci() {
  const char* ci = std::getenv("CI");
  return ci != nullptr && std::string(ci) == "true";
}

bool have_unzip() {
  // Looks the tool up through the shell without running it.
  return std::system("command -v unzip >/dev/null 2>&1") == 0;
}
