// The CLI runner's system calls on Windows (and under Wine): wide-character
// Win32 calls, paths made absolute and given the extended-length prefix
// (\\?\) so that trees deeper than MAX_PATH are walked and removed whole.
#include <windows.h>

#include <algorithm>
#include <cstdlib>
#include <cwchar>

#include "support/cli_platform.h"

namespace {

// The conversion runs twice: the first call has no buffer and returns the number of UTF-16 units
// needed, the second fills a string of that size. The byte count is passed explicitly, so no
// terminating NUL is counted. Empty input returns early because MultiByteToWideChar() treats a
// length of 0 as an error.
std::wstring wide(const std::string& s) {
  if (s.empty()) {
    return std::wstring();
  }
  const int n = ::MultiByteToWideChar(CP_UTF8, 0, s.data(),
                                      static_cast<int>(s.size()), nullptr, 0);
  std::wstring w(static_cast<size_t>(n), L'\0');
  ::MultiByteToWideChar(CP_UTF8, 0, s.data(), static_cast<int>(s.size()),
                        w.data(), n);
  return w;
}

// The reverse of wide(), measured and filled the same way. File names pass through here before
// they are compared or become keys in a CliResult.
std::string narrow(const std::wstring& w) {
  if (w.empty()) {
    return std::string();
  }
  const int n =
      ::WideCharToMultiByte(CP_UTF8, 0, w.data(), static_cast<int>(w.size()),
                            nullptr, 0, nullptr, nullptr);
  std::string s(static_cast<size_t>(n), '\0');
  ::WideCharToMultiByte(CP_UTF8, 0, w.data(), static_cast<int>(w.size()),
                        s.data(), n, nullptr, nullptr);
  return s;
}

// An absolute path with '\' separators, for calls that take the
// extended-length form.
std::wstring full_path(const std::string& path) {
  std::wstring w = wide(path);
  // Windows does not turn '/' into '\' in a path that begins with \\?\, so this has to happen
  // before long_path() adds the prefix.
  std::replace(w.begin(), w.end(), L'/', L'\\');
  // Given no buffer, the call returns the size needed with the terminating NUL; given one, it
  // returns the length without it. For C:\t that is 5 and then 4, and the resize below drops the
  // NUL. If the first call fails, the path comes back as converted so far, possibly still
  // relative.
  const DWORD n = ::GetFullPathNameW(w.c_str(), 0, nullptr, nullptr);
  if (n == 0) {
    return w;
  }
  std::wstring out(n, L'\0');
  const DWORD got = ::GetFullPathNameW(w.c_str(), n, out.data(), nullptr);
  out.resize(got);
  return out;
}

std::wstring long_path(const std::string& path) {
  const std::wstring full = full_path(path);
  // Searching backwards from position 0 can match at the start and nowhere else, which makes this
  // a prefix test. C:\t\a goes on to become \\?\C:\t\a.
  if (full.rfind(L"\\\\", 0) == 0) {
    return full;  // already \\?\ or a UNC path
  }
  return L"\\\\?\\" + full;
}

time_t to_time_t(const FILETIME& ft) {
  // The high half is widened before the shift, as a 32-bit value cannot be shifted by 32. A tick
  // count of 116444736000000000 divides to 11644473600 and so gives 0; the division drops
  // fractions of a second.
  const uint64_t ticks =
      static_cast<uint64_t>(ft.dwHighDateTime) << 32 | ft.dwLowDateTime;
  // 100 ns ticks since 1601-01-01 to seconds since 1970-01-01.
  return static_cast<time_t>(ticks / 10000000 - 11644473600ull);
}

// A file that cannot be opened gives an empty string, the same result as an empty file. A reparse
// point is opened itself, without following it to its target.
std::string read_whole(const std::wstring& path) {
  std::string bytes;
  HANDLE h = ::CreateFileW(path.c_str(), GENERIC_READ,
                           FILE_SHARE_READ | FILE_SHARE_WRITE, nullptr,
                           OPEN_EXISTING, FILE_FLAG_OPEN_REPARSE_POINT, nullptr);
  if (h == INVALID_HANDLE_VALUE) {
    return bytes;
  }
  char buf[65536];
  DWORD got = 0;
  // ReadFile() reports the end of a file as a success with 0 bytes, so the count has to be tested
  // as well. A failed read also ends the loop and keeps the bytes gathered so far.
  while (::ReadFile(h, buf, sizeof buf, &got, nullptr) && got > 0) {
    bytes.append(buf, got);
  }
  ::CloseHandle(h);
  return bytes;
}

// Keeps the find data beside the name, so that collect_in() gets attributes and times without
// opening the entry again.
struct DirEntry {
  std::wstring name;
  WIN32_FIND_DATAW data;
};

// The entries of directory `dir` (an extended-length path), sorted by
// their UTF-8 names, without "." and "..".
std::vector<DirEntry> entries_of(const std::wstring& dir) {
  std::vector<DirEntry> out;
  WIN32_FIND_DATAW d;
  // The search handle arrives together with the first entry, hence the do-while loop below. A
  // directory that cannot be listed yields an empty vector, as an empty one does.
  HANDLE h = ::FindFirstFileW((dir + L"\\*").c_str(), &d);
  if (h == INVALID_HANDLE_VALUE) {
    return out;
  }
  do {
    if (std::wcscmp(d.cFileName, L".") != 0 &&
        std::wcscmp(d.cFileName, L"..") != 0) {
      out.push_back({d.cFileName, d});
    }
  } while (::FindNextFileW(h, &d));
  ::FindClose(h);
  // Comparing the wide names would order some of them differently: U+1F600 starts with the unit
  // D83D and would precede U+FFFD, but in UTF-8 its F0 comes after EF.
  std::sort(out.begin(), out.end(), [](const DirEntry& a, const DirEntry& b) {
    return narrow(a.name) < narrow(b.name);
  });
  return out;
}

// Walks depth first with two paths in step: `dir` is what the system opens, `rel` is the
// '/'-separated path from the root that the result records. `rel` is empty at the root, so
// top-level names get no leading '/'. A directory is recorded before its contents.
void collect_in(const std::wstring& dir, const std::string& rel, CliResult& r) {
  for (const DirEntry& e : entries_of(dir)) {
    const std::string name = narrow(e.name);
    const std::string child = rel.empty() ? name : rel + "/" + name;
    const std::wstring path = dir + L"\\" + e.name;
    const DWORD attr = e.data.dwFileAttributes;
    // Tested before the directory bit because a link to a directory carries both. Descending into
    // it could leave the tree or go round in a loop.
    if (attr & FILE_ATTRIBUTE_REPARSE_POINT) {
      r.links.push_back(child);
    } else if (attr & FILE_ATTRIBUTE_DIRECTORY) {
      r.dirs.push_back(child);
      r.dir_mtimes[child] = to_time_t(e.data.ftLastWriteTime);
      collect_in(path, child, r);
    } else {
      // Both times come from the listing made before read_whole() opens the file, so that read
      // cannot show up in the recorded access time.
      FileInfo info;
      info.bytes = read_whole(path);
      info.mtime = to_time_t(e.data.ftLastWriteTime);
      info.atime = to_time_t(e.data.ftLastAccessTime);
      r.files[child] = std::move(info);
    }
  }
}

void remove_in(const std::wstring& path) {
  const DWORD attr = ::GetFileAttributesW(path.c_str());
  // A path that does not exist, or whose attributes cannot be read, ends the call quietly.
  if (attr == INVALID_FILE_ATTRIBUTES) {
    return;
  }
  // Windows refuses to delete a file or directory while its read-only attribute is set.
  if (attr & FILE_ATTRIBUTE_READONLY) {
    ::SetFileAttributesW(path.c_str(), attr & ~FILE_ATTRIBUTE_READONLY);
  }
  if ((attr & FILE_ATTRIBUTE_DIRECTORY) &&
      !(attr & FILE_ATTRIBUTE_REPARSE_POINT)) {
    // RemoveDirectoryW() takes empty directories, so the contents go first. entries_of() has
    // closed its search handle by the time it returns; an open one would hold up the removal of
    // the directory.
    for (const DirEntry& e : entries_of(path)) {
      remove_in(path + L"\\" + e.name);
    }
    ::RemoveDirectoryW(path.c_str());
    return;
  }
  if (attr & FILE_ATTRIBUTE_DIRECTORY) {
    ::RemoveDirectoryW(path.c_str());  // a directory link: not what it names
    return;
  }
  ::DeleteFileW(path.c_str());
}

// One argument as CommandLineToArgvW and the C runtime split it again.
void append_quoted(std::wstring& line, const std::wstring& arg) {
  // An empty argument has to be quoted or it would vanish from the command line. Backslashes alone
  // need no quotes, since they are literal unless a double quote follows them.
  if (!arg.empty() && arg.find_first_of(L" \t\n\v\"") == std::wstring::npos) {
    line += arg;
    return;
  }
  line += L'"';
  // Backslashes are held back until the next character shows whether they stand before a quote and
  // need doubling.
  size_t backslashes = 0;
  for (wchar_t c : arg) {
    if (c == L'\\') {
      ++backslashes;
      continue;
    }
    if (c == L'"') {
      // The run is doubled and one more backslash escapes the quote itself: one backslash before a
      // quote becomes three, which are read back as one backslash and a literal quote.
      line.append(backslashes * 2 + 1, L'\\');
    } else {
      line.append(backslashes, L'\\');
    }
    backslashes = 0;
    line += c;
  }
  line.append(backslashes * 2, L'\\');
  line += L'"';
}

// The current environment with TZ=UTC and `extra` set on top, as
// CreateProcessW wants it: NAME=value strings, each ended by a NUL, then a
// final NUL.
std::wstring environment_block(const std::vector<std::string>& extra) {
  std::vector<std::wstring> vars;
  if (wchar_t* env = ::GetEnvironmentStringsW()) {
    // The block ends with an empty string, so the walk steps over one string and its NUL at a time
    // until it meets a NUL at the start.
    for (const wchar_t* p = env; *p != L'\0'; p += std::wcslen(p) + 1) {
      vars.emplace_back(p);
    }
    ::FreeEnvironmentStringsW(env);
  }
  auto set = [&vars](const std::wstring& assignment) {
    // The key keeps its '=', so that setting TZ leaves a variable such as TZX alone. Names are
    // compared without regard to case, as Windows treats them. Removing the old entry before
    // appending leaves one value per name.
    const std::wstring key = assignment.substr(0, assignment.find(L'=') + 1);
    vars.erase(std::remove_if(vars.begin(), vars.end(),
                              [&key](const std::wstring& v) {
                                return _wcsnicmp(v.c_str(), key.c_str(),
                                                 key.size()) == 0;
                              }),
               vars.end());
    vars.push_back(assignment);
  };
  set(L"TZ=UTC");
  // Applied after TZ=UTC and in order, so a TZ entry in `extra` wins and the last of several
  // entries for one name stays.
  for (const std::string& e : extra) {
    set(wide(e));
  }
  std::wstring block;
  for (const std::wstring& v : vars) {
    block += v;
    block += L'\0';
  }
  block += L'\0';
  return block;
}

HANDLE open_inheritable(const std::string& path, bool write) {
  // TRUE makes the handle inheritable; without it the child could not use the handle as a standard
  // stream.
  SECURITY_ATTRIBUTES sa = {sizeof sa, nullptr, TRUE};
  return ::CreateFileW(full_path(path).c_str(),
                       write ? GENERIC_WRITE : GENERIC_READ,
                       FILE_SHARE_READ | FILE_SHARE_WRITE, &sa,
                       write ? CREATE_ALWAYS : OPEN_EXISTING,
                       FILE_ATTRIBUTE_NORMAL, nullptr);
}

}  // namespace

namespace cli_platform {

std::string make_temp_dir(const std::string& prefix) {
  wchar_t tmp[MAX_PATH + 1];
  const DWORD n = ::GetTempPathW(MAX_PATH + 1, tmp);
  // If the buffer is too small, the call returns the size it needs rather than 0, so a large value
  // is a failure too.
  if (n == 0 || n > MAX_PATH) {
    return "";
  }
  const std::string base = narrow(std::wstring(tmp, n));
  for (unsigned attempt = 0; attempt < 1000; ++attempt) {
    const std::string name =
        base + prefix + std::to_string(::GetCurrentProcessId()) + "-" +
        std::to_string(::GetTickCount64() % 1000000) + "-" +
        std::to_string(attempt);
    if (::CreateDirectoryW(wide(name).c_str(), nullptr)) {
      std::string out = name;
      // Callers extend the path with '/', and write_file() looks for '/' to find the parent
      // directories.
      std::replace(out.begin(), out.end(), '\\', '/');
      return out;
    }
    // A name already taken is worth another try, and `attempt` changes the name even when the tick
    // count stands still. Other errors would repeat, so they end the search at once.
    if (::GetLastError() != ERROR_ALREADY_EXISTS) {
      return "";
    }
  }
  return "";
}

// The result is ignored: write_file() calls this for parents that may exist already.
void make_dir(const std::string& path) {
  ::CreateDirectoryW(long_path(path).c_str(), nullptr);
}

void write_file(const std::string& path, const std::string& bytes) {
  // Make parent directories as needed (from the first '/' after a drive).
  for (size_t slash = path.find('/', 3); slash != std::string::npos;
       slash = path.find('/', slash + 1)) {
    // For C:/t/a/b.txt this makes C:/t and then C:/t/a. The search starts at index 3, past the '/'
    // of the drive root.
    make_dir(path.substr(0, slash));
  }
  HANDLE h = ::CreateFileW(long_path(path).c_str(), GENERIC_WRITE, 0, nullptr,
                           CREATE_ALWAYS, FILE_ATTRIBUTE_NORMAL, nullptr);
  if (h == INVALID_HANDLE_VALUE) {
    return;
  }
  size_t done = 0;
  while (done < bytes.size()) {
    DWORD put = 0;
    // WriteFile() takes a 32-bit count, so the bytes go out in pieces of at most 1 MiB. `done`
    // advances by what was really written, and a write of 0 bytes stops the loop from spinning.
    const DWORD chunk =
        static_cast<DWORD>(std::min<size_t>(bytes.size() - done, 1u << 20));
    if (!::WriteFile(h, bytes.data() + done, chunk, &put, nullptr) || put == 0) {
      break;
    }
    done += put;
  }
  ::CloseHandle(h);
}

ProgramEnd run_program(const ProgramRun& run) {
  ProgramEnd end;
  // Made absolute while the current directory is still the test's, so that
  // a path without a drive keeps naming the drive it was given on.
  static const std::wstring program = full_path(ARXTRA_BINARY);
  HANDLE in = open_inheritable(run.stdin_path, false);
  HANDLE out = open_inheritable(run.stdout_path, true);
  HANDLE err = open_inheritable(run.stderr_path, true);
  std::wstring line;
  // The executable is passed to CreateProcessW() separately, so argv[0] may be a name that leads
  // to no file.
  append_quoted(line, wide(run.argv0));
  for (const std::string& a : run.args) {
    line += L' ';
    append_quoted(line, wide(a));
  }
  std::wstring env = environment_block(run.env);
  const std::wstring cwd = full_path(run.cwd);
  STARTUPINFOW si = {};
  si.cb = sizeof si;
  // Without this flag the three handles below are ignored.
  si.dwFlags = STARTF_USESTDHANDLES;
  si.hStdInput = in;
  si.hStdOutput = out;
  si.hStdError = err;
  PROCESS_INFORMATION pi = {};
  // Under Wine on a loaded machine a start now and then fails for a moment
  // (the wine server is busy); a few tries tell that from a real failure.
  BOOL started = FALSE;
  // Five tries with four pauses between them, so a real failure costs about 0.8 s of sleep.
  for (int attempt = 0; attempt < 5 && !started; ++attempt) {
    if (attempt > 0) {
      ::Sleep(200);
    }
    started = ::CreateProcessW(
        program.c_str(), line.data(), nullptr, nullptr, TRUE,
        CREATE_UNICODE_ENVIRONMENT | CREATE_NO_WINDOW, env.data(),
        cwd.c_str(), &si, &pi);
  }
  // The child holds its own inherited copies by now, so these are closed whether or not the start
  // succeeded.
  for (HANDLE h : {in, out, err}) {
    if (h != INVALID_HANDLE_VALUE) {
      ::CloseHandle(h);
    }
  }
  if (!started) {
    // The status a shell gives for a command it cannot find.
    end.status = 127;
    return end;
  }
  ::CloseHandle(pi.hThread);
  // Runs to its end on this thread, so the timeout below starts counting after it returns.
  if (run.while_running) {
    run.while_running(static_cast<int>(pi.dwProcessId), run.stdout_path);
  }
  const DWORD waited = ::WaitForSingleObject(
      pi.hProcess, static_cast<DWORD>(run.timeout_seconds) * 1000);
  if (waited == WAIT_OBJECT_0) {
    DWORD code = 0;
    if (::GetExitCodeProcess(pi.hProcess, &code)) {
      end.status = static_cast<int>(code);
    }
  } else {
    ::TerminateProcess(pi.hProcess, 255);
    ::WaitForSingleObject(pi.hProcess, INFINITE);
    // TerminateProcess() returns before the process is gone, hence the second wait: the caller
    // goes on to read and delete files the process may still hold open.
    end.timed_out = true;
  }
  ::CloseHandle(pi.hProcess);
  return end;
}

void collect_tree(const std::string& root, CliResult& r) {
  collect_in(long_path(root), "", r);
}

namespace {

// FILE_FLAG_BACKUP_SEMANTICS is what lets CreateFileW() open a directory. Unlike read_whole(),
// this follows a link to its target.
HANDLE open_for_times(const std::string& path, DWORD access) {
  return ::CreateFileW(long_path(path).c_str(), access,
                       FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE,
                       nullptr, OPEN_EXISTING, FILE_FLAG_BACKUP_SEMANTICS,
                       nullptr);
}

}  // namespace

bool read_times(const std::string& path, time_t* mtime, time_t* atime) {
  const HANDLE h = open_for_times(path, FILE_READ_ATTRIBUTES);
  if (h == INVALID_HANDLE_VALUE) {
    return false;
  }
  FILETIME access, write;
  const bool got = ::GetFileTime(h, nullptr, &access, &write) != 0;
  ::CloseHandle(h);
  // The outputs are written on success alone; after a failure the caller's values are unchanged.
  if (got) {
    *mtime = to_time_t(write);
    *atime = to_time_t(access);
  }
  return got;
}

bool write_times(const std::string& path, time_t t) {
  // The inverse of to_time_t(): `t` = 0 gives 116444736000000000 ticks, split below into the two
  // halves of a FILETIME. The access and write times are both set to this value.
  const uint64_t ticks =
      (static_cast<uint64_t>(t) + 11644473600ull) * 10000000ull;
  FILETIME ft;
  ft.dwLowDateTime = static_cast<DWORD>(ticks);
  ft.dwHighDateTime = static_cast<DWORD>(ticks >> 32);
  const HANDLE h = open_for_times(path, FILE_WRITE_ATTRIBUTES);
  if (h == INVALID_HANDLE_VALUE) {
    return false;
  }
  const bool set = ::SetFileTime(h, nullptr, &ft, &ft) != 0;
  ::CloseHandle(h);
  return set;
}

std::string program_path(const std::string& path) {
  return narrow(full_path(path));
}

void remove_tree(const std::string& path) {
  // The walk in remove_in() runs when wine_remove_tree() returns false.
  if (!wine_remove_tree(path.c_str())) {
    remove_in(long_path(path));
  }
}

}  // namespace cli_platform
