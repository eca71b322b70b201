// Skips a test, a row of a table, or the rest of a test on a build without
// what it needs: symbolic links, /proc, /dev/full, LD_PRELOAD fault
// injection, POSIX time-zone rules. The reason shows in the test's output.
#pragma once
#include <gtest/gtest.h>

#include <cstdio>

// True in the Linux build, which has all of the above.
#ifdef _WIN32
constexpr bool linux_build = false;
#else
constexpr bool linux_build = true;
#endif
// True where the tests can make symbolic links.
constexpr bool have_symlinks = linux_build;

// True where the tests can make symbolic and hard links that the program
// sees: Linux, and Wine, whose Windows programs see Unix links as what
// they point at (support/unix_links_windows.cpp).
#ifdef _WIN32
bool links_can_be_made();
#else
inline bool links_can_be_made() { return true; }
#endif

// For one row of a table that needs links: true (and the reason printed)
// when they cannot be made here.
inline bool skip_row_unless_links() {
  if (links_can_be_made()) {
    return false;
  }
  std::printf("row passed over: needs links, which this system cannot make\n");
  return true;
}

#define SKIP_UNLESS_LINUX(needs)                                        \
  do {                                                                  \
    if (!linux_build) {                                                 \
      GTEST_SKIP() << "needs " needs ", which only the Linux build has"; \
    }                                                                   \
  } while (0)

// For one row of a table: true (and the reason printed) when the row needs
// what only Linux has, so that the loop passes it over.
inline bool skip_row_unless_linux(const char* needs) {
  if (linux_build) {
    return false;
  }
  std::printf("row passed over: needs %s, which only the Linux build has\n",
              needs);
  return true;
}
