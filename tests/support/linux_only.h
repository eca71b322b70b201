// Skips a test, or the rest of it, on a system without what it needs:
// symbolic links, /proc, /dev/full, LD_PRELOAD fault injection. The reason
// shows in the test's output.
#pragma once
#include <gtest/gtest.h>

#include <cstdio>

#ifdef _WIN32
#define SKIP_UNLESS_LINUX(needs) \
  GTEST_SKIP() << "needs " needs ", which only the Linux build has"
#else
#define SKIP_UNLESS_LINUX(needs) static_cast<void>(0)
#endif

// True where the tests can make symbolic links.
#ifdef _WIN32
constexpr bool have_symlinks = false;
#else
constexpr bool have_symlinks = true;
#endif

// For one row of a table: true (and the reason printed) when the row needs
// what only Linux has, so that the loop passes it over.
inline bool skip_row_unless_linux(const char* needs) {
  if (have_symlinks) {
    return false;
  }
  std::printf("row passed over: needs %s, which only the Linux build has\n",
              needs);
  return true;
}
