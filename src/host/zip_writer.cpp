/*
 * Writes a Zip to a file handle through a buffer. Each file entry gets a local header with
 * placeholder CRC and sizes, then its data, and finish_file patches the header once the real
 * values are known. Its central record is gathered in memory, and finish puts all of them after
 * the last entry. Small entries are held whole so that the smaller of the stored and deflated
 * forms is kept; larger ones are decided by their first held bytes. A failed write sets failed_,
 * which is never cleared, so later calls fail too.
 */
#include "host/zip_writer.h"

#include <zlib.h>

#include <climits>
#include <cstring>

#include "formats/zip_layout.h"

namespace {

using namespace zip_layout;

constexpr uint16_t method_stored = 0;
constexpr uint16_t method_deflated = 8;

// "Version needed to extract": 1.0 stored, 2.0 deflated or a directory,
// 4.5 Zip64.
constexpr uint16_t needs_stored = 10;
constexpr uint16_t needs_deflate = 20;
constexpr uint16_t needs_zip64 = 45;

// The host goes in the high byte of "version made by", above the version number.
constexpr uint16_t made_by_unix = 3;
constexpr uint16_t made_by_riscos = 13;

// A 32-bit field holding this value tells readers to look in the Zip64 extra field. So the value
// itself already needs Zip64, and the tests use >=.
constexpr uint32_t max32 = 0xFFFFFFFFu;
constexpr uint16_t max16 = 0xFFFF;

// Low byte first, whatever the host's byte order: 0x1234 becomes 34 12. Bits above the sixteenth
// are dropped.
void le16(std::string& s, uint32_t v) {
  s += static_cast<char>(v & 0xFF);
  s += static_cast<char>((v >> 8) & 0xFF);
}
void le32(std::string& s, uint32_t v) {
  le16(s, v & 0xFFFF);
  le16(s, v >> 16);
}
void le64(std::string& s, uint64_t v) {
  le32(s, static_cast<uint32_t>(v));
  le32(s, static_cast<uint32_t>(v >> 32));
}
uint32_t clamp32(uint64_t v) { return v >= max32 ? max32 : static_cast<uint32_t>(v); }

// The extra fields every header of the entry carries: the time, then the
// RISC OS information.
void common_extra(std::string& s, const ZipMember& e) {
  // The field holds a signed 32-bit time; one outside that range is left out, and the MS-DOS
  // fields alone date the entry. The length 5 is the flag byte and four bytes of time.
  if (e.has_time && e.time >= INT32_MIN && e.time <= INT32_MAX) {
    le16(s, timestamp_extra_id);
    le16(s, 5);
    s += '\x01';  // the modification time alone
    le32(s, static_cast<uint32_t>(static_cast<int32_t>(e.time)));
  }
  if (e.riscos) {
    le16(s, riscos_extra_id);
    // Twenty bytes follow: the four of "ARC0" and four words of four.
    le16(s, 20);
    s += "ARC0";
    le32(s, e.load);
    le32(s, e.exec);
    le32(s, e.attr);
    le32(s, 0);
  }
}

// The host attributes: a Unix mode in the high half (what Unix unzip
// gives the file), the MS-DOS directory bit in the low one. Files are
// readable by all and writable by their owner, as extracted files are; a
// RISC OS file's public write bit lets everyone write it.
uint32_t external_attributes(const ZipMember& e, bool directory) {
  if (directory) {
    return (0040755u << 16) | 0x10;
  }
  uint32_t mode = 0644;
  if (e.riscos && (e.attr & 0x20) != 0) {
    mode |= 0022;
  }
  // 0100000 marks a regular file: mode 0644 gives 0x81A40000, and with public write 0666 gives
  // 0x81B60000.
  return (0100000u | mode) << 16;
}

}  // namespace

// `year` counts from 1900. The date packs years since 1980 in seven bits, so it ends at 2107
// (207); dates outside are moved to the nearest end. 15 March 2024 is year 124: 44 << 9, 3 << 5
// and 15 make 0x586F. Seconds are kept in twos: 13:45:31 gives 0x6DAF, which reads back as
// 13:45:30.
void dos_date_time(int year, int month, int day, int hour, int minute,
                   int second, uint16_t& date, uint16_t& time) {
  if (year < 80) {
    // 1 January 1980: month and day count from 1, so a zero date would be no date.
    date = (1 << 5) | 1;
    time = 0;
    return;
  }
  if (year > 207) {
    year = 207;
    month = 12;
    day = 31;
    hour = 23;
    minute = 59;
    second = 58;
  }
  date = static_cast<uint16_t>(((year - 80) << 9) | (month << 5) | day);
  time = static_cast<uint16_t>((hour << 11) | (minute << 5) | (second / 2));
}

// One deflate stream serves all entries: `ready` says that it was set up, and later entries only
// reset it. The reset keeps the first level, which is right because the writer's level does not
// change.
struct ZipWriter::Deflater {
  z_stream z{};
  bool ready = false;
  std::string scratch;

  bool start(int level) {
    if (ready) {
      return deflateReset(&z) == Z_OK;
    }
    // Negative window bits give raw deflate data without zlib's header and checksum, as Zip
    // entries need.
    ready = deflateInit2(&z, level, Z_DEFLATED, -MAX_WBITS, 8,
                         Z_DEFAULT_STRATEGY) == Z_OK;
    return ready;
  }
  ~Deflater() {
    if (ready) {
      (void)deflateEnd(&z);
    }
  }
};

// The level is brought into 0 to 9, so zlib's -1 for its default becomes 0, which stores every
// file.
ZipWriter::ZipWriter(FileHandle f, int level)
    : file_(f),
      level_(level < 0 ? 0 : level > 9 ? 9 : level),
      buffer_(new uint8_t[buffer_size]),
      deflater_(new Deflater) {}

ZipWriter::~ZipWriter() = default;

// pos_ counts buffered bytes too, so the file itself ends at pos_ - used_ while appending. A piece
// that does not fit flushes the buffer first, which keeps the order; one at least as large as the
// buffer then goes straight to the file.
void ZipWriter::put(const void* p, size_t n) {
  if (failed_) {
    return;
  }
  pos_ += n;
  if (used_ + n > buffer_size) {
    if (!flush_buffer()) {
      return;
    }
    if (n >= buffer_size) {
      if (write_fully(file_, p, n) != n) {
        failed_ = true;
      }
      return;
    }
  }
  std::memcpy(buffer_.get() + used_, p, n);
  used_ += n;
}

bool ZipWriter::flush_buffer() {
  if (!failed_ && used_ != 0 && write_fully(file_, buffer_.get(), used_) != used_) {
    failed_ = true;
  }
  used_ = 0;
  return !failed_;
}

// Forces nothing out: it only tells whether a write has failed so far.
bool ZipWriter::flush() { return !failed_; }

// Overwrites bytes already put, without moving pos_. With pos_ 1000 and 400 bytes buffered, the
// buffer starts at 600: a patch at 700 that ends by 1000 is made in memory, one at 590 goes
// through the file.
bool ZipWriter::patch(uint64_t offset, const std::string& bytes) {
  if (failed_) {
    return false;
  }
  // Still in the buffer (a small entry's header): changed there.
  const uint64_t buffered_from = pos_ - used_;
  if (offset >= buffered_from && offset + bytes.size() <= pos_) {
    std::memcpy(buffer_.get() + (offset - buffered_from), bytes.data(),
                bytes.size());
    return true;
  }
  if (!flush_buffer()) {
    return false;
  }
  // The second seek returns to the end, where the next flush must append.
  if (!seek_to(file_, offset) ||
      write_fully(file_, bytes.data(), bytes.size()) != bytes.size() ||
      !seek_to(file_, pos_)) {
    failed_ = true;
  }
  return !failed_;
}

// The local header with the entry's method, CRC and sizes as they stand.
void ZipWriter::write_local_header(const ZipMember& e, bool directory,
                                   bool zip64) {
  std::string s;
  le32(s, local_signature);
  le16(s, zip64 ? needs_zip64 : needs_deflate);
  le16(s, 0);
  le16(s, method_stored);
  le16(s, e.dos_time);
  le16(s, e.dos_date);
  le32(s, 0);
  le32(s, zip64 ? max32 : 0);
  le32(s, zip64 ? max32 : 0);
  std::string extra;
  // The Zip64 field must come first in the extra data: finish_file finds its sizes by a fixed
  // distance from the name.
  if (zip64) {
    le16(extra, zip64_extra_id);
    le16(extra, 16);
    le64(extra, 0);
    le64(extra, 0);
  }
  common_extra(extra, e);
  le16(s, static_cast<uint32_t>(e.name.size() + (directory ? 1 : 0)));
  le16(s, static_cast<uint32_t>(extra.size()));
  s += e.name;
  if (directory) {
    s += '/';
  }
  s += extra;
  put(s.data(), s.size());
}

void ZipWriter::add_central(const ZipMember& e, bool directory, uint16_t method,
                            uint32_t crc, uint64_t compressed, uint64_t size,
                            uint64_t offset) {
  std::string zip64;
  // Only values whose 32-bit field is saturated go in, in the fixed order size, compressed size,
  // offset. A small file at 5 GiB gets eight bytes, its offset alone.
  if (size >= max32) {
    le64(zip64, size);
  }
  if (compressed >= max32) {
    le64(zip64, compressed);
  }
  if (offset >= max32) {
    le64(zip64, offset);
  }
  std::string extra;
  if (!zip64.empty()) {
    le16(extra, zip64_extra_id);
    le16(extra, static_cast<uint32_t>(zip64.size()));
    extra += zip64;
  }
  common_extra(extra, e);
  const uint16_t needs = !zip64.empty()            ? needs_zip64
                         : method == method_stored ? needs_stored
                                                   : needs_deflate;
  std::string& s = central_;
  le32(s, central_signature);
  le16(s, ((e.riscos ? made_by_riscos : made_by_unix) << 8) | needs);
  le16(s, needs);
  le16(s, 0);
  le16(s, method);
  le16(s, e.dos_time);
  le16(s, e.dos_date);
  le32(s, crc);
  le32(s, clamp32(compressed));
  le32(s, clamp32(size));
  le16(s, static_cast<uint32_t>(e.name.size() + (directory ? 1 : 0)));
  le16(s, static_cast<uint32_t>(extra.size()));
  le16(s, 0);  // comment
  le16(s, 0);  // disk
  le16(s, 0);  // internal attributes
  le32(s, external_attributes(e, directory));
  le32(s, clamp32(offset));
  s += e.name;
  if (directory) {
    s += '/';
  }
  s += extra;
  ++count_;
}

// Refused while a file is open, since the header would land in the middle of that file's data.
bool ZipWriter::add_directory(const ZipMember& e) {
  if (failed_ || finished_ || in_file_) {
    return false;
  }
  const uint64_t offset = pos_;
  write_local_header(e, true, false);
  if (!failed_) {
    add_central(e, true, method_stored, 0, 0, 0, offset);
  }
  return !failed_;
}

bool ZipWriter::begin_file(const ZipMember& e) {
  if (failed_ || finished_ || in_file_) {
    return false;
  }
  entry_ = e;
  in_file_ = true;
  // Room for 64-bit sizes must be set aside now, as the header cannot grow once data follows it.
  // The hint decides; finish_file drops an entry that outgrows a header without that room.
  local_zip64_ = e.size_hint >= max32;
  header_offset_ = pos_;
  write_local_header(e, false, local_zip64_);
  data_offset_ = pos_;
  crc_ = 0;
  size_ = 0;
  held_.clear();
  streaming_ = false;
  storing_ = level_ == 0;
  return !failed_;
}

// Deflates the bytes held so far in one piece; when they shrink, the rest
// of the entry streams through the same deflate stream, otherwise the
// entry is stored.
void ZipWriter::stream_held() {
  Deflater& d = *deflater_;
  if (!d.start(level_)) {
    storing_ = true;
    (void)write_held_stored();
    return;
  }
  // The spare 16 bytes leave room for the marker that the sync flush adds.
  d.scratch.resize(deflateBound(&d.z, static_cast<uLong>(held_.size())) + 16);
  d.z.next_in = reinterpret_cast<Bytef*>(held_.data());
  d.z.avail_in = static_cast<uInt>(held_.size());
  d.z.next_out = reinterpret_cast<Bytef*>(d.scratch.data());
  d.z.avail_out = static_cast<uInt>(d.scratch.size());
  // The sync flush brings out everything for the held input; without it zlib could keep bytes back
  // and the size compared below would be too small.
  const int r = deflate(&d.z, Z_SYNC_FLUSH);
  const size_t out = d.scratch.size() - d.z.avail_out;
  // Nothing deflated has been put yet, so either form can still be chosen; equal sizes are stored.
  // On success scratch keeps its size and becomes the output area for write and finish_file.
  if (r == Z_OK && d.z.avail_in == 0 && out < held_.size()) {
    streaming_ = true;
    put(d.scratch.data(), out);
    held_.clear();
  } else {
    storing_ = true;
    (void)write_held_stored();
  }
}

bool ZipWriter::write_held_stored() {
  put(held_.data(), held_.size());
  held_.clear();
  return !failed_;
}

void ZipWriter::write(const uint8_t* p, size_t n) {
  if (failed_ || !in_file_) {
    return;
  }
  size_ += n;
  for (size_t done = 0; done < n;) {
    // zlib counts input in a 32-bit uInt, so larger blocks go in pieces of at most 1 GiB.
    const size_t piece = n - done < (1u << 30) ? n - done : (1u << 30);
    crc_ = static_cast<uint32_t>(crc32(crc_, p + done, static_cast<uInt>(piece)));
    done += piece;
  }
  if (storing_) {
    put(p, n);
    return;
  }
  if (!streaming_) {
    held_.append(reinterpret_cast<const char*>(p), n);
    if (held_.size() > hold_limit) {
      stream_held();
    }
    return;
  }
  Deflater& d = *deflater_;
  char* out = d.scratch.data();
  const size_t room = d.scratch.size();
  for (size_t done = 0; done < n && !failed_;) {
    const size_t piece = n - done < (1u << 30) ? n - done : (1u << 30);
    d.z.next_in = const_cast<Bytef*>(p + done);
    d.z.avail_in = static_cast<uInt>(piece);
    // A full output area may mean that more is waiting, so deflate runs again until some room is
    // left. A last call with nothing to do returns an error that does no harm, hence the ignored
    // result.
    do {
      d.z.next_out = reinterpret_cast<Bytef*>(out);
      d.z.avail_out = static_cast<uInt>(room);
      (void)deflate(&d.z, Z_NO_FLUSH);
      put(out, room - d.z.avail_out);
    } while (d.z.avail_out == 0 && !failed_);
    done += piece;
  }
}

bool ZipWriter::finish_file() {
  if (failed_ || !in_file_) {
    return false;
  }
  uint16_t method = method_stored;
  Deflater& d = *deflater_;
  if (streaming_) {
    method = method_deflated;
    char* out = d.scratch.data();
    const size_t room = d.scratch.size();
    d.z.next_in = nullptr;
    d.z.avail_in = 0;
    int r;
    // Z_OK here means that the output area filled up before the end; only Z_STREAM_END completes
    // the entry.
    do {
      d.z.next_out = reinterpret_cast<Bytef*>(out);
      d.z.avail_out = static_cast<uInt>(room);
      r = deflate(&d.z, Z_FINISH);
      put(out, room - d.z.avail_out);
    } while (r == Z_OK && !failed_);
    if (r != Z_STREAM_END) {
      failed_ = true;
    }
  } else if (!storing_) {
    // Every byte is held: deflate them whole and keep the smaller form.
    bool deflated = false;
    // An empty entry is stored in no bytes, as even an empty deflate stream takes some.
    if (!held_.empty() && d.start(level_)) {
      d.scratch.resize(deflateBound(&d.z, static_cast<uLong>(held_.size())) + 16);
      d.z.next_in = reinterpret_cast<Bytef*>(held_.data());
      d.z.avail_in = static_cast<uInt>(held_.size());
      d.z.next_out = reinterpret_cast<Bytef*>(d.scratch.data());
      d.z.avail_out = static_cast<uInt>(d.scratch.size());
      // SIZE_MAX makes a failed deflate lose the comparison, so the held bytes are stored.
      const size_t out_size = deflate(&d.z, Z_FINISH) == Z_STREAM_END
                                  ? d.scratch.size() - d.z.avail_out
                                  : SIZE_MAX;
      if (out_size < held_.size()) {
        put(d.scratch.data(), out_size);
        held_.clear();
        deflated = true;
        method = method_deflated;
      }
    }
    if (!deflated) {
      (void)write_held_stored();
    }
  }
  in_file_ = false;
  streaming_ = false;
  storing_ = false;
  if (failed_) {
    return false;
  }
  const uint64_t compressed = pos_ - data_offset_;
  if (!local_zip64_ && (size_ >= max32 || compressed >= max32)) {
    // drop_file acts only on an open entry, so it is opened again for the call. If the cut
    // succeeds, only this entry is lost and the writer can go on.
    in_file_ = true;
    (void)drop_file();
    return false;
  }
  // The local header again, now with its method, CRC and sizes.
  std::string h;
  le16(h, local_zip64_ ? needs_zip64 : method == method_stored ? needs_stored
                                                               : needs_deflate);
  le16(h, 0);
  le16(h, method);
  le16(h, entry_.dos_time);
  le16(h, entry_.dos_date);
  le32(h, crc_);
  le32(h, local_zip64_ ? max32 : static_cast<uint32_t>(compressed));
  le32(h, local_zip64_ ? max32 : static_cast<uint32_t>(size_));
  // The 22 bytes from "version needed" to the sizes, after the four of the signature; the name and
  // extra lengths behind them stay.
  if (!patch(header_offset_ + 4, h)) {
    return false;
  }
  if (local_zip64_) {
    std::string sizes;
    le64(sizes, size_);
    le64(sizes, compressed);
    // The 4 skips the extra field's id and length. With a five-byte name the sizes start 30 + 5 +
    // 4 = 39 bytes into the header.
    if (!patch(header_offset_ + local_header_size + entry_.name.size() + 4, sizes)) {
      return false;
    }
  }
  add_central(entry_, false, method, crc_, compressed, size_, header_offset_);
  return true;
}

// Cuts the file back to where the entry's header began. The flush comes first because the buffer
// may still hold earlier entries, and the file must reach header_offset_ before it is cut. No
// central record exists yet, so nothing else needs undoing.
bool ZipWriter::drop_file() {
  if (!in_file_) {
    return !failed_;
  }
  in_file_ = false;
  streaming_ = false;
  storing_ = false;
  held_.clear();
  (void)flush_buffer();
  pos_ = header_offset_;
  if (!failed_ && (!truncate_file(file_, pos_) || !seek_to(file_, pos_))) {
    failed_ = true;
  }
  return !failed_;
}

// Works once, with no file open; a second call returns false.
bool ZipWriter::finish() {
  if (failed_ || finished_ || in_file_) {
    return false;
  }
  finished_ = true;
  const uint64_t cd_offset = pos_;
  put(central_.data(), central_.size());
  const uint64_t cd_size = central_.size();
  // The swap frees the memory, where clear could keep it.
  std::string().swap(central_);
  // A count of 65535 already needs Zip64, since the 16-bit field uses that value as its marker.
  const bool zip64 = count_ >= max16 || cd_size >= max32 || cd_offset >= max32;
  std::string s;
  if (zip64) {
    const uint64_t record_offset = pos_;
    le32(s, zip64_end_signature);
    // The bytes of the record after this length field: two of 2, two of 4 and four of 8.
    le64(s, 44);
    le16(s, (made_by_unix << 8) | needs_zip64);
    le16(s, needs_zip64);
    le32(s, 0);
    le32(s, 0);
    le64(s, count_);
    le64(s, count_);
    le64(s, cd_size);
    le64(s, cd_offset);
    le32(s, zip64_locator_signature);
    le32(s, 0);
    // The locator leads back to the record above, whose offset was taken before it was put.
    le64(s, record_offset);
    le32(s, 1);
  }
  const uint32_t count16 = count_ >= max16 ? max16 : static_cast<uint32_t>(count_);
  le32(s, end_signature);
  le16(s, 0);
  le16(s, 0);
  le16(s, count16);
  le16(s, count16);
  le32(s, clamp32(cd_size));
  le32(s, clamp32(cd_offset));
  le16(s, 0);
  put(s.data(), s.size());
  return flush_buffer();
}
