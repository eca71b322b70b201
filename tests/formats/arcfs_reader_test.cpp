// The ArcFS catalogue reader: loading, the entries it hands out, and where
// it leaves the stream.
#include "formats/arcfs_reader.h"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <ctime>
#include <string>
#include <vector>

#include "formats/byte_stream.h"
#include "core/actions.h"
#include "run/text_reporter.h"
#include "support/archive_builder.h"
#include "support/cli_runner.h"
#include "support/encoders.h"
#include "support/time_zone.h"
#include "support/linux_only.h"

namespace {

// Walks ArcFS catalogues built by the archive builder and compares each header handed out, printed
// as one line of text, with the expected line. The fixture holds the shared state: open() puts an
// archive in the stream, clears the catalogue and skips eight bytes, and next_header() loads the
// catalogue on its first call and asks for one entry on every call. open() therefore has to come
// before the first next() or next_header(); the pipe test does that setup by hand. The table tests
// look at header text and standard output, the later ones also at the stream position and the code
// width.
ArcfsEntry deleted(ArcfsEntry e) {
  e.object_type = 1;
  return e;
}

// The text leaves out lzw_width, so a test that cares about the code width has to compare that
// field itself.
std::string describe(const EntryHeader& h) {
  char text[200];
  std::snprintf(text, sizeof text,
                "%02x '%s' complen=%u origlen=%u crc=%04x load=%08x exec=%08x "
                "attr=%x dated=%d",
                h.comptype, h.name, static_cast<unsigned>(h.complen),
                static_cast<unsigned>(h.origlen), h.crc, h.load,
                h.exec, h.attr, h.dated_by_load_exec ? 1 : 0);
  return text;
}

// An end of directory and the end of the whole catalogue both come out as this text, so a test
// cannot stop at the first one if its catalogue holds an end-of-directory entry.
const char* const end_text =
    "00 '' complen=0 origlen=0 crc=0000 load=00000000 exec=00000000 attr=0 "
    "dated=0";

// Each test starts with a fresh catalogue, in UTC.
class ArcfsReaderTest : public InTimeZone {
 protected:
  // The stream stands just after the magic, as the walk leaves it.
  void open(const std::string& archive) {
    // The table tests call open() many times on one fixture. Without this reset and the one of
    // loaded_, the second archive would be walked with the entries of the first.
    catalogue_ = ArcfsCatalogue{};
    loaded_ = false;
    open_memory_stream(stream_, archive);
    for (int i = 0; i < 8; ++i) {
      (void)read_byte(stream_);
    }
  }
  // The next entry as the walk hands it out: the catalogue is loaded on
  // the first call, and what the reader refuses is said on standard output
  // as the command line says it.
  EntryHeader next_header() {
    TextReporter text("arxtra", Mode::test, false, false);
    if (!loaded_) {
      // Set before the load and whatever its outcome, so a refused catalogue is not loaded again
      // and its message appears once, however often the walk goes on asking.
      loaded_ = true;
      const CatalogueResult r = load_catalogue(stream_, catalogue_);
      if (r.status != CatalogueLoad::ok) {
        text.arcfs_refused(r);
      }
    }
    EntryHeader h;
    // Only a failed seek is told apart here. Every other outcome reaches the test through h, where
    // a comptype of 0 means an end.
    if (next_catalogue_entry(stream_, catalogue_, h) ==
        CatalogueNext::cannot_seek) {
      text.arcfs_cannot_seek();
    }
    return h;
  }
  std::string next() { return describe(next_header()); }

  ByteStream stream_;
  ArcfsCatalogue catalogue_;
  bool loaded_ = false;
};

// ---------------------------------------------------------------------------
// Loading the catalogue

struct CatalogueCase {
  const char* name;
  std::vector<ArcfsEntry> entries;
  // An empty layout keeps the builder's defaults; a case names just the header field it wants to
  // distort.
  ArcfsLayout layout;
  std::vector<std::string> want;  // headers before the end
  std::string want_out;           // standard output of the whole walk
};

// Each field gets a value of its own, so two fields swapped by the reader would show in the text.
// Only the load address is expected to change.
ArcfsEntry directory_fields() {
  ArcfsEntry e = arcfs_directory("Docs");
  e.load = 0xFFFDDC49;
  e.exec = arcfs_exec_2000;
  e.attr = 0x13;
  e.crc = 0x1234;
  e.origlen = 7;
  e.complen = 9;
  e.maxbits = 5;
  return e;
}

// Every field an end header must not pass on is filled in, and bit 31 of the info word is set as
// for a directory. The object type has to win over that bit.
ArcfsEntry end_with_directory_bit() {
  ArcfsEntry e = arcfs_end_of_directory();
  e.name = "Stale";
  e.load = arcfs_load_2000;
  e.exec = arcfs_exec_2000;
  e.origlen = 4;
  e.complen = 4;
  e.info = 0x80000010;
  return e;
}

ArcfsEntry typed(uint8_t object_type, ArcfsEntry e) {
  e.object_type = object_type;
  return e;
}

// The load and exec words carry a RISC OS time stamp: the low byte of load, 49, goes above exec to
// give 0x497947C800 hundredths of a second since 1900, which is midnight on 1 January 2000. The
// CRC is that of the data, so it differs between the three texts.
const char* const one_text =
    "82 'One' complen=5 origlen=5 crc=34d2 load=ffffff49 exec=7947c800 attr=3 "
    "dated=1";
const char* const two_text =
    "82 'Two' complen=6 origlen=6 crc=33ef load=ffffff49 exec=7947c800 attr=3 "
    "dated=1";
const char* const three_text =
    "82 'Three' complen=3 origlen=3 crc=9738 load=ffffff49 exec=7947c800 "
    "attr=3 dated=1";

// An entry takes 36 bytes and only whole ones count: 35 gives none, and 107 is 2 * 36 + 35, so it
// gives two where 108 would give three. A version is printed as hundredths, 260 as 2.60, and is
// unsigned, so 0xFFFFFFFF is refused as too new and not taken for -1. The format is printed
// signed, hence -1 for the same bits. A refused archive yields end headers only.
const CatalogueCase catalogue_cases[] = {
    // Catalogue length.
    {"three entries", {arcfs_file("One", "hello"), arcfs_file("Two", "world!"),
                       arcfs_file("Three", "abc")}, {},
     {one_text, two_text, three_text}, ""},
    {"length 0", {arcfs_file("One", "hello")}, {.catalogue_length = 0}, {}, ""},
    {"length 35", {arcfs_file("One", "hello")}, {.catalogue_length = 35}, {}, ""},
    {"length 100 reads two, ignores 28 bytes",
     {arcfs_file("One", "hello"), arcfs_file("Two", "world!"), arcfs_file("Three", "abc")},
     {.catalogue_length = 100}, {one_text, two_text}, ""},
    {"length 107 reads two",
     {arcfs_file("One", "hello"), arcfs_file("Two", "world!"), arcfs_file("Three", "abc")},
     {.catalogue_length = 107}, {one_text, two_text}, ""},

    // Deleted entries leave no trace.
    {"all deleted", {deleted(arcfs_file("One", "hello")), deleted(arcfs_file("Two", "x"))},
     {}, {}, ""},
    {"deleted between",
     {arcfs_file("One", "hello"), deleted(arcfs_file("Gone", "zz")), arcfs_file("Three", "abc")},
     {}, {one_text, three_text}, ""},
    {"deleted directory", {deleted(arcfs_directory("Gone")),
                           arcfs_file("One", "hello")}, {}, {one_text}, ""},

    // Version and format.
    {"version 0", {arcfs_file("One", "hello")}, {.version = 0}, {one_text}, ""},
    {"version 40", {arcfs_file("One", "hello")}, {.version = 40}, {one_text}, ""},
    {"version 41", {arcfs_file("One", "hello")}, {.version = 41}, {},
     "Archive created by a newer version of ArcFS (0.41)\n"},
    {"version 260", {arcfs_file("One", "hello")}, {.version = 260}, {},
     "Archive created by a newer version of ArcFS (2.60)\n"},
    {"version 0xFFFFFFFF is above 40", {arcfs_file("One", "hello")},
     {.version = 0xFFFFFFFF}, {},
     "Archive created by a newer version of ArcFS (42949672.95)\n"},
    {"format 1", {arcfs_file("One", "hello")}, {.format = 1}, {},
     "Archive format 1 not understood\n"},
    {"format 0xFFFFFFFF", {arcfs_file("One", "hello")}, {.format = 0xFFFFFFFF}, {},
     "Archive format -1 not understood\n"},

    // Kinds of entry.
    {"directory keeps its fields, load becomes fffddcff",
     {directory_fields()}, {},
     {"02 'Docs' complen=9 origlen=7 crc=1234 load=fffddcff exec=7947c800 "
      "attr=13 dated=1"}, ""},
    {"directory bit on any object type",
     {typed(0xFF, [] {
        ArcfsEntry e = arcfs_file("Dir", "");
        // The data and object type are those of a file, so the directory flag alone must produce
        // type 02. Load goes from ffffff49 to fffddcff, which shows that the whole word is
        // replaced and not just its low byte.
        e.directory = true;
        return e;
      }())}, {},
     {"02 'Dir' complen=0 origlen=0 crc=0000 load=fffddcff exec=7947c800 "
      "attr=3 dated=1"}, ""},
    {"end of directory is all zero, bit 31 or not",
     {arcfs_file("One", "hello"), end_with_directory_bit(), arcfs_file("Two", "world!")},
     {}, {one_text, end_text, two_text}, ""},
    {"object types kept as read",
     {typed(0x02, arcfs_file("Plain", "abc")), typed(0x83, arcfs_file("Pack", "abc")),
      typed(0xFF, arcfs_file("Comp", "abc")), typed(0x05, arcfs_file("Odd", "abc"))}, {},
     {"02 'Plain' complen=3 origlen=3 crc=9738 load=ffffff49 exec=7947c800 "
      "attr=3 dated=1",
      "83 'Pack' complen=3 origlen=3 crc=9738 load=ffffff49 exec=7947c800 "
      "attr=3 dated=1",
      "ff 'Comp' complen=3 origlen=3 crc=9738 load=ffffff49 exec=7947c800 "
      "attr=3 dated=1",
      "05 'Odd' complen=3 origlen=3 crc=9738 load=ffffff49 exec=7947c800 "
      "attr=3 dated=1"}, ""},

    // Names: backslash to underscore, '/' to '.', control bytes and 127
    // end the name, Latin-1 bytes are kept, eleven bytes at most, case kept
    // even with -C.
    {"names",
     {arcfs_file("a\\b", ""), arcfs_file("c\x7f" "d", ""), arcfs_file("ReadMe/txt", ""),
      arcfs_file("UPPER case", ""), arcfs_file("ElevenChars", ""), arcfs_file("x\xA0y", ""),
      arcfs_file(" sp\x01z", "")}, {},
     {"82 'a_b' complen=0 origlen=0 crc=0000 load=ffffff49 exec=7947c800 "
      "attr=3 dated=1",
      "82 'c' complen=0 origlen=0 crc=0000 load=ffffff49 exec=7947c800 "
      "attr=3 dated=1",
      "82 'ReadMe.txt' complen=0 origlen=0 crc=0000 load=ffffff49 "
      "exec=7947c800 attr=3 dated=1",
      "82 'UPPER case' complen=0 origlen=0 crc=0000 load=ffffff49 "
      "exec=7947c800 attr=3 dated=1",
      "82 'ElevenChars' complen=0 origlen=0 crc=0000 load=ffffff49 "
      "exec=7947c800 attr=3 dated=1",
      "82 'x\xA0y' complen=0 origlen=0 crc=0000 load=ffffff49 exec=7947c800 "
      "attr=3 dated=1",
      "82 ' sp' complen=0 origlen=0 crc=0000 load=ffffff49 exec=7947c800 "
      "attr=3 dated=1"}, ""},

    // The attribute word: attributes, code width, CRC.
    {"attribute word split", {[] {
       ArcfsEntry e = arcfs_file("Attr", "abc");
       e.attr = 3;
       // The width does not appear in the expected text; it is set so that bits of it leaking into
       // the attributes or the CRC would change attr=3 or crc=beef.
       e.maxbits = 12;
       e.crc = 0xBEEF;
       return e;
     }()}, {},
     {"82 'Attr' complen=3 origlen=3 crc=beef load=ffffff49 exec=7947c800 "
      "attr=3 dated=1"}, ""},
    {"lengths as read", {[] {
       ArcfsEntry e = arcfs_file("Lens", "abc");
       e.origlen = 0x12345678;
       // Above 2^31, so a length held as a signed number would not print as 2596069104. Neither
       // length matches the three bytes of data, and the reader is expected to pass both on
       // unchecked.
       e.complen = 0x9ABCDEF0;
       e.attr = 0xFF;
       return e;
     }()}, {},
     {"82 'Lens' complen=2596069104 origlen=305419896 crc=9738 load=ffffff49 "
      "exec=7947c800 attr=ff dated=1"}, ""},
};

TEST_F(ArcfsReaderTest, LoadsTheCatalogue) {
  for (const CatalogueCase& c : catalogue_cases) {
    SCOPED_TRACE(c.name);
    open(build_arcfs(c.entries, c.layout));
    // Capture has to start before the first next(), because that call loads the catalogue and
    // prints any refusal.
    testing::internal::CaptureStdout();
    std::vector<std::string> got;
    // Three calls more than there are headers: past the end, each further call must give another
    // end header. A fixed count is used because one case has an end of directory in the middle of
    // its walk.
    for (size_t i = 0; i < c.want.size() + 3; ++i) {
      got.push_back(next());
    }
    // This also ends the capture, which must happen before the next case starts a new one.
    EXPECT_EQ(testing::internal::GetCapturedStdout(), c.want_out);
    std::vector<std::string> want = c.want;
    want.resize(c.want.size() + 3, end_text);
    EXPECT_EQ(got, want);
  }
}

TEST_F(ArcfsReaderTest, ReadsAtMost32768EntriesDeletedOnesCounted) {
  std::vector<ArcfsEntry> entries;
  for (int i = 0; i < 32770; ++i) {
    ArcfsEntry e = arcfs_file(std::string("n").append(std::to_string(i)), "");
    // Entry n0 is deleted but still uses up one of the 32,768 places. The reader takes n0 to
    // n32767 and hands out 32,767 of them; were deleted entries not counted, n32768 would come out
    // as well.
    entries.push_back(i == 0 ? deleted(e) : e);
  }
  open(build_arcfs(entries));
  std::string last;
  int count = 0;
  for (;;) {
    const EntryHeader h = next_header();
    // No end-of-directory entry is in this catalogue, so a comptype of 0 can only be its end.
    if (h.comptype == 0) {
      break;
    }
    ++count;
    last = h.name;
  }
  EXPECT_EQ(count, 32767);
  EXPECT_EQ(last, "n32767");
}

// A catalogue that the end of the file cuts short ends with the last entry
// read in full. (Read on, the missing bytes would come as 0xFF and make a
// nameless directory of every entry announced after it, up to 32,768.)
TEST_F(ArcfsReaderTest, CatalogueCutShortByTheEndOfTheFile) {
  const char* const one_empty =
      "82 'One' complen=0 origlen=0 crc=0000 load=ffffff49 exec=7947c800 "
      "attr=3 dated=1";
  const char* const two_empty =
      "82 'Two' complen=0 origlen=0 crc=0000 load=ffffff49 exec=7947c800 "
      "attr=3 dated=1";
  // The entries have no data, so the file stops right where the second entry does. The announced
  // length would make about 119 million entries of 36 bytes.
  const std::string two = build_arcfs({arcfs_file("One", ""), arcfs_file("Two", "")},
                                      {.catalogue_length = 0xFFFFFFFF});
  // The cuts below are offsets from the 96-byte header, so a builder with another layout must stop
  // the test here.
  ASSERT_EQ(two.size(), 96u + 72u);
  struct Cut {
    const char* name;
    std::string archive;
    std::vector<std::string> want;
  };
  const Cut cuts[] = {
      {"millions announced, two held", two, {one_empty, two_empty}},
      {"last byte of the second entry missing", two.substr(0, 96 + 71),
       {one_empty}},
      {"file ends inside the first name", two.substr(0, 96 + 5), {}},
      {"file ends in the ignored header words", two.substr(0, 40), {}},
  };
  for (const Cut& c : cuts) {
    SCOPED_TRACE(c.name);
    open(c.archive);
    testing::internal::CaptureStdout();
    std::vector<std::string> got;
    for (size_t i = 0; i < c.want.size() + 2; ++i) {
      got.push_back(next());
    }
    // Running out of file while loading is not a refusal, so nothing is printed for it.
    EXPECT_EQ(testing::internal::GetCapturedStdout(), "");
    std::vector<std::string> want = c.want;
    want.resize(c.want.size() + 2, end_text);
    EXPECT_EQ(got, want);
  }
}

// ---------------------------------------------------------------------------
// Handing out entries

TEST_F(ArcfsReaderTest, PositionsTheStreamAndSetsTheCodeWidth) {
  ArcfsEntry one = arcfs_file("One", "hello");
  ArcfsEntry dir = arcfs_directory("Dir");
  // The widths 9, 12 and 7 differ from each other and from the default, so a width left over from
  // the previous entry would be noticed.
  dir.maxbits = 9;
  ArcfsEntry two = arcfs_file("Two", "xyz");
  two.maxbits = 12;
  ArcfsEntry end = arcfs_end_of_directory();
  end.maxbits = 7;
  // Catalogue of four entries: data from 96 + 144 = 240.
  open(build_arcfs({one, dir, two, end}));
  // Opening reads no more than the magic; the catalogue is loaded by the first request for an
  // entry.
  EXPECT_EQ(stream_position(stream_), 8u);

  EntryHeader h = next_header();
  EXPECT_EQ(std::string(h.name), "One");
  EXPECT_EQ(stream_position(stream_), 240u);
  EXPECT_EQ(h.lzw_width, 8) << "a width of 0 is kept as 8, which decodes alike";
  EXPECT_EQ(read_byte(stream_), 'h');
  // Two of the five bytes are read on purpose. The stream then stands at 242, which is neither the
  // start of One at 240 nor that of Two at 245, so a seek made for the directory would show.
  EXPECT_EQ(read_byte(stream_), 'e');

  h = next_header();
  EXPECT_EQ(std::string(h.name), "Dir");
  EXPECT_EQ(stream_position(stream_), 242u) << "a directory is not positioned";
  EXPECT_EQ(h.lzw_width, 9);

  h = next_header();
  EXPECT_EQ(std::string(h.name), "Two");
  EXPECT_EQ(stream_position(stream_), 245u);
  EXPECT_EQ(h.lzw_width, 12);
  // Moves the stream on to 246, so the position of 0 after the end of directory must come from a
  // seek.
  EXPECT_EQ(read_byte(stream_), 'x');

  h = next_header();
  EXPECT_EQ(describe(h), end_text);
  EXPECT_EQ(stream_position(stream_), 0u) << "end of directory goes to 0";
  EXPECT_EQ(h.lzw_width, 0) << "an end header carries nothing";

  EXPECT_EQ(next(), end_text);
  EXPECT_EQ(stream_position(stream_), 0u);
}

TEST_F(ArcfsReaderTest, DataPositionIsModulo2To32) {
  // Data start 0xFFFFFF00 and offset 0x184 add up to 132 modulo 2^32: the
  // data right after a one-entry catalogue.
  const std::string archive =
      build_arcfs({arcfs_file("One", "hello")}, {.data_start = 0xFFFFFF00});
  // The info word is the last of the 36-byte entry, at offset 32, low byte first. The length is
  // given because the literal holds zero bytes. 0xFFFFFF00 + 0x184 is 0x100000084, and dropping
  // bit 32 leaves 0x84, which is 132 = 96 + 36.
  ASSERT_EQ(archive.substr(96 + 32, 4), std::string("\x84\x01\0\0", 4));
  open(archive);
  EXPECT_EQ(std::string(next_header().name), "One");
  EXPECT_EQ(stream_position(stream_), 132u);
  EXPECT_EQ(read_byte(stream_), 'h');
}

// On a stream that cannot seek backwards, positioning fails: the message,
// an end header, and the cursor stays, so each later call tries again.
TEST_F(ArcfsReaderTest, CannotSeekKeepsTheCursor) {
  SKIP_UNLESS_LINUX("/proc/self/fd");
  ArcfsEntry far = arcfs_file("Far", "abc");
  far.info = 0x00100000;  // 240 + 1 MiB: far past the bytes buffered
  const std::string archive =
      build_arcfs({arcfs_directory("Dir"), far, arcfs_file("Two", "xyz")});
  int fds[2];
  ASSERT_EQ(::pipe(fds), 0);
  // Nobody reads the pipe yet, so the archive must fit into the pipe's own buffer or this write
  // would block. It is only a few hundred bytes long.
  ASSERT_EQ(::write(fds[1], archive.data(), archive.size()),
            static_cast<ssize_t>(archive.size()));
  ::close(fds[1]);
  // The path opens the read end a second time, under a descriptor of the stream's own. The
  // original must stay open until then and can be closed afterwards.
  ASSERT_TRUE(open_stream(stream_,
                          ("/proc/self/fd/" + std::to_string(fds[0])).c_str()));
  ::close(fds[0]);
  // The fixture's open() is not used here, so the magic is skipped by hand. The catalogue and
  // loaded_ are still fresh, since each test gets a new fixture.
  for (int i = 0; i < 8; ++i) {
    (void)read_byte(stream_);
  }
  testing::internal::CaptureStdout();
  // The directory comes out normally even on a pipe, because it needs no positioning. It also
  // shows that the catalogue itself loads without seeking back.
  const std::string dir = next();
  const std::string first = next();
  // Asks for Far again. Had the cursor moved on, this call would be about Two, whose few bytes lie
  // just behind the catalogue, and the message would not be repeated for Far.
  const std::string second = next();
  EXPECT_EQ(testing::internal::GetCapturedStdout(),
            "Cannot seek compressed data in this file\n"
            "Cannot seek compressed data in this file\n");
  EXPECT_EQ(dir.substr(0, 8), "02 'Dir'");
  EXPECT_EQ(first, end_text);
  EXPECT_EQ(second, end_text);
}

}  // namespace
