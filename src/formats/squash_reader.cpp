/*
 * Fills one EntryHeader from the 23 header bytes of a Squash file. All reads run before the single
 * status check, so on a short file or an error the later fields keep their defaults, while
 * origlen, load and exec may hold meaningless values.
 */
#include "formats/squash_reader.h"

#include "formats/ascii.h"
#include "formats/riscos_alphabet.h"

namespace {

constexpr uint64_t headers_size = 20 + 3;

std::string expanded_name(const std::string& archive_name) {
  const size_t n = archive_name.size();
  // The length test comes first so that n - 4 cannot wrap, and a name that is just ",fca" is not
  // cut to nothing.
  if (n > 4 && archive_name[n - 4] == ',' &&
      ascii_lower(archive_name[n - 3]) == 'f' &&
      ascii_lower(archive_name[n - 2]) == 'c' &&
      ascii_lower(archive_name[n - 1]) == 'a') {
    return archive_name.substr(0, n - 4);
  }
  return archive_name + ".unsquashed";
}

}  // namespace

SquashRead read_squash_header(ByteStream& s, const std::string& archive_name,
                              EntryHeader& h) {
  h = EntryHeader{};
  h.kind = ArchiveKind::squash;
  const uint64_t size = stream_file_size(s);
  for (int i = 0; i < 4; ++i) {
    (void)read_byte(s);  // "SQSH"
  }
  h.origlen = read_le32(s);
  h.load = read_le32(s);
  h.exec = read_le32(s);
  (void)read_le32(s);
  const uint8_t magic0 = read_byte(s);
  const uint8_t magic1 = read_byte(s);
  const uint8_t flags = read_byte(s);
  switch (stream_status(s)) {
  case StreamStatus::error:
    return SquashRead::read_error;
  case StreamStatus::eof:
    return SquashRead::cut_short;
  case StreamStatus::ready:
    break;
  }
  h.comptype = riscos_info_flag;
  h.attr = 3;
  h.dated_by_load_exec = true;
  // A 1000-byte file gives 977; a size of 23 or less gives 0 instead of wrapping.
  h.complen = size > headers_size ? size - headers_size : 0;
  const int width = flags & 0x1F;
  const bool readable = magic0 == 0x1F && magic1 == 0x9D && (flags & 0x80) != 0 &&
                        width >= 9 && width <= 16;
  // Flags 0x90 after the magic give width 16 and method 127; 0x10 gives 256 + 16 = 272, which
  // cannot collide with 127.
  h.method = readable ? squash_method : static_cast<uint16_t>(256 + flags);
  h.lzw_width = static_cast<uint8_t>(width);
  h.long_name = riscos_from_utf8(expanded_name(archive_name));
  return SquashRead::whole;
}
