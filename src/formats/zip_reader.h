// Reader of Zip archives: the end record (Zip64's included), then the
// central directory a record at a time, each checked against its entry's
// local header, presenting every entry as an EntryHeader.
//
// The central directory is the authority for names, sizes, CRCs and
// offsets; the local header says where the data begin. zip_open finds the
// end record in the last 64 KiB of the file and refuses a directory that
// does not fit in the file, or that claims more records than its size can
// hold (so a claim of millions of entries costs nothing). zip_next reads
// the next record, its RISC OS extra field (ID 0x4341: "ARC0", load, exec,
// attributes, of which the low 8 bits count) and its local header, and
// leaves the stream at the entry's data. A local header that is missing
// or disagrees with the record (name, method, encryption, or CRC and sizes
// when the header gives them) marks the entry damaged; the walk goes on
// with the next record. So does an entry whose local header or data
// overlap another entry's: one stretch of data expanded again and again
// for many records would cost far more than the file. A Zip without its
// end record (a download cut short) can still be walked by its local
// headers. Names are in RISC OS's Latin-1 alphabet, or UTF-8 when flag
// bit 11 says so (utf8_name), '/' between their parts; a control byte or
// '\' in a name becomes '_'. Memory stays flat: one record's name and
// extra field at a time, and the stretches the entries take (merged where
// entries follow each other, as they do in any archive a Zip tool
// writes). The caller owns the record.
#pragma once
#include <cstdint>
#include <map>
#include <string>

#include "formats/byte_stream.h"
#include "formats/entry.h"

struct ZipWalk {
  bool opened = false;  // zip_open has been called
  uint64_t file_size = 0;
  uint64_t directory_start = 0;
  uint64_t next_record = 0;    // offset of the next central directory record
  uint64_t directory_end = 0;  // one past the last
  uint64_t records_left = 0;
  std::string scratch;  // the extra field and local name being read
  // The stretches of the file that entries so far have taken (local
  // header to the end of the data), start to end, merged where they meet.
  std::map<uint64_t, uint64_t> taken;
  // No end record: the entries are read from their local headers, from
  // next_record on (zip_walk_local_headers).
  bool from_local_headers = false;
};

enum class ZipOpen : int {
  ok,
  no_end_record,      // no end record in the last 64 KiB (or the file is cut)
  directory_refused,  // the directory cannot be what the end record says
  read_error,
};

ZipOpen zip_open(ByteStream& archive, ZipWalk& z);

enum class ZipNext : int {
  entry,       // `h` holds it, the stream is at its data
  end,         // every record read
  bad_record,  // no central directory record (or local header) where one
               // should be
  cut_short,   // the file ends inside a local header
  read_error,
};

// After no_end_record: the walk goes on from the first local header, each
// entry as its local header gives it (sizes, CRC, RISC OS extra field),
// up to the central directory or the first bytes that are no local header.
// An entry whose sizes only follow its data (flag bit 3) cannot be found
// so: it ends the walk as a bad record.
void zip_walk_local_headers(ZipWalk& z);

ZipNext zip_next(ByteStream& archive, ZipWalk& z, EntryHeader& h);
