/*
 * Decides which entries the user's arguments select and converts archive paths into names for the
 * host, RISC OS or HostFS. entry_selected tries the arguments in turn, with wildcards going to
 * pattern_matches; PathPattern compiles the same wildcard syntax for matching text that arrives in
 * pieces. The path builders clean one component at a time, and DirPath holds the current directory
 * between pushes and pops. host_file_path and host_directory_path then choose between the cleaned
 * path and the archived one according to the naming mode.
 */
#include "host/names.h"

#include <algorithm>
#include <cstring>

#include "formats/ascii.h"
#include "formats/riscos_alphabet.h"
#include "formats/stamps.h"
#include "platform/name_rules.h"

// Both separators count on every host. A path that ends in one gives an empty string, and the
// result points into `path`, so it lives no longer than that.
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

// The last component may have 12 characters with the suffix: "archives" (8) becomes
// "archives.arc", while a name of 9 stays as it is. Any extension already there counts towards the
// length.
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
  // A ']' in first place is a member and does not close the set: "[]a]" takes ']' or 'a'.
  bool first = true;
  for (; j < pattern.size() && (first || pattern[j] != ']'); first = false) {
    const char lo = ascii_lower(pattern[j]);
    // A '-' just before the closing ']' makes no range, so "[a-]" takes 'a' or '-'.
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
  // This result means something only when *closed is true; both callers test that first.
  return found != negate;
}

}  // namespace

bool is_pattern(const std::string& name) {
  return name.find_first_of("*?[") != std::string::npos;
}

// '*' and '?' match '/' as well, so "*.c" reaches into directories. With "*.c" on "a.c.c" the
// first ".c" uses up the pattern too early; the star then takes more characters until the last
// ".c" matches and the path ends.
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
    // The last star takes one more character and matching resumes just after it, so star_s only
    // grows and the loop ends.
    p = star + 1;
    s = ++star_s;
  }
  while (p < pattern.size() && pattern[p] == '*') {
    ++p;
  }
  return p == pattern.size();
}

PathPattern::PathPattern(const std::string& pattern) {
  for (size_t p = 0; p < pattern.size();) {
    Token t;
    const char c = pattern[p];
    if (c == '*') {
      t.kind = Kind::star;
      ++p;
    } else if (c == '?') {
      t.kind = Kind::any;
      ++p;
    } else if (c == '[') {
      // Where a set ends does not depend on the character it is tried on.
      size_t end = 0;
      bool closed = false;
      (void)set_matches(pattern, p + 1, 'a', &end, &closed);
      if (closed) {
        t.kind = Kind::set;
        t.in_set.resize(256);
        // Trying all 256 byte values once settles ranges, case and negation here, leaving feed a
        // table lookup.
        for (int b = 0; b < 256; ++b) {
          t.in_set[b] = set_matches(pattern, p + 1, static_cast<char>(b),
                                    &end, &closed);
        }
        p = end;
      } else {
        t.c = '[';  // no ']': an ordinary character
        ++p;
      }
    } else {
      t.c = c;
      ++p;
    }
    tokens_.push_back(std::move(t));
  }
}

// Bit i of a state means that the first i tokens can match the text so far. Bits 0 to
// tokens_.size() are needed, hence the extra word: 64 tokens use bit 64, which is in the second
// word.
PathPattern::State PathPattern::start() const {
  State s(tokens_.size() / 64 + 1, 0);
  s[0] = 1;
  close(s);
  return s;
}

// Lets a star match nothing by also setting the bit after it. One rising pass is enough, because a
// bit set at i + 1 is looked at next: for "**a", bit 0 sets bit 1, which sets bit 2.
void PathPattern::close(State& s) const {
  for (size_t i = 0; i < tokens_.size(); ++i) {
    if ((s[i / 64] >> (i % 64) & 1) != 0 && tokens_[i].kind == Kind::star) {
      s[(i + 1) / 64] |= uint64_t{1} << ((i + 1) % 64);
    }
  }
}

// Expects a state from start or an earlier feed; feeding "a" and then "b" equals feeding "ab". For
// "*b" the state starts with bits 0 and 1; 'a' leaves both, and 'b' adds bit 2, the accepting one.
// The loop never visits that last bit, so a further character drops it.
void PathPattern::feed(State& s, std::string_view text) const {
  State next(s.size());
  for (const char c : text) {
    bool any = false;
    std::fill(next.begin(), next.end(), 0);
    for (size_t i = 0; i < tokens_.size(); ++i) {
      if ((s[i / 64] >> (i % 64) & 1) == 0) {
        continue;
      }
      const Token& t = tokens_[i];
      bool step = false;
      switch (t.kind) {
      case Kind::star:
        next[i / 64] |= uint64_t{1} << (i % 64);
        any = true;
        break;
      case Kind::any:
        step = true;
        break;
      case Kind::set:
        step = t.in_set[static_cast<unsigned char>(c)];
        break;
      case Kind::literal:
        step = same_ignoring_case(t.c, c);
        break;
      }
      if (step) {
        next[(i + 1) / 64] |= uint64_t{1} << ((i + 1) % 64);
        any = true;
      }
    }
    close(next);
    // The swap comes before the early return, so that a failed match leaves an all-zero state,
    // which accepts refuses.
    s.swap(next);
    if (!any) {
      return;  // nothing reached: nothing ever will be
    }
  }
}

bool PathPattern::accepts(const State& s) const {
  const size_t end = tokens_.size();
  return (s[end / 64] >> (end % 64) & 1) != 0;
}

std::string host_name_key(const std::string& path) {
  if (!host_has_windows_names) {
    return path;
  }
  std::string key = path;
  for (size_t i = 0; i < key.size(); ++i) {
    const auto c = static_cast<unsigned char>(key[i]);
    if (c >= 'a' && c <= 'z') {
      key[i] = static_cast<char>(c - 'a' + 'A');
    } else if (c == 0xC3 && i + 1 < key.size()) {
      // U+00E0-U+00FE but U+00F7: their capitals are 0x20 lower.
      const auto d = static_cast<unsigned char>(key[i + 1]);
      if (d >= 0xA0 && d <= 0xBE && d != 0xB7) {
        key[i + 1] = static_cast<char>(d - 0x20);
      }
      // Steps over the second byte of the pair, which has been dealt with.
      ++i;
    }
  }
  return key;
}

bool name_leads_to(const std::string& name, const std::string& path) {
  return begins_with(name, path);
}

// A name without wildcards selects itself and what lies below it: "docs/" takes "docs" and
// "docs/a" but not "docs2".
bool name_selects(const std::string& name, const std::string& path) {
  if (is_pattern(name)) {
    return pattern_matches(name, path);
  }
  std::string dir = name;
  while (dir.size() > 1 && dir.back() == '/') {
    dir.pop_back();
  }
  // With equal lengths the prefix test is a comparison of the whole, ASCII case ignored.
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

std::string windows_safe_component(const std::string& name) {
  std::string s = name;
  for (char& c : s) {
    if (static_cast<unsigned char>(c) < 0x20 ||
        std::strchr("<>:\"|?*\\", c) != nullptr) {
      c = '_';
    }
  }
  // Changing the last character is enough: "a.." becomes "a._", which no longer ends in a dot.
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
  // The '_' goes in before the dot or the spaces, because the device part itself must change:
  // "Con.txt" becomes "Con_.txt".
  if (is_windows_device_name(s.substr(0, base_end))) {
    s.insert(base_end, 1, '_');
  }
  return s;
}

// The result is never empty and never "." or "..", which would name the current or parent
// directory: ".." becomes "__".
std::string portable_safe_component(const std::string& name) {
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

std::string safe_component(const std::string& name) {
  const std::string s = portable_safe_component(name);
  return host_has_windows_names ? windows_safe_component(s) : s;
}

namespace {

// `path` split at any of `separators`, each component mapped by `safe`,
// joined again by '/'.
std::string map_components(const std::string& path, const char* separators,
                           std::string (*safe)(const std::string&)) {
  std::string out;
  size_t start = 0;
  for (;;) {
    const size_t slash = path.find_first_of(separators, start);
    // Without a further separator the count is huge and substr stops at the end. Doubled, leading
    // and trailing separators hand `safe` an empty component.
    out += safe(path.substr(start, slash - start));
    if (slash == std::string::npos) {
      return out;
    }
    out += '/';
    start = slash + 1;
  }
}

const std::string* push_component(DirPath& d, const std::string& component) {
  if (d.present) {
    d.path += '/';
    d.path += component;
  } else {
    d.path = component;
    d.present = true;
  }
  return &d.path;
}

}  // namespace

std::string host_safe_path(const std::string& path) {
  if (!host_has_windows_names) {
    return path;
  }
  return map_components(path, "/", windows_safe_component);
}

// The result cannot be absolute or climb upwards: "/x" becomes "_/x" and "../x" becomes "__/x".
std::string safe_relative_path(const std::string& name) {
  return map_components(name, host_has_windows_names ? "/\\" : "/",
                        safe_component);
}

const std::string* dir_push(DirPath& d, const std::string& name) {
  return push_component(d, safe_component(name));
}

const std::string* dir_push_as_archived(DirPath& d, const std::string& name) {
  return push_component(d, portable_safe_component(name));
}

// Cuts at the last '/', so it undoes one push only if the pushed component held no '/'. Removing
// the last component returns null and clears `present`.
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

// One pass changes each character at most once, which makes the exchange work: "a.b/c" becomes
// "a/b.c".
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

namespace {

// Under Windows the names HostFS reads are wide: the archive's bytes in
// RISC OS's alphabet, with the Windows rules applied after the HostFS
// mapping (which is what turns '<', '>' and '?' into names Windows takes).
std::string hostfs_host_path(const std::string& archived_path) {
  // The mapping must precede the UTF-8 conversion, since it looks for the single byte 0xA0.
  const std::string p = hostfs_path(archived_path);
  return host_has_windows_names ? host_safe_path(utf8_from_riscos(p)) : p;
}

}  // namespace

// The HostFS modes start from the archived path, because a cleaned one may already have lost
// characters to '_'. Suffixes go on last, after the character mapping. The two zip modes apply no
// Windows rules.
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
    std::string p = hostfs_host_path(archived_path);
    append_hostfs_suffix(h, p);
    return p;
  }
  case HostNaming::zip:
    return archived_path;
  case HostNaming::zip_hostfs: {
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
  switch (naming) {
  case HostNaming::hostfs:
    return hostfs_host_path(archived_path);
  case HostNaming::zip:
    return archived_path;
  case HostNaming::zip_hostfs:
    return hostfs_path(archived_path);
  case HostNaming::plain:
  case HostNaming::file_type:
    break;
  }
  return path;
}
