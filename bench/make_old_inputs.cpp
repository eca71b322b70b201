// Writes one-entry ARC-format archives of the squeezed and old crunched
// methods for bench/run.sh, with the test suite's encoders (whose output
// Debian's arc reads back byte for byte):
//
//   make_old_inputs squeezed|crunched5|crunched6|crunched7 PLAIN OUT [NAME]
//
// NAME is the entry's name (default bench.bin).
// Built by run.sh together with tests/support/{squeeze_encoder,
// crunch_old_encoder,encoders,archive_builder}.cpp and fuzz/read_file.cpp.
#include <cstdio>
#include <string>

#include "support/archive_builder.h"
#include "support/crunch_old_encoder.h"
#include "support/squeeze_encoder.h"

std::string read_file(const std::string& path);

int main(int argc, char** argv) {
  if (argc != 4 && argc != 5) {
    std::fprintf(stderr,
                 "usage: make_old_inputs squeezed|crunched5|crunched6|crunched7 "
                 "PLAIN OUT [NAME]\n");
    return 2;
  }
  const std::string method = argv[1];
  const std::string plain = read_file(argv[2]);
  std::string data;
  uint8_t comptype = 0;
  if (method == "squeezed") {
    data = squeeze(plain);
    comptype = 4;
  } else if (method.size() == 9 && method.rfind("crunched", 0) == 0 &&
             method[8] >= '5' && method[8] <= '7') {
    comptype = static_cast<uint8_t>(method[8] - '0');
    data = crunch_old(plain, comptype);
  } else {
    std::fprintf(stderr, "make_old_inputs: unknown method %s\n", argv[1]);
    return 2;
  }
  const std::string archive =
      arc_entry(coded_entry(comptype, argc == 5 ? argv[4] : "bench.bin", data, plain)) + arc_end();
  std::FILE* f = std::fopen(argv[3], "wb");
  if (f == nullptr || std::fwrite(archive.data(), 1, archive.size(), f) != archive.size() ||
      std::fclose(f) != 0) {
    std::fprintf(stderr, "make_old_inputs: cannot write %s\n", argv[3]);
    return 1;
  }
  return 0;
}
