// The walker's resynchronising scan in ArcFS mode, where every catalogue
// entry whose data run past the end of the file starts a scan at its own
// data (-R): each scan must end as a scan of its own would, however earlier
// scans have gone over the same bytes.
#include "formats/walker.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <random>
#include <string>
#include <vector>

#include "support/archive_builder.h"

namespace {

bool method_two(int method) { return method == 2; }

// The scan on its own, as the file's bytes are read: pairs of a marker and
// a method byte; true when a marker and method 2 follow `from`.
bool plain_scan(const std::string& bytes, size_t from) {
  for (size_t p = from; p < bytes.size(); ++p) {
    if (bytes[p] != '\x1A') {
      continue;
    }
    if (++p == bytes.size()) {
      return false;
    }
    if ((bytes[p] & 0x7F) == 2) {
      return true;
    }
  }
  return false;
}

// An ArcFS archive whose file entries all claim more than the file holds,
// each with its data at one of `offsets` (into `tail`, which follows the
// catalogue).
std::string scan_archive(const std::vector<uint32_t>& offsets,
                         const std::string& tail) {
  std::vector<ArcfsEntry> entries;
  for (size_t i = 0; i < offsets.size(); ++i) {
    ArcfsEntry e;
    e.name = std::to_string(i);
    e.complen = 0xFFFFFF00u;
    e.info = offsets[i];
    entries.push_back(e);
  }
  return build_arcfs(entries) + tail;
}

// How many bad headers the walk reports before it ends.
int bad_headers(const std::string& archive) {
  Walker w;
  w.options.retry = true;
  w.options.resync_accepts = method_two;
  open_memory_stream(w.stream, archive);
  w.file_size = archive.size();
  int bad = 0;
  EntryHeader h;
  for (WalkEvent e = walk_next(w, h); e != WalkEvent::finished;
       e = walk_next(w, h)) {
    if (e == WalkEvent::bad_header) {
      ++bad;
    }
  }
  return bad;
}

// An entry whose scan from its data finds a header is a bad header; one
// whose scan finds none is cut short, and the walk goes on.
int expected_bad_headers(const std::string& archive, size_t data_start,
                         const std::vector<uint32_t>& offsets) {
  int want = 0;
  for (uint32_t off : offsets) {
    if (plain_scan(archive, data_start + off)) {
      ++want;
    }
  }
  return want;
}

TEST(Walker, ArcfsScansEndAsEachWouldAlone) {
  std::mt19937_64 rng(11);
  // Bytes rich in markers and runs of them, a method 2 now and then.
  const char alphabet[] = {'\x1A', '\x1A', '\x1A', '\x02', '\x82', 'x', '\0'};
  for (int round = 0; round < 200; ++round) {
    std::string tail;
    const size_t size = 1 + rng() % 300;
    for (size_t i = 0; i < size; ++i) {
      tail += alphabet[rng() % (round % 2 == 0 ? 7 : 4)];
    }
    std::vector<uint32_t> offsets;
    const size_t n = 1 + rng() % 40;
    for (size_t i = 0; i < n; ++i) {
      offsets.push_back(static_cast<uint32_t>(rng() % (size + 2)));
    }
    const std::string archive = scan_archive(offsets, tail);
    SCOPED_TRACE(round);
    EXPECT_EQ(bad_headers(archive),
              expected_bad_headers(archive, archive.size() - tail.size(), offsets));
  }
}

// Runs of markers long enough to be remembered (4,096 bytes and more),
// scans starting inside them at either parity, and the pairs at their ends
// that only one parity sees.
TEST(Walker, ArcfsScansThroughLongRunsOfMarkers) {
  std::mt19937_64 rng(12);
  const std::string ends[] = {std::string("\x02", 1), std::string("x", 1),
                              std::string("\x02\x1A\x02", 3), ""};
  for (int round = 0; round < 40; ++round) {
    std::string tail;
    const int pieces = 1 + static_cast<int>(rng() % 4);
    for (int i = 0; i < pieces; ++i) {
      tail.append(4000 + rng() % 300, '\x1A');
      tail += ends[rng() % 4];
      tail.append(rng() % 3, 'y');
    }
    std::vector<uint32_t> offsets;
    const size_t n = 2 + rng() % 30;
    for (size_t i = 0; i < n; ++i) {
      offsets.push_back(static_cast<uint32_t>(rng() % (tail.size() + 1)));
    }
    const std::string archive = scan_archive(offsets, tail);
    SCOPED_TRACE(round);
    EXPECT_EQ(bad_headers(archive),
              expected_bad_headers(archive, archive.size() - tail.size(), offsets));
  }
}

}  // namespace
