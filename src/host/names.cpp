#include "host/names.h"

#include <cstring>

#include "formats/ascii.h"
#include "platform/name_rules.h"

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

std::string selection_name(const std::string& arg) {
  std::string name = arg;
  if (host_has_windows_names) {
    for (char& c : name) {
      c = c == '\\' ? '/' : c;
    }
  }
  return name;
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

namespace {

bool is_windows_device(const std::string& base) {
  static const char* const devices[] = {"con", "prn", "aux", "nul"};
  std::string low;
  for (char c : base) {
    low += ascii_lower(c);
  }
  for (const char* d : devices) {
    if (low == d) {
      return true;
    }
  }
  return low.size() == 4 &&
         (low.compare(0, 3, "com") == 0 || low.compare(0, 3, "lpt") == 0) &&
         low[3] >= '1' && low[3] <= '9';
}

}  // namespace

std::string windows_safe_component(const std::string& name) {
  std::string s = name;
  for (char& c : s) {
    if (static_cast<unsigned char>(c) < 0x20 ||
        std::strchr("<>:\"|?*\\", c) != nullptr) {
      c = '_';
    }
  }
  if (!s.empty() && (s.back() == '.' || s.back() == ' ')) {
    s.back() = '_';
  }
  // The device part is the name up to its first dot, without the spaces
  // that end it: "nul", "Con.txt", "lpt1 .x".
  size_t end = s.find('.');
  if (end == std::string::npos) {
    end = s.size();
  }
  size_t base_end = end;
  while (base_end > 0 && s[base_end - 1] == ' ') {
    --base_end;
  }
  if (is_windows_device(s.substr(0, base_end))) {
    s.insert(base_end, 1, '_');
  }
  return s;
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
  return host_has_windows_names ? windows_safe_component(s) : s;
}

std::string safe_relative_path(const std::string& name) {
  std::string out;
  size_t start = 0;
  for (;;) {
    size_t slash =
        name.find_first_of(host_has_windows_names ? "/\\" : "/", start);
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
