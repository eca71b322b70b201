// The whole walk on arbitrary archive bytes, in-process: the library's
// action with the command line's text reporter and questions, on the input
// written to a file in a fresh directory, in test mode (or
// list mode) for fuzz_walk_test, in extract mode for fuzz_walk_extract.
//
// Input: one option byte, then the archive's bytes.
//   bit 0 quiet (-q)     bit 1 verbose (-v)   bit 2 retry (-R)
//   bit 3 types (-T)     bit 4 lowercase (-C) bit 5 force (-f)
//   bit 6 no stamping (-s)
//   bit 7 a selection argument ("A") instead of none; in fuzz_walk_test
//         with bit 6 also set, list mode (-l) instead of test mode
//
// Each run happens in <base>/outer/run, with the archive as run/in.arc and
// fd 0 reading /dev/null (the overwrite question hears "n"); <base> goes
// when the process exits. Afterwards the
// tree is checked and removed:
//   - <base> holds only outer/, outer/ only run/: nothing was created
//     outside the current directory;
//   - the run holds only directories and regular files (no links, no
//     special files), and in.arc is unchanged;
//   - no extracted file is longer than the largest origlen the input can
//     give. An origlen is four bytes of the input (both readers take it
//     from a header or catalogue field, and a header cut short by the end
//     of the file is never extracted), so the bound is the largest
//     little-endian 32-bit value at any offset of the archive bytes;
//   - the settypes log holds at most one line per file header: headers are
//     read forward only and take at least 25 bytes of input (an ARC-format
//     method 1 header; ArcFS catalogue entries take 36), and a line is at
//     most 64 + 2 * 4095 bytes (the path, its quotes doubled).
// Outside test and list modes nothing at all may be created but the log.
#include <dirent.h>
#include <fcntl.h>
#include <ftw.h>
#include <stdio.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "core/actions.h"
#include "core/archive.h"
#include "decode/decoder.h"
#include "fuzz_support.h"
#include "host/names.h"
#include "run/prompts.h"
#include "run/text_reporter.h"

#ifndef ARXTRA_WALK_EXTRACT
#error "ARXTRA_WALK_EXTRACT must be 0 or 1"
#endif

namespace {

constexpr bool extract_target = ARXTRA_WALK_EXTRACT != 0;
const char* const archive_file = "in.arc";

std::string base;   // <tmp>/arxtra-fuzz-XXXXXX
std::string outer;  // base/outer
std::string run;    // base/outer/run

struct Bounds {
  uint64_t file = 0;  // no extracted file is longer
  uint64_t log = 0;   // nor the settypes log
  const uint8_t* archive = nullptr;
  size_t archive_size = 0;
};

std::vector<std::string> names_in_cwd() {
  std::vector<std::string> names;
  DIR* d = ::opendir(".");
  if (d == nullptr) {
    fuzz_fail("opendir");
  }
  while (const dirent* e = ::readdir(d)) {
    if (std::strcmp(e->d_name, ".") != 0 && std::strcmp(e->d_name, "..") != 0) {
      names.emplace_back(e->d_name);
    }
  }
  ::closedir(d);
  return names;
}

bool same_bytes(const char* name, const uint8_t* p, size_t n) {
  const int fd = ::open(name, O_RDONLY | O_NOFOLLOW);
  if (fd < 0) {
    return false;
  }
  std::string got(n + 1, '\0');
  size_t done = 0;
  for (;;) {
    const ssize_t r = ::read(fd, got.data() + done, got.size() - done);
    if (r <= 0) {
      break;
    }
    done += static_cast<size_t>(r);
    if (done == got.size()) {
      break;
    }
  }
  ::close(fd);
  return done == n && std::memcmp(got.data(), p, n) == 0;
}

// Checks and removes everything in the current directory, depth first,
// moving through the tree with fchdir so that no path grows long and only
// one descriptor is open per step.
void check_and_clear(const Bounds& b, int depth) {
  for (const std::string& name : names_in_cwd()) {
    struct stat st;
    if (::lstat(name.c_str(), &st) != 0) {
      fuzz_fail("lstat");
    }
    if (S_ISDIR(st.st_mode)) {
      if (!extract_target) {
        fuzz_fail("a directory was made outside extract mode");
      }
      const int fd = ::open(name.c_str(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW);
      if (fd < 0 || ::fchdir(fd) != 0) {
        fuzz_fail("cannot enter an extracted directory");
      }
      ::close(fd);
      check_and_clear(b, depth + 1);
      if (::chdir("..") != 0 || ::rmdir(name.c_str()) != 0) {
        fuzz_fail("cannot remove an extracted directory");
      }
      continue;
    }
    if (!S_ISREG(st.st_mode)) {
      fuzz_fail("the run made something that is neither a file nor a directory",
                st.st_mode);
    }
    const uint64_t size = static_cast<uint64_t>(st.st_size);
    if (depth == 0 && name == archive_file) {
      if (!same_bytes(archive_file, b.archive, b.archive_size)) {
        fuzz_fail("the archive was changed", size, b.archive_size);
      }
    } else if (depth == 0 && name == "settypes") {
      if (!extract_target) {
        fuzz_fail("a log was written outside extract mode");
      }
      if (size > b.log) {
        fuzz_fail("the settypes log is longer than the input allows", size, b.log);
      }
    } else {
      if (!extract_target) {
        fuzz_fail("a file was written outside extract mode", size);
      }
      if (size > b.file) {
        fuzz_fail("an extracted file is longer than the input allows", size, b.file);
      }
    }
    if (::unlink(name.c_str()) != 0) {
      fuzz_fail("unlink");
    }
  }
}

void expect_only(const std::string& dir, const char* only) {
  if (::chdir(dir.c_str()) != 0) {
    fuzz_fail("chdir to a check directory");
  }
  const std::vector<std::string> names = names_in_cwd();
  if (names.size() != 1 || names[0] != only) {
    for (const std::string& n : names) {
      std::fprintf(stderr, "found %s/%s\n", dir.c_str(), n.c_str());
    }
    fuzz_fail("something was created outside the current directory");
  }
}

uint64_t largest_le32(const uint8_t* p, size_t n) {
  uint64_t best = 0;
  for (size_t i = 0; i + 4 <= n; ++i) {
    const uint64_t v = p[i] | p[i + 1] << 8 | p[i + 2] << 16 |
                       static_cast<uint64_t>(p[i + 3]) << 24;
    best = v > best ? v : best;
  }
  return best;
}

int remove_one(const char* path, const struct stat*, int, struct FTW*) {
  (void)::remove(path);  // go on whatever is left
  return 0;
}

// At exit the scratch tree goes, whatever a last input left in it.
void remove_scratch() {
  if (base.empty() || ::chdir("/") != 0) {
    return;
  }
  (void)::nftw(base.c_str(), remove_one, 16, FTW_DEPTH | FTW_PHYS);
}

void write_archive(const uint8_t* p, size_t n) {
  const int fd = ::open(archive_file, O_WRONLY | O_CREAT | O_TRUNC, 0644);
  if (fd < 0 || (n > 0 && ::write(fd, p, n) != static_cast<ssize_t>(n)) ||
      ::close(fd) != 0) {
    fuzz_fail("cannot write the archive");
  }
}

}  // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***) {
  fuzz_quiet_stdio();
  base = fuzz_scratch_dir("arxtra-fuzz-");
  std::atexit(remove_scratch);
  outer = base + "/outer";
  run = outer + "/run";
  if (::mkdir(outer.c_str(), 0755) != 0) {
    fuzz_fail("mkdir outer");
  }
  return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  FuzzBytes in{data, size};
  const uint8_t flags = in.u8();
  Bounds b;
  b.archive = in.p;
  b.archive_size = in.n;
  b.file = largest_le32(in.p, in.n);
  b.log = (in.n / 25 + 1) * (64 + 2 * max_host_path);

  if (::mkdir(run.c_str(), 0755) != 0 || ::chdir(run.c_str()) != 0) {
    fuzz_fail("cannot make the run directory");
  }
  write_archive(in.p, in.n);

  ActionOptions o;
  o.mode = Mode::extract;
  if (!extract_target) {
    o.mode = (flags & 0xC0) == 0xC0 ? Mode::list : Mode::test;
  }
  o.quiet = (flags & 1) != 0;
  const bool verbose = ((flags >> 1) & 1) != 0;
  const ArchiveOptions ao{.lowercase = ((flags >> 4) & 1) != 0,
                          .retry = ((flags >> 2) & 1) != 0 && o.mode != Mode::list};
  o.append_type = ((flags >> 3) & 1) != 0;
  o.force = ((flags >> 5) & 1) != 0;
  o.stamp = ((flags >> 6) & 1) == 0;
  if ((flags & 0x80) != 0) {
    o.selection.names = {"A"};
  }

  // A fresh decoder and archive record: the state of a program start.
  Decoder decoder;
  if (!allocate_decoder(decoder)) {
    fuzz_fail("allocate_decoder");
  }
  {
    Archive archive;
    if (open_archive(archive, archive_file, ao) == OpenResult::cannot_open) {
      fuzz_fail("cannot open the archive");
    }
    TextReporter reporter("arxtra", o.mode, o.quiet, verbose);
    ConsoleQuestions questions;
    (void)run_action(archive, decoder, o, reporter, &questions);
  }
  std::fflush(stdout);

  expect_only(base, "outer");
  expect_only(outer, "run");
  if (::chdir(run.c_str()) != 0) {
    fuzz_fail("chdir run");
  }
  check_and_clear(b, 0);
  if (::chdir(outer.c_str()) != 0 || ::rmdir(run.c_str()) != 0) {
    fuzz_fail("cannot remove the run directory");
  }
  return 0;
}
