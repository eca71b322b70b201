/*
 * Runs the arc program through the shell, handing it bytes and taking results back as files. Each
 * add or extract call makes its own scratch directory, writes its input there, changes into it
 * within the command and reads the outcome before the destructor deletes the directory.
 * Redirection keeps arc's messages out of the test output.
 */
#include "support/arc_tool.h"

#include <stdlib.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>

#include "support/cli_runner.h"
#include "support/linux_only.h"

namespace {

// A fresh scratch directory, removed with everything in it when it goes.
struct Scratch {
  std::string path;
  Scratch() {
    char tmpl[] = "/tmp/arxtra-arc-XXXXXX";
    if (::mkdtemp(tmpl) != nullptr) {
      path = tmpl;
    }
  }
  ~Scratch() {
    if (!path.empty()) {
      (void)std::system(("rm -rf '" + path + "'").c_str());
    }
  }
  Scratch(const Scratch&) = delete;
  Scratch& operator=(const Scratch&) = delete;
};

// The result of fclose counts too, since buffered bytes may reach the disk only then.
bool write_whole(const std::string& path, const std::string& bytes) {
  std::FILE* f = std::fopen(path.c_str(), "wb");
  if (f == nullptr) {
    return false;
  }
  const bool ok = std::fwrite(bytes.data(), 1, bytes.size(), f) == bytes.size();
  return std::fclose(f) == 0 && ok;
}

}  // namespace

// The Windows build's tests cannot start a Linux program.
bool have_arc() {
  return linux_build && std::system("command -v arc >/dev/null 2>&1") == 0;
}

std::string arc_add(const std::string& name, const std::string& content) {
  Scratch dir;
  if (dir.path.empty() || !write_whole(dir.path + "/" + name, content)) {
    return {};
  }
  // The name sits inside single quotes, so it must not contain one.
  const std::string cmd =
      "cd '" + dir.path + "' && arc a t.arc '" + name + "' >/dev/null 2>&1";
  if (std::system(cmd.c_str()) != 0) {
    return {};
  }
  return read_file(dir.path + "/t.arc");
}

ArcExtracted arc_extract(const std::string& archive, const std::string& name) {
  ArcExtracted r;
  Scratch dir;
  if (dir.path.empty() || !write_whole(dir.path + "/t.arc", archive)) {
    return r;
  }
  const std::string cmd =
      "cd '" + dir.path + "' && arc x t.arc > out.txt 2>&1";
  const int rc = std::system(cmd.c_str());
#ifdef _WIN32
  r.ran = rc != -1;
#else
  // A nonzero exit code still counts as ran; WIFEXITED rules out a shell ended by a signal.
  r.ran = rc != -1 && WIFEXITED(rc);
#endif
  r.output = read_file(dir.path + "/out.txt");
  if (::access((dir.path + "/" + name).c_str(), F_OK) == 0) {
    r.file = read_file(dir.path + "/" + name);
  }
  return r;
}
