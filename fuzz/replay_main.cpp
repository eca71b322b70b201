// Replays inputs through a fuzz target without libFuzzer, so that the
// regression inputs run in the ordinary (g++, ASan) builds under ctest:
// each argument is a file or a directory whose files are replayed in name
// order. A failed check aborts, as it does under the fuzzer. The slowest
// input is named at the end (for information only: nothing is timed).
#include <dirent.h>
#include <sys/stat.h>

#include <algorithm>
#include <chrono>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

extern "C" int LLVMFuzzerInitialize(int* argc, char*** argv);
extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size);

namespace {

std::vector<std::string> inputs_of(const std::string& path) {
  struct stat st;
  if (::stat(path.c_str(), &st) != 0) {
    return {};  // no such directory: nothing to replay
  }
  if (!S_ISDIR(st.st_mode)) {
    return {path};
  }
  std::vector<std::string> files;
  if (DIR* d = ::opendir(path.c_str())) {
    while (const dirent* e = ::readdir(d)) {
      if (e->d_name[0] != '.') {
        files.push_back(path + "/" + e->d_name);
      }
    }
    ::closedir(d);
  }
  std::sort(files.begin(), files.end());
  return files;
}

}  // namespace

int main(int argc, char** argv) {
  std::vector<std::string> files;
  for (int i = 1; i < argc; ++i) {
    // Made absolute: the walk targets change directory as they run.
    char* full = ::realpath(argv[i], nullptr);
    const std::string arg = full != nullptr ? full : argv[i];
    std::free(full);
    for (const std::string& f : inputs_of(arg)) {
      files.push_back(f);
    }
  }
  LLVMFuzzerInitialize(&argc, &argv);
  const bool verbose = files.size() <= 100;
  double slowest = 0;
  std::string slowest_name;
  for (const std::string& f : files) {
    std::ifstream in(f, std::ios::binary);
    const std::string bytes((std::istreambuf_iterator<char>(in)),
                            std::istreambuf_iterator<char>());
    if (verbose) {
      std::fprintf(stderr, "replaying %s (%zu bytes)\n", f.c_str(), bytes.size());
    }
    const auto start = std::chrono::steady_clock::now();
    LLVMFuzzerTestOneInput(reinterpret_cast<const uint8_t*>(bytes.data()),
                           bytes.size());
    const std::chrono::duration<double> took =
        std::chrono::steady_clock::now() - start;
    if (took.count() > slowest) {
      slowest = took.count();
      slowest_name = f;
    }
  }
  std::fprintf(stderr, "replayed %zu inputs; the slowest took %.3f s (%s)\n",
               files.size(), slowest, slowest_name.c_str());
  return 0;
}
