#include "host/names.h"

#include <cstring>

#include "formats/ascii.h"
#include "formats/stamps.h"

const char* base_name(const char* path) {
  if (path == nullptr) {
    return nullptr;
  }
  const char* base = path;
  for (const char* p = path; *p != '\0'; ++p) {
    if (*p == '/' || *p == '\\') {
      base = p + 1;
    }
  }
  return base;
}

std::string arc_name_fallback(const std::string& name) {
  const char* base = base_name(name.c_str());
  if (std::strlen(base) + 4 > 12) {
    return name;
  }
  return name + ".arc";
}

namespace {

bool same_ignoring_case(char a, char b) {
  return ascii_lower(a) == ascii_lower(b);
}

// True when `path` begins with `prefix`, ASCII case ignored.
bool begins_with(const std::string& path, const std::string& prefix) {
  if (prefix.size() > path.size()) {
    return false;
  }
  for (size_t i = 0; i < prefix.size(); ++i) {
    if (!same_ignoring_case(path[i], prefix[i])) {
      return false;
    }
  }
  return true;
}

// Matches `c` against the set that begins at pattern[i] (after its '[');
// sets *end to the index after the closing ']'. False, with *end at i,
// when the set has no ']': the '[' is then an ordinary character.
bool set_matches(const std::string& pattern, size_t i, char c, size_t* end,
                 bool* closed) {
  size_t j = i;
  bool negate = false;
  if (j < pattern.size() && (pattern[j] == '!' || pattern[j] == '^')) {
    negate = true;
    ++j;
  }
  bool found = false;
  const char lc = ascii_lower(c);
  bool first = true;
  for (; j < pattern.size() && (first || pattern[j] != ']'); first = false) {
    const char lo = ascii_lower(pattern[j]);
    if (j + 2 < pattern.size() && pattern[j + 1] == '-' &&
        pattern[j + 2] != ']') {
      const char hi = ascii_lower(pattern[j + 2]);
      if (lo <= lc && lc <= hi) {
        found = true;
      }
      j += 3;
    } else {
      if (lo == lc) {
        found = true;
      }
      ++j;
    }
  }
  *closed = j < pattern.size();
  *end = *closed ? j + 1 : i;
  return found != negate;
}

}  // namespace

bool is_pattern(const std::string& name) {
  return name.find_first_of("*?[") != std::string::npos;
}

bool pattern_matches(const std::string& pattern, const std::string& path) {
  // One star to fall back to is enough: a later star can always take what
  // an earlier one would have had to.
  size_t p = 0;
  size_t s = 0;
  size_t star = std::string::npos;
  size_t star_s = 0;
  while (s < path.size()) {
    if (p < pattern.size()) {
      const char c = pattern[p];
      if (c == '*') {
        star = p++;
        star_s = s;
        continue;
      }
      if (c == '?') {
        ++p;
        ++s;
        continue;
      }
      if (c == '[') {
        size_t end = 0;
        bool closed = false;
        const bool in_set = set_matches(pattern, p + 1, path[s], &end, &closed);
        if (closed) {
          if (in_set) {
            p = end;
            ++s;
            continue;
          }
        } else if (path[s] == '[') {
          ++p;
          ++s;
          continue;
        }
      } else if (same_ignoring_case(c, path[s])) {
        ++p;
        ++s;
        continue;
      }
    }
    if (star == std::string::npos) {
      return false;
    }
    p = star + 1;
    s = ++star_s;
  }
  while (p < pattern.size() && pattern[p] == '*') {
    ++p;
  }
  return p == pattern.size();
}

bool name_selects(const std::string& name, const std::string& path) {
  if (is_pattern(name)) {
    return pattern_matches(name, path);
  }
  std::string dir = name;
  while (dir.size() > 1 && dir.back() == '/') {
    dir.pop_back();
  }
  if (dir.size() == path.size()) {
    return begins_with(path, dir);
  }
  return begins_with(path, dir + "/");
}

bool entry_selected(const Selection& s, const std::string& path) {
  if (s.names.empty()) {
    return true;
  }
  for (const std::string& arg : s.names) {
    if (begins_with(arg, path) || name_selects(arg, path)) {
      return true;
    }
  }
  return false;
}

std::string safe_component(const std::string& name) {
  std::string s = name;
  bool only_dots = true;
  for (char& c : s) {
    if (c == ':') {
      c = '_';
    }
    if (c != '.') {
      only_dots = false;
    }
  }
  if (s.empty()) {
    return "_";
  }
  if (only_dots) {
    s.assign(s.size(), '_');
  }
  return s;
}

std::string safe_relative_path(const std::string& name) {
  std::string out;
  size_t start = 0;
  for (;;) {
    size_t slash = name.find('/', start);
    out += safe_component(name.substr(start, slash - start));
    if (slash == std::string::npos) {
      return out;
    }
    out += '/';
    start = slash + 1;
  }
}

const std::string* dir_push(DirPath& d, const std::string& name) {
  if (d.present) {
    d.path += '/';
    d.path += safe_component(name);
  } else {
    d.path = safe_component(name);
    d.present = true;
  }
  return &d.path;
}

const std::string* dir_pop(DirPath& d) {
  if (!d.present) {
    return nullptr;
  }
  size_t slash = d.path.rfind('/');
  if (slash == std::string::npos) {
    d.path.clear();
    d.present = false;
    return nullptr;
  }
  d.path.resize(slash);
  return &d.path;
}

std::string join_entry_path(const DirPath& d, const std::string& name) {
  if (!d.present) {
    return name;
  }
  std::string path;
  path.reserve(d.path.size() + 1 + name.size());
  path += d.path;
  path += '/';
  path += name;
  return path;
}

std::string riscos_path(const std::string& path) {
  std::string r = path;
  for (char& c : r) {
    if (c == '/') {
      c = '.';
    } else if (c == '.') {
      c = '/';
    } else if (c == '\\') {
      c = '_';
    }
  }
  return r;
}

std::string hostfs_path(const std::string& archived_path) {
  std::string h = archived_path;
  for (char& c : h) {
    switch (c) {
    case '?':
      c = '#';
      break;
    case '<':
      c = '$';
      break;
    case '>':
      c = '^';
      break;
    case '\xA0':
      c = ' ';
      break;
    default:
      break;
    }
  }
  return h;
}

std::string host_file_path(const std::string& path,
                           const std::string& archived_path,
                           const EntryHeader& h, HostNaming naming) {
  switch (naming) {
  case HostNaming::plain:
    break;
  case HostNaming::file_type: {
    std::string p = path;
    (void)append_type_suffix(h, p);
    return p;
  }
  case HostNaming::hostfs: {
    std::string p = hostfs_path(archived_path);
    append_hostfs_suffix(h, p);
    return p;
  }
  }
  return path;
}

std::string host_directory_path(const std::string& path,
                                const std::string& archived_path,
                                HostNaming naming) {
  return naming == HostNaming::hostfs ? hostfs_path(archived_path) : path;
}
