#include "host/host_files.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <ctime>

#include "formats/listing.h"
#include "run/messages.h"

namespace {

constexpr size_t console_read_max = 79;
char new_name_buffer[console_read_max + 1];

// One line of console input, at most 79 bytes, read straight from file
// descriptor 0 with carriage returns removed; -1 when input has ended or
// failed before any byte came. A terminal hands over one line per read. Any
// other input (a pipe, a file) is read a byte at a time up to and including
// its newline, so that it too gives one line per call and nothing after the
// line is taken from it.
ssize_t read_console(char* buf) {
  std::memset(buf, 0, console_read_max + 1);
  ssize_t got = 0;
  if (::isatty(0)) {
    do {
      got = ::read(0, buf, console_read_max);
    } while (got < 0 && errno == EINTR);
  } else {
    while (got < static_cast<ssize_t>(console_read_max)) {
      const ssize_t r = ::read(0, buf + got, 1);
      if (r < 0 && errno == EINTR) {
        continue;
      }
      if (r <= 0) {
        break;
      }
      if (buf[got++] == '\n') {
        break;
      }
    }
  }
  if (got <= 0) {
    return -1;
  }
  ssize_t kept = 0;
  for (ssize_t i = 0; i < got; ++i) {
    if (buf[i] != '\r') {
      buf[kept++] = buf[i];
    }
  }
  buf[kept] = '\0';
  return kept;
}

}  // namespace

uint64_t host_file_size(const std::string& path) {
  struct stat st;
  if (::stat(path.c_str(), &st) != 0) {
    return 0;
  }
  return static_cast<uint64_t>(st.st_size);
}

PathKind path_kind(const std::string& path) {
  struct stat st;
  if (::stat(path.c_str(), &st) != 0) {
    return path_none;
  }
  return S_ISDIR(st.st_mode) ? path_directory : path_file;
}

bool is_dangling_link(const std::string& path) {
  struct stat st;
  return ::lstat(path.c_str(), &st) == 0 && S_ISLNK(st.st_mode) &&
         ::stat(path.c_str(), &st) != 0;
}

namespace {
FileIdentity identity_from(const struct stat& st) {
  FileIdentity id;
  id.known = true;
  id.device = static_cast<uint64_t>(st.st_dev);
  id.inode = static_cast<uint64_t>(st.st_ino);
  return id;
}
}  // namespace

FileIdentity file_identity(const std::string& path) {
  struct stat st;
  return ::stat(path.c_str(), &st) == 0 ? identity_from(st) : FileIdentity{};
}

FileIdentity file_identity(int fd) {
  struct stat st;
  return fd >= 0 && ::fstat(fd, &st) == 0 ? identity_from(st) : FileIdentity{};
}

int make_dir(const std::string& path) {
  return ::mkdir(path.c_str(), 0777) == 0 ? 0 : -1;
}

int stamp_file(const EntryHeader& h, const std::string& path) {
  if (path_kind(path) == path_directory) {
    return 0;
  }
  if (!is_date_stamped(h.load)) {
    return 0;
  }
  const StampFields f = decode_dos_stamp(h);
  struct tm tm;
  std::memset(&tm, 0, sizeof tm);
  tm.tm_sec = f.second;
  tm.tm_min = f.minute;
  tm.tm_hour = f.hour;
  tm.tm_mday = f.day;
  tm.tm_mon = f.month - 1;
  tm.tm_year = f.year;
  tm.tm_isdst = -1;
  errno = 0;
  const time_t t = std::mktime(&tm);
  if (t == static_cast<time_t>(-1) && errno != 0) {
    return -1;
  }
  struct timespec times[2];
  times[0].tv_sec = times[1].tv_sec = t;
  times[0].tv_nsec = times[1].tv_nsec = 0;
  return ::utimensat(AT_FDCWD, path.c_str(), times, 0) == 0 ? 0 : -1;
}

char ask_overwrite(const std::string& path) {
  char answer[console_read_max + 1];
  for (;;) {
    out_overwrite_question(path);
    if (read_console(answer) < 0) {
      out_newline();  // no typed answer ended the line
      return 'n';
    }
    char c = answer[0];
    if (c >= 'A' && c <= 'Z') {
      c = static_cast<char>(c - 'A' + 'a');
    }
    if (c == 'y' || c == 'n' || c == 'a' || c == 'r') {
      return c;
    }
  }
}

const char* ask_new_name() {
  for (;;) {
    out_new_name_prompt();
    ssize_t n = read_console(new_name_buffer);
    if (n < 0) {
      out_newline();
      return nullptr;
    }
    if (n >= 1) {
      new_name_buffer[n - 1] = '\0';
    }
    if (new_name_buffer[0] == '\0') {
      continue;
    }
    for (const char* p = new_name_buffer; *p != '\0'; ++p) {
      if (*p == '\\' || *p == '/') {
        out_new_name_warning_line();
      }
    }
    return new_name_buffer;
  }
}
