/*
 * Runs the program under test in a child process and looks after the directory it runs in, by
 * POSIX calls. A run opens a pseudo-terminal if one is wanted, forks, redirects the child's
 * standard streams, changes directory and executes the binary, while the parent polls for its end,
 * passes on terminal output, sends a signal when asked and kills it after the timeout. Collecting
 * and removing a tree both go down by directory descriptors and names relative to them, without
 * following links inside the tree, so neither depth nor a link leads them astray.
 */
#include <dirent.h>
#include <fcntl.h>
#include <signal.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <termios.h>
#include <unistd.h>

#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <fstream>

#include "support/cli_platform.h"

namespace {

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
  // readdir gives names in no particular order; sorting makes the collected lists the same on
  // every file system.
  std::sort(names.begin(), names.end());
  return names;
}

// Empty both for an empty file and for one that cannot be opened. O_NOFOLLOW makes the open fail
// on a symbolic link.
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
  // names_in closes the descriptor it is given, and `dir_fd` is still needed for the calls below,
  // so it gets a duplicate. The names are read whole before going deeper, which leaves one open
  // descriptor for each level.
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
      // Recorded before it is opened, so a directory that cannot be read is still listed, only
      // without its contents.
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
      // Both times come from the fstatat made before read_at, so reading the file here does not
      // disturb the access time a test sees.
      info.atime = st.st_atime;
      r.files[child] = std::move(info);
    } else {
      // FIFOs, sockets and devices are noted by name and not opened: opening a FIFO for reading
      // would wait for a writer.
      r.specials.push_back(child);
    }
  }
  ::close(dir_fd);
}

// Removes `name` in the directory open at `parent_fd`, whatever its depth.
void remove_at(int parent_fd, const std::string& name) {
  struct stat st;
  if (::fstatat(parent_fd, name.c_str(), &st, AT_SYMLINK_NOFOLLOW) != 0) {
    return;
  }
  // The mode is set first because a run may leave directories that cannot be listed or written to.
  // The contents go before the directory itself, since AT_REMOVEDIR takes only an empty one.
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

}  // namespace

namespace cli_platform {

std::string make_temp_dir(const std::string& prefix) {
  const char* tmp = std::getenv("TMPDIR");
  std::string base_template =
      std::string(tmp ? tmp : "/tmp") + "/" + prefix + "XXXXXX";
  // mkdtemp writes the name it chose over the six X's, so it needs a writable buffer ending in a
  // zero byte.
  std::vector<char> buf(base_template.begin(), base_template.end());
  buf.push_back('\0');
  if (::mkdtemp(buf.data()) == nullptr) {
    return "";
  }
  return buf.data();
}

void make_dir(const std::string& path) { ::mkdir(path.c_str(), 0777); }

// For "/tmp/x/t/f" this tries /tmp, /tmp/x and /tmp/x/t in turn; the search starts at 1 to skip
// the leading slash, and a directory that already exists just makes its mkdir fail, which is
// ignored.
void write_file(const std::string& path, const std::string& bytes) {
  // Make parent directories as needed.
  for (size_t slash = path.find('/', 1); slash != std::string::npos;
       slash = path.find('/', slash + 1)) {
    ::mkdir(path.substr(0, slash).c_str(), 0777);
  }
  std::ofstream f(path, std::ios::binary);
  f.write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
}

namespace {

// A pseudo-terminal that echoes nothing and writes bytes as they are;
// false when none can be had.
bool open_terminal(int& master, int& slave) {
  master = ::posix_openpt(O_RDWR | O_NOCTTY);
  if (master < 0 || ::grantpt(master) != 0 || ::unlockpt(master) != 0) {
    return false;
  }
  const char* name = ::ptsname(master);
  slave = name != nullptr ? ::open(name, O_RDWR | O_NOCTTY) : -1;
  if (slave < 0) {
    ::close(master);
    return false;
  }
  termios t{};
  ::tcgetattr(slave, &t);
  // Without echo the typed answers do not turn up among the program's output, and without OPOST a
  // "\n" is not turned into "\r\n".
  t.c_lflag &= ~static_cast<tcflag_t>(ECHO | ECHOE | ECHOK | ECHONL);
  t.c_oflag &= ~static_cast<tcflag_t>(OPOST);
  ::tcsetattr(slave, TCSANOW, &t);
  ::fcntl(master, F_SETFL, ::fcntl(master, F_GETFL) | O_NONBLOCK);
  return true;
}

// What the terminal shows so far, appended to `to`.
void drain_terminal(int master, int to) {
  char buf[4096];
  for (;;) {
    // open_terminal made the master non-blocking, so read fails at once when nothing is waiting
    // and the loop ends instead of hanging.
    const ssize_t n = ::read(master, buf, sizeof buf);
    if (n <= 0) {
      return;
    }
    (void)!::write(to, buf, static_cast<size_t>(n));
  }
}

}  // namespace

ProgramEnd run_program(const ProgramRun& run) {
  ProgramEnd end;
  int master = -1;
  int slave = -1;
  const bool terminal = run.stdin_terminal || run.stdout_terminal;
  if (terminal && !open_terminal(master, slave)) {
    return end;
  }
  // The parent's own handle for copying terminal output into the file; O_CLOEXEC keeps it out of
  // the executed program.
  const int shown = ::open(run.stdout_path.c_str(),
                           O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0600);
  pid_t pid = ::fork();
  if (pid == 0) {
    int in = run.stdin_terminal ? slave : ::open(run.stdin_path.c_str(), O_RDONLY);
    int out = run.stdout_terminal
                  ? slave
                  : ::open(run.stdout_path.c_str(), O_WRONLY | O_CREAT | O_TRUNC,
                           0600);
    int err = ::open(run.stderr_path.c_str(), O_WRONLY | O_CREAT | O_TRUNC,
                     0600);
    ::dup2(in, 0);
    ::dup2(out, 1);
    ::dup2(err, 2);
    if (terminal) {
      ::close(master);
      ::close(slave);
    }
    // Comes after the opens above, so relative stream paths still resolve against the test's
    // directory.
    if (::chdir(run.cwd.c_str()) != 0) {
      ::_exit(126);
    }
    ::setenv("TZ", "UTC", 1);
    // putenv keeps the pointer, not a copy; `run` outlives it up to the exec. Set after TZ, an
    // entry in `env` can replace UTC.
    for (const std::string& e : run.env) {
      ::putenv(const_cast<char*>(e.c_str()));
    }
    if (run.in_child) {
      run.in_child();
    }
    std::vector<char*> argv;
    argv.push_back(const_cast<char*>(run.argv0.c_str()));
    for (const std::string& a : run.args) {
      argv.push_back(const_cast<char*>(a.c_str()));
    }
    argv.push_back(nullptr);
    ::execv(ARXTRA_BINARY, argv.data());
    ::_exit(127);
  }
  if (terminal) {
    ::close(slave);
    if (run.stdin_terminal) {
      // Typed ahead: the terminal keeps it until the program reads.
      (void)!::write(master, run.typed.data(), run.typed.size());
    }
  }
  if (run.while_running) {
    run.while_running(pid, run.stdout_path);
  }
  int wstatus = 0;
  // One poll every 10 ms, a hundred a second: the default of 60 seconds gives 6000 polls, counted
  // from when while_running returns.
  const int polls = run.timeout_seconds * 100;
  for (int i = 0; i < polls; ++i) {
    // Drained on each round, since a program writing to a full terminal buffer would block, and
    // once more after its end for what it wrote last.
    if (run.stdout_terminal) {
      drain_terminal(master, shown);
    }
    if (::waitpid(pid, &wstatus, WNOHANG) == pid) {
      if (run.stdout_terminal) {
        drain_terminal(master, shown);
      }
      if (terminal) {
        ::close(master);
      }
      ::close(shown);
      if (WIFEXITED(wstatus)) {
        end.status = WEXITSTATUS(wstatus);
      } else if (WIFSIGNALED(wstatus)) {
        end.signal = WTERMSIG(wstatus);
      }
      return end;
    }
    // `signalled` makes sure the signal is sent once, though signal_when may hold on later polls
    // too.
    if (run.signal != 0 && !end.signalled && run.signal_when &&
        run.signal_when(run.cwd)) {
      ::kill(pid, run.signal);
      end.signalled = true;
    }
    ::usleep(10000);
  }
  ::kill(pid, SIGKILL);
  ::waitpid(pid, &wstatus, 0);
  if (terminal) {
    ::close(master);
  }
  ::close(shown);
  end.timed_out = true;
  return end;
}

void collect_tree(const std::string& root, CliResult& r) {
  const int fd = ::open(root.c_str(), O_RDONLY | O_DIRECTORY);
  if (fd >= 0) {
    collect_at(fd, "", r);
  }
}

std::string program_path(const std::string& path) { return path; }

bool read_times(const std::string& path, time_t* mtime, time_t* atime) {
  struct stat st;
  if (::stat(path.c_str(), &st) != 0) {
    return false;
  }
  *mtime = st.st_mtime;
  *atime = st.st_atime;
  return true;
}

bool write_times(const std::string& path, time_t t) {
  // utimensat takes the access time first, then the modification time; both become `t` in whole
  // seconds.
  const struct timespec times[2] = {{t, 0}, {t, 0}};
  return ::utimensat(AT_FDCWD, path.c_str(), times, 0) == 0;
}

// For an absolute path the descriptor argument is ignored, so remove_at can start from the root of
// the tree as from any entry in it.
void remove_tree(const std::string& path) { remove_at(AT_FDCWD, path); }

}  // namespace cli_platform
