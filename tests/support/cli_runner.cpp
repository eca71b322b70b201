#include "support/cli_runner.h"

#include <dirent.h>
#include <fcntl.h>
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <sstream>

namespace {

void write_file(const std::string& path, const std::string& bytes) {
  // Make parent directories as needed.
  for (size_t slash = path.find('/', 1); slash != std::string::npos;
       slash = path.find('/', slash + 1)) {
    ::mkdir(path.substr(0, slash).c_str(), 0777);
  }
  std::ofstream f(path, std::ios::binary);
  f.write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
}

// The names in the directory open at `fd`, sorted, without "." and "..".
// Takes `fd` over and closes it.
std::vector<std::string> names_in(int fd) {
  std::vector<std::string> names;
  DIR* d = ::fdopendir(fd);
  if (d == nullptr) {
    ::close(fd);
    return names;
  }
  while (dirent* e = ::readdir(d)) {
    if (std::strcmp(e->d_name, ".") != 0 && std::strcmp(e->d_name, "..") != 0) {
      names.push_back(e->d_name);
    }
  }
  ::closedir(d);
  std::sort(names.begin(), names.end());
  return names;
}

std::string read_at(int dir_fd, const std::string& name) {
  std::string bytes;
  const int fd = ::openat(dir_fd, name.c_str(), O_RDONLY | O_NOFOLLOW);
  if (fd < 0) {
    return bytes;
  }
  char buf[65536];
  ssize_t got;
  while ((got = ::read(fd, buf, sizeof buf)) > 0) {
    bytes.append(buf, static_cast<size_t>(got));
  }
  ::close(fd);
  return bytes;
}

// Walks the tree below the directory open at `dir_fd` (closed here) by
// relative names, so that trees deeper than the host's path limit are seen
// whole; `rel` is that directory's path in the result.
void collect_at(int dir_fd, const std::string& rel, CliResult& r) {
  const int list_fd = ::dup(dir_fd);
  for (const std::string& name : names_in(list_fd)) {
    const std::string child = rel.empty() ? name : rel + "/" + name;
    struct stat st;
    if (::fstatat(dir_fd, name.c_str(), &st, AT_SYMLINK_NOFOLLOW) != 0) {
      continue;
    }
    if (S_ISLNK(st.st_mode)) {
      r.links.push_back(child);
    } else if (S_ISDIR(st.st_mode)) {
      r.dirs.push_back(child);
      r.dir_mtimes[child] = st.st_mtime;
      const int sub =
          ::openat(dir_fd, name.c_str(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW);
      if (sub >= 0) {
        collect_at(sub, child, r);
      }
    } else if (S_ISREG(st.st_mode)) {
      FileInfo info;
      info.bytes = read_at(dir_fd, name);
      info.mtime = st.st_mtime;
      info.atime = st.st_atime;
      r.files[child] = std::move(info);
    } else {
      r.specials.push_back(child);
    }
  }
  ::close(dir_fd);
}

void collect(const std::string& root, const std::string& rel, CliResult& r) {
  const std::string dir = rel.empty() ? root : root + "/" + rel;
  const int fd = ::open(dir.c_str(), O_RDONLY | O_DIRECTORY);
  if (fd >= 0) {
    collect_at(fd, rel, r);
  }
}

// Removes `name` in the directory open at `parent_fd`, whatever its depth.
void remove_at(int parent_fd, const std::string& name) {
  struct stat st;
  if (::fstatat(parent_fd, name.c_str(), &st, AT_SYMLINK_NOFOLLOW) != 0) {
    return;
  }
  if (S_ISDIR(st.st_mode)) {
    ::fchmodat(parent_fd, name.c_str(), 0700, 0);
    const int fd =
        ::openat(parent_fd, name.c_str(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW);
    if (fd >= 0) {
      for (const std::string& n : names_in(::dup(fd))) {
        remove_at(fd, n);
      }
      ::close(fd);
    }
    ::unlinkat(parent_fd, name.c_str(), AT_REMOVEDIR);
    return;
  }
  ::unlinkat(parent_fd, name.c_str(), 0);
}

void remove_tree(const std::string& path) {
  remove_at(AT_FDCWD, path);
}

}  // namespace

const std::string& CliResult::file(const std::string& path) const {
  static const std::string missing;
  auto it = files.find(path);
  return it == files.end() ? missing : it->second.bytes;
}

std::string padded(const std::string& path) {
  size_t characters = 0;
  for (char c : path) {
    characters += (static_cast<unsigned char>(c) & 0xC0) != 0x80;
  }
  std::string s = path;
  if (s.size() > 4095) {
    size_t cut = 4095;
    while (cut > 0 && (static_cast<unsigned char>(s[cut]) & 0xC0) == 0x80) {
      --cut;
    }
    return s.substr(0, cut) + "...";
  }
  if (characters < 30) {
    s.append(30 - characters, ' ');
  }
  return s;
}

std::vector<std::string> lines_of(const std::string& text) {
  std::vector<std::string> lines;
  size_t start = 0;
  while (start < text.size()) {
    const size_t end = text.find('\n', start);
    lines.push_back(text.substr(start, end - start));
    start = end == std::string::npos ? text.size() : end + 1;
  }
  return lines;
}

std::string read_file(const std::string& path) {
  std::ifstream f(path, std::ios::binary);
  std::ostringstream s;
  s << f.rdbuf();
  return s.str();
}

bool file_exists(const std::string& path) {
  struct stat st;
  return ::stat(path.c_str(), &st) == 0;
}

std::vector<std::string> preload_env(const std::string& library,
                                     const std::vector<std::string>& settings) {
  const char* asan = std::getenv("ASAN_OPTIONS");
  std::vector<std::string> env = settings;
  env.push_back("LD_PRELOAD=" + library);
  env.push_back(std::string("ASAN_OPTIONS=") + (asan ? asan : "") +
                ":verify_asan_link_order=0");
  return env;
}

std::vector<std::string> full_disk_env(uint64_t offset) {
  return preload_env(ARXTRA_WRITE_FAULT_LIB,
                     {"ARXTRA_FAIL_WRITE_AT=" + std::to_string(offset)});
}

std::vector<std::string> refuse_create_env(int nth) {
  return preload_env(ARXTRA_WRITE_FAULT_LIB,
                     {"ARXTRA_FAIL_CREATE=" + std::to_string(nth)});
}

std::vector<std::string> refuse_mkdir_env() {
  return preload_env(ARXTRA_WRITE_FAULT_LIB, {"ARXTRA_FAIL_MKDIR=1"});
}

std::vector<std::string> signal_at_write_env(int sig, uint64_t offset) {
  return preload_env(ARXTRA_WRITE_FAULT_LIB,
                     {"ARXTRA_SIGNAL_AT_WRITE=" + std::to_string(sig) + ":" +
                      std::to_string(offset)});
}

std::vector<std::string> pause_at_write_env(uint64_t offset) {
  return preload_env(ARXTRA_WRITE_FAULT_LIB,
                     {"ARXTRA_PAUSE_AT_WRITE=" + std::to_string(offset)});
}

std::string read_test_data(const std::string& name) {
  return read_file(std::string(ARXTRA_TEST_DATA) + "/" + name);
}

CliResult run_cli(const std::vector<std::string>& args,
                  const CliOptions& options) {
  CliResult r;
  const char* tmp = std::getenv("TMPDIR");
  std::string base_template =
      std::string(tmp ? tmp : "/tmp") + "/arxtra-test-XXXXXX";
  std::vector<char> buf(base_template.begin(), base_template.end());
  buf.push_back('\0');
  if (::mkdtemp(buf.data()) == nullptr) {
    ADD_FAILURE() << "mkdtemp failed";
    return r;
  }
  const std::string base = buf.data();
  const std::string io = base + "/io";
  // The run directory sits two levels down, so that a path that climbs
  // one or two levels out of it still lands where the check below looks.
  const std::string cwd = base + "/a/b/cwd";
  ::mkdir(io.c_str(), 0700);
  ::mkdir((base + "/a").c_str(), 0777);
  ::mkdir((base + "/a/b").c_str(), 0777);
  ::mkdir(cwd.c_str(), 0777);
  for (const auto& [path, bytes] : options.files) {
    write_file(cwd + "/" + path, bytes);
  }
  if (options.setup) {
    options.setup(cwd);
  }
  write_file(io + "/stdin", options.stdin_bytes);

  pid_t pid = ::fork();
  if (pid == 0) {
    int in = ::open((io + "/stdin").c_str(), O_RDONLY);
    int out =
        ::open((io + "/stdout").c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
    int err =
        ::open((io + "/stderr").c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
    ::dup2(in, 0);
    ::dup2(out, 1);
    ::dup2(err, 2);
    if (::chdir(cwd.c_str()) != 0) {
      ::_exit(126);
    }
    ::setenv("TZ", "UTC", 1);
    for (const std::string& e : options.env) {
      ::putenv(const_cast<char*>(e.c_str()));
    }
    if (options.in_child) {
      options.in_child();
    }
    std::vector<char*> argv;
    argv.push_back(const_cast<char*>(
        options.argv0 ? options.argv0->c_str() : ARXTRA_BINARY));
    for (const std::string& a : args) {
      argv.push_back(const_cast<char*>(a.c_str()));
    }
    argv.push_back(nullptr);
    ::execv(ARXTRA_BINARY, argv.data());
    ::_exit(127);
  }
  if (options.while_running) {
    options.while_running(pid, io + "/stdout");
  }
  int wstatus = 0;
  const int polls = options.timeout_seconds * 100;
  bool done = false;
  bool signalled = false;
  for (int i = 0; i < polls; ++i) {
    if (::waitpid(pid, &wstatus, WNOHANG) == pid) {
      done = true;
      break;
    }
    if (options.signal != 0 && !signalled && options.signal_when &&
        options.signal_when(cwd)) {
      ::kill(pid, options.signal);
      signalled = true;
    }
    ::usleep(10000);
  }
  if (options.signal != 0 && !signalled) {
    ADD_FAILURE() << "the run ended before it was signalled";
  }
  if (!done) {
    ::kill(pid, SIGKILL);
    ::waitpid(pid, &wstatus, 0);
    ADD_FAILURE() << "arxtra did not finish within " << options.timeout_seconds
                  << " s";
  } else if (WIFEXITED(wstatus)) {
    r.status = WEXITSTATUS(wstatus);
  } else if (WIFSIGNALED(wstatus)) {
    r.signal = WTERMSIG(wstatus);
  }
  r.out = read_file(io + "/stdout");
  r.err = read_file(io + "/stderr");
  collect(cwd, "", r);
  // arxtra's temporary files never outlive a run that ends on its own or
  // by SIGINT, SIGTERM or SIGHUP.
  for (const std::vector<std::string>* names :
       {&r.dirs, &r.links, &r.specials}) {
    for (const std::string& n : *names) {
      EXPECT_EQ(n.find(".arxtra:"), std::string::npos) << "left behind: " << n;
    }
  }
  for (const auto& [path, info] : r.files) {
    EXPECT_EQ(path.find(".arxtra:"), std::string::npos)
        << "left behind: " << path;
  }
  CliResult around;
  collect(base, "", around);
  for (const std::string& d : around.dirs) {
    if (d != "io" && d != "a" && d != "a/b" && d.rfind("a/b/cwd", 0) != 0) {
      r.outside.push_back(d);
    }
  }
  for (const auto& [path, info] : around.files) {
    if (path.rfind("io/", 0) != 0 && path.rfind("a/b/cwd/", 0) != 0) {
      r.outside.push_back(path);
    }
  }
  for (const std::string& l : around.links) {
    if (l.rfind("a/b/cwd/", 0) != 0) {
      r.outside.push_back(l);
    }
  }
  if (std::getenv("KEEP_TEST_DIR") == nullptr) {
    remove_tree(base);
  } else {
    std::fprintf(stderr, "kept test directory %s\n", base.c_str());
  }
  return r;
}
