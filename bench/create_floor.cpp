// What creating many small files costs the system, by the way they are
// made: copies a tree of regular files (one level of directories, as
// `make_inputs tree` writes them) into a new directory, reading each file
// whole and writing it whole, the files made
//   plain    under their names at once (O_CREAT | O_EXCL): a file killed
//            half written stands under its name;
//   unnamed  without a name (O_TMPFILE) and linked under it when whole;
//   arxtra   as unnamed, plus what an extraction does beside it: a line
//            appended to a log for every file;
//   named    under a temporary name, renamed when whole;
//   read     not at all (the directories are made, the files only read):
//            what the others spend besides making files.
// bench/files.sh times it against cp -r and arxtra. Linux only.
//
//   create_floor WAY SOURCE TARGET
#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

namespace {

std::vector<std::string> names_in(const std::string& dir) {
  std::vector<std::string> out;
  DIR* d = opendir(dir.c_str());
  if (d == nullptr) {
    return out;
  }
  while (dirent* e = readdir(d)) {
    if (std::strcmp(e->d_name, ".") != 0 && std::strcmp(e->d_name, "..") != 0) {
      out.emplace_back(e->d_name);
    }
  }
  closedir(d);
  std::sort(out.begin(), out.end());
  return out;
}

bool write_all(int fd, const char* p, size_t n) {
  while (n > 0) {
    const ssize_t k = write(fd, p, n);
    if (k <= 0) {
      return false;
    }
    p += k;
    n -= static_cast<size_t>(k);
  }
  return true;
}

}  // namespace

int main(int argc, char** argv) {
  if (argc != 4) {
    std::fprintf(stderr, "usage: create_floor plain|unnamed|arxtra|named|read SOURCE TARGET\n");
    return 2;
  }
  const std::string way = argv[1];
  const std::string src = argv[2];
  const std::string dst = argv[3];
  int log = -1;
  if (way == "arxtra") {
    log = open((dst + "/settypes").c_str(), O_WRONLY | O_CREAT | O_APPEND | O_CLOEXEC, 0666);
  }
  std::vector<char> buf(1 << 20);
  unsigned serial = 0;
  for (const std::string& d : names_in(src)) {
    const std::string from = src + "/" + d;
    if (mkdir((dst + "/" + d).c_str(), 0777) != 0) {
      std::perror(d.c_str());
      return 1;
    }
    const int dfd = open((dst + "/" + d).c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    for (const std::string& f : names_in(from)) {
      const int in = open((from + "/" + f).c_str(), O_RDONLY | O_CLOEXEC);
      const ssize_t n = in < 0 ? -1 : read(in, buf.data(), buf.size());
      if (in >= 0) {
        close(in);
      }
      if (n < 0) {
        std::perror(f.c_str());
        return 1;
      }
      const size_t len = static_cast<size_t>(n);
      bool ok = true;
      if (way == "read") {
        ok = len <= buf.size();
      } else if (way == "plain") {
        const int fd = openat(dfd, f.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0666);
        ok = fd >= 0 && write_all(fd, buf.data(), len) && close(fd) == 0;
      } else if (way == "unnamed" || way == "arxtra") {
        const int fd = openat(dfd, ".", O_WRONLY | O_TMPFILE | O_CLOEXEC, 0666);
        ok = fd >= 0 && write_all(fd, buf.data(), len) &&
             linkat(fd, "", dfd, f.c_str(), AT_EMPTY_PATH) == 0 && close(fd) == 0;
        if (ok && log >= 0) {
          const std::string line = "SetType " + d + "." + f + " FFF\n";
          ok = write_all(log, line.data(), line.size());
        }
      } else if (way == "named") {
        char tmp[32];
        std::snprintf(tmp, sizeof tmp, ".tmp%08x", serial++);
        const int fd = openat(dfd, tmp, O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0666);
        ok = fd >= 0 && write_all(fd, buf.data(), len) && close(fd) == 0 &&
             renameat(dfd, tmp, dfd, f.c_str()) == 0;
      } else {
        std::fprintf(stderr, "create_floor: no way %s\n", way.c_str());
        return 2;
      }
      if (!ok) {
        std::perror(f.c_str());
        return 1;
      }
    }
    close(dfd);
  }
  return 0;
}
