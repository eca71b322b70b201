/*
 * Reads HostFS names back into RISC OS terms and builds date-stamped addresses. hostfs_file cuts a
 * valid suffix off first, passes the rest through given_back, and calls riscos_stamp unless the
 * suffix gave both addresses.
 */
#include "host/hostfs_names.h"

#include "formats/riscos_alphabet.h"
#include "platform/name_rules.h"

namespace {

int hex_value(char c) {
  if (c >= '0' && c <= '9') {
    return c - '0';
  }
  if (c >= 'a' && c <= 'f') {
    return c - 'a' + 10;
  }
  if (c >= 'A' && c <= 'F') {
    return c - 'A' + 10;
  }
  return -1;
}

// The value of s[from, to) as 1 to `most` hexadecimal digits.
bool parse_hex(const std::string& s, size_t from, size_t to, size_t most,
               uint32_t& value) {
  if (to <= from || to - from > most) {
    return false;
  }
  value = 0;
  for (size_t i = from; i < to; ++i) {
    const int v = hex_value(s[i]);
    if (v < 0) {
      return false;
    }
    value = value << 4 | static_cast<uint32_t>(v);
  }
  return true;
}

std::string given_back(const std::string& host_name) {
  // Conversion comes first because the loop works on single bytes: a hard space is the one byte
  // 0xA0 in the RISC OS alphabet but two bytes in UTF-8.
  std::string s = host_has_windows_names ? riscos_from_utf8(host_name) : host_name;
  for (char& c : s) {
    switch (c) {
    case '#':
      c = '?';
      break;
    case '$':
      c = '<';
      break;
    case '^':
      c = '>';
      break;
    case ' ':
      c = '\xA0';
      break;
    default:
      break;
    }
  }
  return s;
}

}  // namespace

void riscos_stamp(unsigned type, int64_t time, uint32_t& load, uint32_t& exec) {
  constexpr int64_t seconds_1900_to_1970 = 2208988800;
  constexpr uint64_t last = 0xFFFFFFFFFFull;  // 40 bits of centiseconds
  const int64_t since_1900 = time + seconds_1900_to_1970;
  uint64_t cs = 0;
  if (since_1900 > 0) {
    // Comparing before multiplying keeps the product within 40 bits. Time 0 with type 0xFFF gives
    // 0x336E996A00 centiseconds, so load is 0xFFFFFF33 and exec 0x6E996A00.
    cs = static_cast<uint64_t>(since_1900) >= last / 100
             ? last
             : static_cast<uint64_t>(since_1900) * 100;
  }
  load = 0xFFF00000u | (type & 0xFFF) << 8 | static_cast<uint32_t>(cs >> 32);
  exec = static_cast<uint32_t>(cs);
}

HostfsFile hostfs_file(const std::string& host_name, int64_t mtime) {
  HostfsFile f;
  const size_t comma = host_name.rfind(',');
  uint32_t type = 0xFFF;
  size_t name_end = host_name.size();
  bool addresses = false;
  // A last comma at index 0 is no suffix, so the name cannot become empty.
  if (comma != std::string::npos && comma > 0) {
    const size_t dash = host_name.find('-', comma);
    uint32_t v;
    if (dash == std::string::npos) {
      if (host_name.size() - comma == 4 &&
          parse_hex(host_name, comma + 1, host_name.size(), 3, v)) {
        type = v;
        name_end = comma;
      }
    } else if (parse_hex(host_name, comma + 1, dash, 8, f.load) &&
               parse_hex(host_name, dash + 1, host_name.size(), 8, f.exec)) {
      addresses = true;
      name_end = comma;
    }
  }
  f.name = given_back(host_name.substr(0, name_end));
  // A suffix whose second half fails to parse may have set f.load already; the stamp overwrites
  // both addresses.
  if (!addresses) {
    riscos_stamp(type, mtime, f.load, f.exec);
  }
  return f;
}

std::string hostfs_directory_name(const std::string& host_name) {
  return given_back(host_name);
}
