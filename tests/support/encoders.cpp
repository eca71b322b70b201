/*
 * Produces compressed test input in two ways: through the system's `compress` command with
 * temporary files, and through a run-length packer written here.
 */
#include "support/encoders.h"

#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <string>

#include "support/cli_runner.h"

bool have_compress() {
  return std::system("command -v compress >/dev/null 2>&1") == 0;
}

std::string compress_stream(const std::string& plain, int bits) {
  // mkstemp replaces the X characters in place, so the array must be writable and holds the real
  // name afterwards.
  char in_path[] = "/tmp/arxtra-compress-XXXXXX";
  int fd = ::mkstemp(in_path);
  if (fd < 0) {
    return {};
  }
  if (::write(fd, plain.data(), plain.size()) !=
      static_cast<ssize_t>(plain.size())) {
    ::close(fd);
    ::unlink(in_path);
    return {};
  }
  ::close(fd);
  const std::string out_path = std::string(in_path) + ".out";
  const std::string cmd = "compress -c -b " + std::to_string(bits) + " < " +
                          in_path + " > " + out_path + " 2>/dev/null";
  const int rc = std::system(cmd.c_str());
  std::string z = read_file(out_path);
  ::unlink(in_path);
  ::unlink(out_path.c_str());
  if (rc == -1 || z.size() < 3) {
    return {};
  }
  // Drops the three-byte header of the .Z format, two magic bytes and a flag byte, leaving the
  // bare code stream.
  return z.substr(3);
}

std::string rle_pack(const std::string& plain) {
  std::string out;
  size_t i = 0;
  while (i < plain.size()) {
    const char c = plain[i];
    size_t run = 1;
    // The count has to fit one byte, so 300 equal bytes become a run of 255 and one of 45.
    while (i + run < plain.size() && plain[i + run] == c && run < 255) {
      ++run;
    }
    if (c == '\x90') {
      // A literal 0x90 is written as the marker and a zero count; a run of
      // them repeats the pair.
      for (size_t k = 0; k < run; ++k) {
        out += "\x90";
        out += '\0';
      }
    } else if (run >= 3) {
      out += c;
      out += '\x90';
      out += static_cast<char>(run);
    } else {
      out.append(run, c);
    }
    i += run;
  }
  return out;
}
