// zlib's own deflate on a file, as the Zip writer runs it (raw deflate,
// streaming, 256 KiB at a time), the output thrown away: the benchmark's
// measure of what deflating costs by itself.
//   deflate_file LEVEL FILE
#include <zlib.h>

#include <cstdio>
#include <cstdlib>
#include <vector>

int main(int argc, char** argv) {
  if (argc != 3) {
    std::fprintf(stderr, "usage: deflate_file LEVEL FILE\n");
    return 2;
  }
  std::FILE* f = std::fopen(argv[2], "rb");
  if (f == nullptr) {
    return 1;
  }
  z_stream z{};
  if (deflateInit2(&z, std::atoi(argv[1]), Z_DEFLATED, -MAX_WBITS, 8,
                   Z_DEFAULT_STRATEGY) != Z_OK) {
    return 1;
  }
  std::vector<unsigned char> in(256 * 1024), out(512 * 1024);
  unsigned long long total = 0;
  int flush = Z_NO_FLUSH;
  do {
    const size_t got = std::fread(in.data(), 1, in.size(), f);
    flush = got < in.size() ? Z_FINISH : Z_NO_FLUSH;
    z.next_in = in.data();
    z.avail_in = static_cast<uInt>(got);
    do {
      z.next_out = out.data();
      z.avail_out = static_cast<uInt>(out.size());
      (void)deflate(&z, flush);
      total += out.size() - z.avail_out;
    } while (z.avail_out == 0);
  } while (flush != Z_FINISH);
  deflateEnd(&z);
  std::fclose(f);
  std::printf("%llu\n", total);
  return 0;
}
