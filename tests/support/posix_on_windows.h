// The POSIX calls the tests make, on Windows: the C runtime's own under
// their POSIX names, or the nearest stand-in. Included before every test
// source of a Windows build (tests/CMakeLists.txt). Tests that need what
// only Linux has (symbolic links, /proc, /dev/full, LD_PRELOAD) are skipped
// there with the reason (support/linux_only.h); symlink and link work under
// Wine alone.
#pragma once
#ifdef _WIN32
#include <direct.h>
#include <errno.h>
#include <fcntl.h>
#include <io.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>
#include <sys/stat.h>
#include <sys/utime.h>
#include <time.h>

#ifdef __cplusplus
// Binary mode (no CR/LF translation) for every open(), as on Linux.
#undef O_RDONLY
#undef O_WRONLY
#undef O_RDWR
#define O_RDONLY (_O_RDONLY | _O_BINARY)
#define O_WRONLY (_O_WRONLY | _O_BINARY)
#define O_RDWR (_O_RDWR | _O_BINARY)
#ifndef O_CLOEXEC
#define O_CLOEXEC _O_NOINHERIT
#endif
#ifndef S_ISLNK
#define S_ISLNK(m) 0
#endif

#ifndef AT_FDCWD
#define AT_FDCWD (-100)
#endif
// Whole seconds, relative to the current directory.
inline int utimensat(int /*dirfd*/, const char* path,
                     const struct timespec times[2], int /*flags*/) {
  struct __utimbuf64 b;
  b.actime = times[0].tv_sec;
  b.modtime = times[1].tv_sec;
  return _utime64(path, &b);
}

inline int lstat(const char* path, struct stat* st) { return stat(path, st); }
inline int mkdir(const char* path, int /*mode*/) { return _mkdir(path); }

inline struct tm* localtime_r(const time_t* t, struct tm* out) {
  return localtime_s(out, t) == 0 ? out : nullptr;
}
inline struct tm* gmtime_r(const time_t* t, struct tm* out) {
  return gmtime_s(out, t) == 0 ? out : nullptr;
}
inline time_t timegm(struct tm* tm) { return _mkgmtime(tm); }

inline char* mkdtemp(char* templ) {
  if (_mktemp_s(templ, strlen(templ) + 1) != 0 || _mkdir(templ) != 0) {
    return nullptr;
  }
  return templ;
}

inline int setenv(const char* name, const char* value, int /*overwrite*/) {
  return _putenv_s(name, value);
}
inline int unsetenv(const char* name) { return _putenv_s(name, ""); }

inline long long pwrite(int fd, const void* buf, size_t n, long long off) {
  if (_lseeki64(fd, off, SEEK_SET) < 0) {
    return -1;
  }
  return _write(fd, buf, static_cast<unsigned>(n));
}

inline int pipe(int fds[2]) { return _pipe(fds, 65536, _O_BINARY); }
inline int pipe2(int fds[2], int /*flags*/) { return pipe(fds); }

// Only ever asked whether a descriptor is open.
#ifndef F_GETFD
#define F_GETFD 1
#endif
inline int fcntl(int fd, int /*cmd*/) {
  return _get_osfhandle(fd) == -1 ? -1 : 0;
}

// Under Wine, Unix links made by the system's ln (unix_links_windows.cpp);
// elsewhere they fail with EPERM.
int wine_unix_link(const char* target, const char* path, bool symbolic);
// Under Wine, once a link has been made, removes the tree at `path` as
// Unix does, never through a link; false otherwise.
bool wine_remove_tree(const char* path);
inline int symlink(const char* target, const char* path) {
  return wine_unix_link(target, path, true);
}
inline int link(const char* target, const char* path) {
  return wine_unix_link(target, path, false);
}
inline int mkfifo(const char* /*path*/, int /*mode*/) {
  errno = EPERM;
  return -1;
}
// Only asked by tests skipped on Windows.
inline int geteuid() { return 0; }
#endif  // __cplusplus
#endif  // _WIN32
