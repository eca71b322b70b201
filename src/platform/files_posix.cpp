#include <fcntl.h>
#include <sys/random.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstring>

#include "platform/files.h"
#include "platform/stat_identity_posix.h"

namespace {

int fd_of(DirHandle d) { return static_cast<int>(d.value); }

uint64_t random_word() {
  uint64_t v = 0;
  // getentropy rather than getrandom: emscripten's C library has only it.
  if (::getentropy(&v, sizeof v) != 0) {
    struct timespec ts;
    ::clock_gettime(CLOCK_MONOTONIC, &ts);
    v ^= static_cast<uint64_t>(ts.tv_nsec) * 0x9E3779B97F4A7C15u ^
         static_cast<uint64_t>(ts.tv_sec);
  }
  return v;
}

}  // namespace

std::optional<DirHandle> open_directory(const std::string& path) {
  const int fd = ::open(path.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  if (fd < 0) {
    return std::nullopt;
  }
  return DirHandle{fd};
}

void close_directory(DirHandle& d) {
  if (d.is_open()) {
    (void)::close(fd_of(d));
    d.value = -1;
  }
}

OpenedSubdir open_subdirectory(DirHandle parent, const std::string& name) {
  // O_DIRECTORY refuses anything else before it is opened, so a FIFO or a
  // device is never opened and nothing blocks; O_NOFOLLOW refuses a link.
  const int fd = ::openat(fd_of(parent), name.c_str(),
                          O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
  if (fd >= 0) {
    return OpenedSubdir{.status = SubdirOpen::ok, .dir = DirHandle{fd}};
  }
  switch (errno) {
  case ENOENT:
    return OpenedSubdir{.status = SubdirOpen::missing, .dir = {}};
  case ENOTDIR:
  case ELOOP:
    return OpenedSubdir{.status = SubdirOpen::not_a_directory, .dir = {}};
  default:
    return OpenedSubdir{};
  }
}

MakeDir make_directory(DirHandle parent, const std::string& name) {
  if (::mkdirat(fd_of(parent), name.c_str(), 0777) == 0) {
    return MakeDir::made;
  }
  return errno == EEXIST ? MakeDir::exists : MakeDir::failed;
}

NodeKind node_kind(DirHandle dir, const std::string& name) {
  struct stat st;
  if (::fstatat(fd_of(dir), name.c_str(), &st, AT_SYMLINK_NOFOLLOW) != 0) {
    return errno == ENOENT ? NodeKind::none : NodeKind::unknown;
  }
  if (S_ISREG(st.st_mode)) {
    return NodeKind::regular;
  }
  if (S_ISDIR(st.st_mode)) {
    return NodeKind::directory;
  }
  return S_ISLNK(st.st_mode) ? NodeKind::link : NodeKind::special;
}

FileIdentity node_identity(DirHandle dir, const std::string& name) {
  struct stat st;
  return ::fstatat(fd_of(dir), name.c_str(), &st, AT_SYMLINK_NOFOLLOW) == 0
             ? identity_from(st)
             : FileIdentity{};
}

namespace {

// The next temporary name of t in `name` (64 bytes).
void next_temporary_name(TempFile& t, char* name) {
  if (t.pid == 0) {
    t.pid = static_cast<long>(::getpid());
    t.seed = random_word();
  }
  // splitmix64: every name of the run differs from the others.
  t.seed += 0x9E3779B97F4A7C15u;
  uint64_t z = t.seed;
  z = (z ^ (z >> 30)) * 0xBF58476D1CE4E5B9u;
  z = (z ^ (z >> 27)) * 0x94D049BB133111EBu;
  z ^= z >> 31;
  std::snprintf(name, 64, ".arxtra:%ld:%016llx", t.pid,
                static_cast<unsigned long long>(z));
}

// Gives t a fresh temporary name in dir that `make` (true, or false with
// errno set) brings into being, trying again while the name is taken.
template <class Make>
bool claim_temporary_name(DirHandle dir, TempFile& t, Make make) {
  remove_temporary(t);
  for (int attempt = 0; attempt < 100; ++attempt) {
    char name[64];
    next_temporary_name(t, name);
    // Watched before the file exists, so that no moment leaves it behind.
    if (t.watch != nullptr) {
      t.watch->holding(dir, name);
    }
    if (make(name)) {
      t.dir = dir;
      t.name = name;
      return true;
    }
    const int error = errno;
    if (t.watch != nullptr) {
      t.watch->released();
    }
    if (error != EEXIST) {
      return false;
    }
  }
  return false;
}

}  // namespace

FileHandle create_temporary(DirHandle dir, TempFile& t) {
  int fd = -1;
  const bool made = claim_temporary_name(dir, t, [&](const char* name) {
    fd = ::openat(fd_of(dir), name,
                  O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0666);
    return fd >= 0;
  });
  return made ? fd : no_file;
}

FileHandle create_unnamed(DirHandle dir, bool& unsupported) {
  unsupported = false;
#ifdef O_TMPFILE
  const int fd = ::openat(fd_of(dir), ".", O_TMPFILE | O_WRONLY | O_CLOEXEC, 0666);
  if (fd >= 0) {
    return fd;
  }
  // Kernels and file systems without such files answer one of these.
  unsupported = errno == EOPNOTSUPP || errno == EISDIR || errno == EINVAL ||
                errno == ENOENT;
  return no_file;
#else
  static_cast<void>(dir);
  unsupported = true;
  return no_file;
#endif
}

namespace {

// linkat of an open file: by its handle where the process may (root), else
// through its /proc entry. -1 with errno set on failure.
int link_open_file(int fd, int dir, const char* name) {
#ifdef AT_EMPTY_PATH
  if (::linkat(fd, "", dir, name, AT_EMPTY_PATH) == 0) {
    return 0;
  }
  if (errno != EPERM && errno != ENOENT && errno != EINVAL) {
    return -1;
  }
#endif
  char path[64];
  std::snprintf(path, sizeof path, "/proc/self/fd/%d", fd);
  return ::linkat(AT_FDCWD, path, dir, name, AT_SYMLINK_FOLLOW);
}

}  // namespace

Linked link_unnamed(FileHandle f, DirHandle dir, const std::string& name) {
  if (link_open_file(static_cast<int>(f), fd_of(dir), name.c_str()) == 0) {
    return Linked::linked;
  }
  return errno == EEXIST ? Linked::taken : Linked::failed;
}

bool name_unnamed(FileHandle f, DirHandle dir, TempFile& t) {
  return claim_temporary_name(dir, t, [&](const char* name) {
    return link_open_file(static_cast<int>(f), fd_of(dir), name) == 0;
  });
}

bool set_file_times(FileHandle f, time_t t) {
  struct timespec times[2];
  times[0].tv_sec = times[1].tv_sec = t;
  times[0].tv_nsec = times[1].tv_nsec = 0;
  return ::futimens(static_cast<int>(f), times) == 0;
}

bool keep_permissions(FileHandle f, DirHandle dir, const std::string& name) {
  struct stat st;
  if (::fstatat(fd_of(dir), name.c_str(), &st, AT_SYMLINK_NOFOLLOW) != 0) {
    return false;
  }
  // Never the set-id bits: the file's contents are the archive's now.
  return !S_ISREG(st.st_mode) ||
         ::fchmod(static_cast<int>(f), st.st_mode & 0777) == 0;
}

bool commit_temporary(TempFile& t, const std::string& name) {
  if (t.name.empty()) {
    return false;
  }
  if (::renameat(fd_of(t.dir), t.name.c_str(), fd_of(t.dir), name.c_str()) !=
      0) {
    remove_temporary(t);
    return false;
  }
  if (t.watch != nullptr) {
    t.watch->released();
  }
  t.name.clear();
  return true;
}

void remove_temporary(TempFile& t) {
  if (t.name.empty()) {
    return;
  }
  (void)::unlinkat(fd_of(t.dir), t.name.c_str(), 0);
  if (t.watch != nullptr) {
    t.watch->released();
  }
  t.name.clear();
}

bool set_node_times(DirHandle dir, const std::string& name, time_t t) {
  struct timespec times[2];
  times[0].tv_sec = times[1].tv_sec = t;
  times[0].tv_nsec = times[1].tv_nsec = 0;
  return ::utimensat(fd_of(dir), name.c_str(), times, AT_SYMLINK_NOFOLLOW) == 0;
}

OpenedLog open_log(const std::string& name, bool as_given) {
  struct stat st;
  // A file with another name (a hard link) is refused as a symbolic link
  // is: its other name may be anywhere.
  if (!as_given && ::lstat(name.c_str(), &st) == 0 &&
      (!S_ISREG(st.st_mode) || st.st_nlink > 1)) {
    return OpenedLog{};
  }
  int flags = O_WRONLY | O_CREAT | O_APPEND | O_NONBLOCK | O_CLOEXEC;
  if (!as_given) {
    flags |= O_NOFOLLOW;
  }
  const int fd = ::open(name.c_str(), flags, 0666);
  if (fd < 0) {
    // A link (O_NOFOLLOW) or a FIFO without a reader is refused by rule.
    const int why = errno;
    return OpenedLog{.file = no_file, .regular = false,
                     .system_error = why == ELOOP || why == ENXIO ? 0 : why};
  }
  // Checked again on what was opened: the name may have changed meanwhile.
  if (::fstat(fd, &st) != 0 ||
      (!as_given && (!S_ISREG(st.st_mode) || st.st_nlink > 1))) {
    (void)::close(fd);
    return OpenedLog{};
  }
  // Non-blocking only for the open: a pipe the user named is written as
  // any other.
  const int fl = ::fcntl(fd, F_GETFL);
  if (fl < 0 || ::fcntl(fd, F_SETFL, fl & ~O_NONBLOCK) < 0) {
    (void)::close(fd);
    return OpenedLog{};
  }
  return OpenedLog{.file = fd, .regular = S_ISREG(st.st_mode)};
}
