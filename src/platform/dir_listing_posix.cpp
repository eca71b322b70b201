/*
 * Lists a directory and opens its regular files relative to a descriptor the caller holds, so
 * names are looked up in that very directory even if its path has changed since. A file is checked
 * twice: by name before the open, so that other kinds are turned away unopened, and by descriptor
 * after it. Size, time and identity come from the second check and so belong to the file actually
 * opened.
 */
#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstring>

#include "platform/dir_listing.h"
#include "platform/stat_identity_posix.h"

namespace {

int fd_of(DirHandle d) { return static_cast<int>(d.value); }

}  // namespace

bool list_directory(DirHandle d, std::vector<std::string>& names) {
  names.clear();
  // A descriptor of its own, which closedir closes.
  const int fd = ::openat(fd_of(d), ".", O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  if (fd < 0) {
    return false;
  }
  DIR* dir = ::fdopendir(fd);
  if (dir == nullptr) {
    ::close(fd);
    return false;
  }
  bool ok = true;
  for (;;) {
    // readdir returns null both at the end and on an error, and leaves errno alone at the end;
    // clearing it before each call tells the two apart.
    errno = 0;
    const struct dirent* e = ::readdir(dir);
    if (e == nullptr) {
      ok = errno == 0;
      break;
    }
    if (std::strcmp(e->d_name, ".") != 0 && std::strcmp(e->d_name, "..") != 0) {
      names.emplace_back(e->d_name);
    }
  }
  ::closedir(dir);
  return ok;
}

OpenRegular open_regular(DirHandle dir, const std::string& name,
                         RegularFile& out) {
  out = RegularFile{};
  struct stat st;
  if (::fstatat(fd_of(dir), name.c_str(), &st, AT_SYMLINK_NOFOLLOW) != 0) {
    return OpenRegular::failed;
  }
  if (!S_ISREG(st.st_mode)) {
    return OpenRegular::not_regular;
  }
  // O_NOFOLLOW and O_NONBLOCK: should the name have become a link or a
  // FIFO since, the open fails or returns at once, and the check below
  // refuses it.
  const int fd = ::openat(fd_of(dir), name.c_str(),
                          O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_NOCTTY | O_CLOEXEC);
  if (fd < 0) {
    return errno == ELOOP ? OpenRegular::not_regular : OpenRegular::failed;
  }
  if (::fstat(fd, &st) != 0 || !S_ISREG(st.st_mode)) {
    ::close(fd);
    return OpenRegular::not_regular;
  }
  // O_NONBLOCK served only the open; the caller gets a descriptor with ordinary blocking reads.
  const int flags = ::fcntl(fd, F_GETFL);
  if (flags >= 0) {
    (void)::fcntl(fd, F_SETFL, flags & ~O_NONBLOCK);
  }
  // `out` is filled only here, so after any other result its file is still no_file.
  out.file = fd;
  out.size = static_cast<uint64_t>(st.st_size);
  out.mtime = static_cast<int64_t>(st.st_mtime);
  out.identity = identity_from(st);
  return OpenRegular::ok;
}

bool directory_mtime(DirHandle d, int64_t& mtime) {
  struct stat st;
  if (::fstat(fd_of(d), &st) != 0) {
    return false;
  }
  mtime = static_cast<int64_t>(st.st_mtime);
  return true;
}
