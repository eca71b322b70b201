#include "host/names.h"

#include <cstring>

#include "run/messages.h"
#include "run/options.h"

namespace {

struct Names {
  std::string fallback;
  std::string riscos;
  std::string dir;
  bool dir_present = false;
};
Names names;  // kept results and the directory path

char fold(char c) {
  return c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c;
}

}  // namespace

const std::string& arc_name_fallback(const std::string& name) {
  const char* base = base_name(name.c_str());
  if (std::strlen(base) + 4 > 12) {
    return name;
  }
  names.fallback = name + ".arc";
  return names.fallback;
}

bool entry_selected(const std::string& path) {
  const std::vector<std::string>& args = file_list();
  if (args.empty()) {
    return true;
  }
  const size_t n = path.size();
  for (const std::string& arg : args) {
    if (arg.size() < n) {
      continue;
    }
    size_t i = 0;
    while (i < n && fold(arg[i]) == fold(path[i])) {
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

const std::string* dir_path() {
  return names.dir_present ? &names.dir : nullptr;
}

const std::string* dir_push(const std::string& name) {
  if (names.dir_present) {
    names.dir += '/';
    names.dir += safe_component(name);
  } else {
    names.dir = safe_component(name);
    names.dir_present = true;
  }
  return &names.dir;
}

const std::string* dir_pop() {
  if (!names.dir_present) {
    return nullptr;
  }
  size_t slash = names.dir.rfind('/');
  if (slash == std::string::npos) {
    names.dir.clear();
    names.dir_present = false;
    return nullptr;
  }
  names.dir.resize(slash);
  return &names.dir;
}

void dir_reset() {
  names.dir.clear();
  names.dir_present = false;
}

std::string join_entry_path(const std::string& name) {
  if (!names.dir_present) {
    return name;
  }
  std::string path;
  path.reserve(names.dir.size() + 1 + name.size());
  path += names.dir;
  path += '/';
  path += name;
  return path;
}

const std::string& riscos_path(const std::string& path) {
  names.riscos = path;
  for (char& c : names.riscos) {
    if (c == '/') {
      c = '.';
    } else if (c == '.') {
      c = '/';
    } else if (c == '\\') {
      c = '_';
    }
  }
  return names.riscos;
}
