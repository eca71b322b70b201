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

bool entry_selected(const Selection& s, const std::string& path) {
  if (s.names.empty()) {
    return true;
  }
  const size_t n = path.size();
  for (const std::string& arg : s.names) {
    if (arg.size() < n) {
      continue;
    }
    size_t i = 0;
    while (i < n && ascii_lower(arg[i]) == ascii_lower(path[i])) {
      ++i;
    }
    if (i == n) {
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
