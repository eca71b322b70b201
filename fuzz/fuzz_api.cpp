// The C interface (include/arxtra.h) on arbitrary archive bytes: open from
// memory, walk every entry and ask it everything, read its bytes piece by
// piece or copy them out, test the archive and extract it, checking the
// interface's promises on the way.
//
// Input: one control byte, then the archive's bytes.
//   bit 0 lowercase names          bit 1 retry after a bad header
//   bits 2-3 the read size: 1, 7, 512 or 65536 bytes
//   bit 4 copy (arxtra_copy) every other file instead of reading it
//   bit 5 test the archive (arxtra_test) after the walk
//   bit 6 extract it into a fresh directory (arxtra_extract), with the
//         naming in the low two bits of the archive's first byte and the
//         files overwritten when bit 7 is set too
//   bit 7 alone (bits 5 and 6 clear): convert it into a Zip
//         (arxtra_to_zip; HostFS names when the archive's first byte is
//         odd), then test that Zip
//
// Promised, and checked:
//   - every call returns ARXTRA_OK or one of the interface's codes;
//   - an entry comes only with ARXTRA_OK; after a failed next_entry the
//     same code comes again, and no entry;
//   - every string is there; a file type is -1 or 0-0xFFF; a date names a
//     month of the year;
//   - a read never hands out more bytes than the entry's size; at the end
//     the verdict is one of those a read may give, and it stays;
//   - a test's result has the test's status, and a code and message for
//     each problem;
//   - an extraction leaves nothing outside its directory, and nothing in
//     it but directories and regular files;
//   - a Zip made of the files that came out whole tests whole.
#include <dirent.h>
#include <ftw.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

#include "arxtra.h"
#include "fuzz_support.h"

namespace {

std::string base;  // <tmp>/arxtra-fuzz-api-XXXXXX: holds only out/ in a run
std::string out;   // base/out

bool known(int code) { return code >= ARXTRA_OK && code <= ARXTRA_ERR_CALLBACK; }

void expect_known(int code, const char* what) {
  if (!known(code)) {
    fuzz_fail(what, static_cast<unsigned long long>(code));
  }
}

void check_entry(const arxtra_entry* e) {
  if (std::strlen(arxtra_entry_path(e)) > 1u << 20) {
    fuzz_fail("an entry path longer than any archive can make");
  }
  size_t n = 0;
  const char* archived = arxtra_entry_archived_path(e, &n);
  if (archived == nullptr || std::strlen(archived) != n) {
    fuzz_fail("the archived path and its size differ");
  }
  for (int naming = 0; naming < 3; ++naming) {
    if (arxtra_entry_host_path(e, naming) == nullptr) {
      fuzz_fail("no host path", static_cast<unsigned long long>(naming));
    }
  }
  if (arxtra_entry_host_path(e, 3) != nullptr) {
    fuzz_fail("a host path for an unknown naming");
  }
  (void)arxtra_entry_method_name(e);
  const int type = arxtra_entry_file_type(e);
  if (type < -1 || type > 0xFFF) {
    fuzz_fail("file type out of range", static_cast<unsigned long long>(type));
  }
  if (!arxtra_entry_has_riscos_info(e) &&
      (arxtra_entry_load(e) | arxtra_entry_exec(e) | arxtra_entry_attributes(e)) != 0) {
    fuzz_fail("addresses without RISC OS information");
  }
  arxtra_date d;
  const int dated = arxtra_entry_date(e, &d);
  if (dated < 0 || dated > 1 || (dated == 1 && (d.month < 1 || d.month > 12))) {
    fuzz_fail("a date that names no month", static_cast<unsigned long long>(dated));
  }
}

bool read_verdict(int code) {
  // (A damaged entry's header is its verdict: ARXTRA_ERR_BAD_HEADER.)
  return code == ARXTRA_OK || code == ARXTRA_ERR_CRC || code == ARXTRA_ERR_READ ||
         code == ARXTRA_ERR_UNSUPPORTED || code == ARXTRA_ERR_NO_MEMORY ||
         code == ARXTRA_ERR_BAD_HEADER;
}

void read_entry(arxtra_archive* a, const arxtra_entry* e, size_t piece) {
  static uint8_t buffer[65536];
  const uint64_t size = arxtra_entry_size(e);
  uint64_t total = 0;
  size_t got = 0;
  int code;
  while ((code = arxtra_read(a, buffer, piece, &got)) == ARXTRA_OK && got > 0) {
    if (got > piece) {
      fuzz_fail("a read handed out more than asked", got, piece);
    }
    total += got;
    if (total > size) {
      fuzz_fail("a read handed out more than the entry's size", total, size);
    }
  }
  if (got != 0 || !read_verdict(code)) {
    fuzz_fail("a read ended without a verdict", static_cast<unsigned long long>(code));
  }
  if (arxtra_read(a, buffer, piece, &got) != code || got != 0) {
    fuzz_fail("a read's verdict changed");
  }
}

struct Counted {
  uint64_t bytes = 0;
};

int count_bytes(void* context, const void*, size_t n) {
  static_cast<Counted*>(context)->bytes += n;
  return 0;
}

void copy_entry(arxtra_archive* a, const arxtra_entry* e) {
  Counted c;
  const int code = arxtra_copy(a, count_bytes, &c);
  if (!read_verdict(code) && code != ARXTRA_ERR_CALLBACK) {
    fuzz_fail("a copy ended without a verdict", static_cast<unsigned long long>(code));
  }
  if (c.bytes > arxtra_entry_size(e)) {
    fuzz_fail("a copy handed out more than the entry's size", c.bytes,
              arxtra_entry_size(e));
  }
}

void check_result(const arxtra_result* r, int code) {
  if (r == nullptr) {
    if (code != ARXTRA_ERR_NO_MEMORY) {
      fuzz_fail("no result", static_cast<unsigned long long>(code));
    }
    return;
  }
  if (arxtra_result_status(r) != code) {
    fuzz_fail("a result's status is not the call's");
  }
  for (size_t i = 0; i < arxtra_result_problem_count(r); ++i) {
    expect_known(arxtra_result_problem_code(r, i), "a problem's code");
    if (arxtra_result_problem_path(r, i) == nullptr ||
        arxtra_result_problem_message(r, i) == nullptr ||
        *arxtra_result_problem_message(r, i) == '\0') {
      fuzz_fail("a problem without its path or message");
    }
  }
  if (code == ARXTRA_OK && arxtra_result_problem_count(r) != 0) {
    fuzz_fail("problems in a result that is ok");
  }
}

int remove_one(const char* path, const struct stat*, int, struct FTW*) {
  (void)::remove(path);
  return 0;
}

// Checks what an extraction left below `dir` (no links, no special files)
// and that `base` holds nothing but out/.
void check_extracted() {
  DIR* d = ::opendir(base.c_str());
  if (d == nullptr) {
    fuzz_fail("opendir");
  }
  while (const dirent* e = ::readdir(d)) {
    if (std::strcmp(e->d_name, ".") != 0 && std::strcmp(e->d_name, "..") != 0 &&
        std::strcmp(e->d_name, "out") != 0) {
      fuzz_fail("something was made outside the target directory");
    }
  }
  ::closedir(d);
  (void)::nftw(
      out.c_str(),
      [](const char* path, const struct stat* st, int kind, struct FTW*) {
        if (kind != FTW_D && kind != FTW_DP && !(kind == FTW_F && S_ISREG(st->st_mode))) {
          std::fprintf(stderr, "%s\n", path);
          fuzz_fail("an extraction made a link or special file");
        }
        return 0;
      },
      16, FTW_PHYS);
  (void)::nftw(out.c_str(), remove_one, 16, FTW_DEPTH | FTW_PHYS);
}

void remove_scratch() {
  if (!base.empty()) {
    (void)::nftw(base.c_str(), remove_one, 16, FTW_DEPTH | FTW_PHYS);
  }
}

}  // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***) {
  fuzz_quiet_stdio();
  base = fuzz_scratch_dir("arxtra-fuzz-api-");
  out = base + "/out";
  std::atexit(remove_scratch);
  return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  FuzzBytes in{data, size};
  const uint8_t control = in.u8();
  const unsigned flags = (control & 1 ? ARXTRA_OPEN_LOWERCASE : 0u) |
                         (control & 2 ? ARXTRA_OPEN_RETRY : 0u);
  static const size_t pieces[4] = {1, 7, 512, 65536};
  const size_t piece = pieces[(control >> 2) & 3];

  arxtra_archive* a = nullptr;
  const int opened = arxtra_open_memory(in.p, in.n, flags, &a);
  if (opened != ARXTRA_OK) {
    if ((opened != ARXTRA_ERR_OPEN && opened != ARXTRA_ERR_NO_MEMORY) || a != nullptr) {
      fuzz_fail("open failed oddly", static_cast<unsigned long long>(opened));
    }
    return 0;
  }
  const arxtra_entry* e = nullptr;
  int code;
  unsigned files = 0;
  while ((code = arxtra_next_entry(a, &e)) == ARXTRA_OK && e != nullptr) {
    check_entry(e);
    if (arxtra_entry_kind(e) == ARXTRA_ENTRY_DIRECTORY) {
      continue;
    }
    // A large entry is copied: reading holds it in memory.
    const bool copy = ((control & 0x10) != 0 && (files & 1) != 0) ||
                      arxtra_entry_size(e) > (1u << 20);
    ++files;
    if (copy) {
      copy_entry(a, e);
    } else if ((files & 3) != 3) {  // and some are passed over unread
      read_entry(a, e, piece);
    }
  }
  expect_known(code, "next_entry's code");
  if (e != nullptr) {
    fuzz_fail("an entry with a failure");
  }
  if (arxtra_next_entry(a, &e) != code || e != nullptr) {
    fuzz_fail("the walk's end changed");
  }
  if ((control & 0x20) != 0) {
    arxtra_result* r = nullptr;
    const int tested = arxtra_test(a, &r);
    expect_known(tested, "test's code");
    check_result(r, tested);
    arxtra_result_free(r);
  }
  if ((control & 0x40) != 0) {
    const unsigned naming = in.n > 0 ? in.p[0] & 3 : 0;
    const unsigned extract_flags =
        (naming == 3 ? 0 : naming) | ((control & 0x80) != 0 ? ARXTRA_EXTRACT_OVERWRITE : 0);
    arxtra_result* r = nullptr;
    const int extracted =
        arxtra_extract(a, out.c_str(), nullptr, 0, extract_flags, nullptr, &r);
    expect_known(extracted, "extract's code");
    check_result(r, extracted);
    arxtra_result_free(r);
    check_extracted();
  }
  if ((control & 0xE0) == 0x80) {
    (void)::mkdir(out.c_str(), 0700);
    const std::string zip = out + "/z.zip";
    const unsigned zip_flags =
        in.n > 0 && (in.p[0] & 1) != 0 ? ARXTRA_ZIP_HOSTFS_NAMES : 0;
    arxtra_result* r = nullptr;
    const int zipped = arxtra_to_zip(a, zip.c_str(), nullptr, 0, zip_flags, &r);
    expect_known(zipped, "to_zip's code");
    check_result(r, zipped);
    const bool any_file = r != nullptr && arxtra_result_files(r) > 0;
    arxtra_result_free(r);
    struct stat st;
    if (any_file && ::stat(zip.c_str(), &st) == 0) {
      arxtra_archive* z = nullptr;
      if (arxtra_open_file(zip.c_str(), 0, &z) != ARXTRA_OK) {
        fuzz_fail("the Zip written cannot be opened");
      }
      const int tested = arxtra_test(z, nullptr);
      if (tested != ARXTRA_OK) {
        fuzz_fail("the Zip written does not test whole",
                  static_cast<unsigned long long>(tested));
      }
      arxtra_close(z);
    }
    check_extracted();
  }
  arxtra_close(a);
  return 0;
}
