// Helpers shared by the fuzz targets: quiet standard streams, a reader of
// control bytes from the fuzz input, and an in-memory file for OutStream.
#pragma once
#include <cstddef>
#include <cstdint>
#include <string>

// fd 0 reads /dev/null (the overwrite question hears "n"), fd 1 writes to
// /dev/null (messages cost nothing), the time zone is UTC.
void fuzz_quiet_stdio();

// Prints the message to stderr and aborts: libFuzzer keeps the input.
[[noreturn]] void fuzz_fail(const char* what, unsigned long long a = 0,
                            unsigned long long b = 0);

// Makes a new directory "<tmp>/<prefix>XXXXXX" and returns its path; <tmp>
// is $ARXTRA_FUZZ_TMP, else /dev/shm if it exists, else /tmp.
std::string fuzz_scratch_dir(const char* prefix);

// Control bytes taken from the front of the input; 0 once it runs out.
struct FuzzBytes {
  const uint8_t* p;
  size_t n;
  uint8_t u8() {
    if (n == 0) {
      return 0;
    }
    --n;
    return *p++;
  }
  uint16_t u16() { return static_cast<uint16_t>(u8() | u8() << 8); }
  uint32_t u32() { return u16() | static_cast<uint32_t>(u16()) << 16; }
};

// A file in memory (memfd): `path` opens it again (for open_out_stream,
// which truncates it), contents() reads it back.
class MemFile {
 public:
  MemFile();
  MemFile(const MemFile&) = delete;
  MemFile& operator=(const MemFile&) = delete;
  ~MemFile();
  const char* path() const { return path_.c_str(); }
  std::string contents() const;

 private:
  int fd_ = -1;
  std::string path_;
};
