// read_file for the decoder runner, without the test suite's command-line
// runner (which needs the test framework).
#include <fstream>
#include <iterator>
#include <string>

std::string read_file(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  return std::string(std::istreambuf_iterator<char>(in),
                     std::istreambuf_iterator<char>());
}
