// Recognition by content: each archive kind and the other kinds of file
// users meet, by their first bytes, and what the program says of them.
#include "formats/recognise.h"

#include <gtest/gtest.h>

#include <string>

#include "support/cli_runner.h"

namespace {

struct KindCase {
  const char* name;
  std::string bytes;
  FileKind kind;
  const char* said;  // the program's line for another kind of file
};

const KindCase kind_cases[] = {
    {"ARC", std::string("\x1a\x02name", 6), FileKind::arc, nullptr},
    {"ArcFS", std::string("Archive\0\0\0", 10), FileKind::arcfs, nullptr},
    {"Zip", "PK\x03\x04....", FileKind::zip, nullptr},
    {"empty Zip", "PK\x05\x06....", FileKind::zip, nullptr},
    {"Squash", "SQSH....", FileKind::squash, nullptr},
    {"PackDir", std::string("PACK\0\1\0\0\0", 9), FileKind::packdir, nullptr},
    {"gzip", "\x1f\x8b\x08\x00", FileKind::gzip, "not a RISC OS archive: a gzip file"},
    {"bzip2", "BZh91AY&SY", FileKind::bzip2, "not a RISC OS archive: a bzip2 file"},
    {"xz", std::string("\xfd" "7zXZ\0\0", 7), FileKind::xz, "not a RISC OS archive: an xz file"},
    {"7z", "7z\xbc\xaf\x27\x1c\x00\x04", FileKind::seven_zip,
     "not a RISC OS archive: a 7z archive"},
    {"RAR", "Rar!\x1a\x07\x01", FileKind::rar, "not a RISC OS archive: a RAR archive"},
    {"tar", std::string(257, 'x') + "ustar  ", FileKind::tar,
     "not a RISC OS archive: a tar archive"},
    {"PNG", "\x89PNG\r\n\x1a\n....", FileKind::png, "not a RISC OS archive: a PNG image"},
    {"JPEG", "\xff\xd8\xff\xe0..", FileKind::jpeg, "not a RISC OS archive: a JPEG image"},
    {"text", "hello", FileKind::unknown, nullptr},
    {"PACK without its zero", "PACKAGE", FileKind::unknown, nullptr},
};

TEST(Recognise, FirstBytesDecide) {
  for (const KindCase& c : kind_cases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(recognise_file(reinterpret_cast<const uint8_t*>(c.bytes.data()),
                             c.bytes.size()),
              c.kind);
    if (c.said == nullptr) {
      continue;
    }
    const CliResult r = run_cli({"-t", "f"}, {.files = {{"f", c.bytes}}});
    EXPECT_EQ(r.status, 2);
    EXPECT_EQ(r.out, std::string(c.said) + "\n");
    const CliResult j = run_cli({"-t", "--json", "f"}, {.files = {{"f", c.bytes}}});
    EXPECT_NE(j.out.find(std::string("\"problems\": [\"") + c.said + "\"]"),
              std::string::npos)
        << j.out;
  }
  // A file of no kind is still an ARC-format archive with a bad header.
  const CliResult r = run_cli({"-t", "f"}, {.files = {{"f", "hello"}}});
  EXPECT_EQ(r.status, 2);
  EXPECT_EQ(r.out, "bad archive header\n");
}

}  // namespace
