/*
 * Has Python read the archive: a script is written beside it, run through the shell, and its
 * standard output split into lines. Failures also come back as lines of text, so a caller only
 * ever compares strings.
 */
#include "support/zip_check.h"

#include <cstdio>

#include "support/cli_runner.h"

namespace {

// Names are escaped outside 33 to 126 and at the backslash, so a space prints as \x20 and cannot
// split a field. Encoding to cp437 undoes zipfile's decoding of names without the UTF-8 flag.
// Extra field 1 (Zip64) is left out.
const char* const script =
    "import sys, zipfile, zlib, struct\n"
    "def esc(b):\n"
    "    return ''.join(chr(c) if 32 < c < 127 and c != 92 else '\\\\x%02x' % c\n"
    "                   for c in b)\n"
    "try:\n"
    "    z = zipfile.ZipFile(sys.argv[1])\n"
    "    for i in z.infolist():\n"
    "        name = i.orig_filename.encode('cp437')\n"
    "        data = z.read(i)\n"
    "        xs, e = [], i.extra\n"
    "        while len(e) >= 4:\n"
    "            fid, n = struct.unpack('<HH', e[:4])\n"
    "            if fid != 1:\n"
    "                xs.append('x%04x=%s' % (fid, e[4:4 + n].hex()))\n"
    "            e = e[4 + n:]\n"
    "        print('%s sys=%d m=%d date=%04d-%02d-%02d %02d:%02d:%02d mode=%o %s'\n"
    "              'size=%d crc=%08x' % ((esc(name), i.create_system,\n"
    "              i.compress_type) + i.date_time + (i.external_attr >> 16,\n"
    "              ''.join(x + ' ' for x in xs), len(data),\n"
    "              zlib.crc32(data))))\n"
    "    print('entries=%d' % len(z.infolist()))\n"
    "except Exception as ex:\n"
    "    print('error: %s' % ex)\n";

}  // namespace

std::vector<std::string> zipfile_lines(const std::string& zip_path) {
  const std::string py = zip_path + ".check.py";
  std::FILE* s = std::fopen(py.c_str(), "w");
  if (s == nullptr) {
    return {"error: cannot write the script"};
  }
  std::fputs(script, s);
  // Closing flushes the script to disk before python3 opens it.
  std::fclose(s);
  const std::string command = "python3 '" + py + "' '" + zip_path + "'";
  std::string out;
  if (std::FILE* p = ::popen(command.c_str(), "r")) {
    char buf[4096];
    size_t got;
    while ((got = std::fread(buf, 1, sizeof buf, p)) > 0) {
      out.append(buf, got);
    }
    ::pclose(p);
  }
  std::remove(py.c_str());
  // Also reached when popen fails, since nothing was appended.
  if (out.empty()) {
    return {"error: python3 gave nothing"};
  }
  return lines_of(out);
}
