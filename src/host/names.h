// Host names for archive entries: the archive's base name and ".arc"
// fallback, selection by the command-line names, the directory path inside
// the archive, and the RISC OS form of a host path for the log.
//
// Paths join components with '/'. A component that is empty, only full
// stops, or holds ':' never joins unchanged (safe_component), so no path
// made here leads out of the target directory. A DirPath is absent at the
// top level; each dir_pop undoes one dir_push. Nothing here keeps state of
// its own: the caller owns the records.
#pragma once
#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "formats/entry.h"

constexpr size_t max_host_path = 4095;

// The part of `path` after its last '/' or '\'; null gives null.
const char* base_name(const char* path);

// `name` with ".arc" appended when its base name has at most 8 characters,
// otherwise `name` itself.
std::string arc_name_fallback(const std::string& name);

// The names after the archive name on the command line.
struct Selection {
  std::vector<std::string> names;
};

// A command-line name as the selection compares it: where '\' separates
// paths too (Windows) it becomes '/', the separator of entry paths.
std::string selection_name(const std::string& arg);

// True when a name holds '*', '?' or '[': it is a pattern.
bool is_pattern(const std::string& name);
// Matches a whole path against a pattern, ASCII case ignored: '*' is any
// run of characters ('/' included), '?' one character, "[...]" one of a
// set ("[a-z]" a range; "[!...]" or "[^...]" the others).
bool pattern_matches(const std::string& pattern, const std::string& path);

// A pattern read once, to match a path piece by piece as it grows: a
// State is the set of places in the pattern that the text fed so far can
// have reached, so a directory's state serves every entry inside it, and
// each entry costs its own name alone. It matches exactly as
// pattern_matches does.
class PathPattern {
 public:
  using State = std::vector<uint64_t>;  // bit i: place i reached

  explicit PathPattern(const std::string& pattern);
  // Nothing read yet.
  State start() const;
  // Reads `text` on from `s`.
  void feed(State& s, std::string_view text) const;
  // The text read so far matches the whole pattern.
  bool accepts(const State& s) const;

 private:
  enum class Kind : int { literal, any, set, star };
  struct Token {
    Kind kind = Kind::literal;
    char c = 0;                // literal: the character (ASCII case ignored)
    std::vector<bool> in_set;  // set: by byte value
  };
  void close(State& s) const;  // a star may also match nothing

  std::vector<Token> tokens_;
};

// The form of a host path under which the host tells names apart: where
// names are Windows ones, letter case is ignored (A-Z and the Latin-1
// letters of UTF-8 folded); elsewhere the path itself.
std::string host_name_key(const std::string& path);

// True when `path` is the beginning of `name` (ASCII case ignored): the
// entry leads to what the name selects.
bool name_leads_to(const std::string& name, const std::string& path);

// True when `name` selects the entry at `path` itself: the path is the
// name, lies inside the directory the name is the path of, or matches the
// name as a pattern (ASCII case ignored).
bool name_selects(const std::string& name, const std::string& path);

// True when no names were given, or some name selects `path`, or `path`
// is the beginning of some name (it leads to what the name selects).
bool entry_selected(const Selection& s, const std::string& path);

// ':' becomes '_'; an empty name becomes "_"; each '.' of an all-dots name
// becomes '_'. Any other name is returned unchanged.
std::string portable_safe_component(const std::string& name);
// portable_safe_component, and where the host has Windows names
// (platform/name_rules.h) windows_safe_component too.
std::string safe_component(const std::string& name);
// Each '/'-separated part of a path made of portable_safe_component parts
// through windows_safe_component where the host has Windows names; the
// path itself elsewhere.
std::string host_safe_path(const std::string& path);
// `name` as Windows accepts it: each of < > : " | ? * \ and the control
// characters becomes '_', so does a trailing dot or space, and a device
// name (CON, PRN, AUX, NUL, COM1-COM9, LPT1-LPT9, any case, with or without
// an extension) gets a '_' after its device part ("nul_", "Con_.txt").
std::string windows_safe_component(const std::string& name);
// safe_component applied to each '/'-separated part of a typed name (on
// Windows '\' separates parts too).
std::string safe_relative_path(const std::string& name);

struct DirPath {
  std::string path;
  bool present = false;
};

// The current directory path, or null at the top level.
inline const std::string* dir_current(const DirPath& d) {
  return d.present ? &d.path : nullptr;
}
const std::string* dir_push(DirPath& d, const std::string& name);
// dir_push for a path kept in the archive's own bytes: its parts pass
// portable_safe_component alone (host_safe_path finishes them).
const std::string* dir_push_as_archived(DirPath& d, const std::string& name);
const std::string* dir_pop(DirPath& d);

// The directory path, '/', name; or name alone at the top level.
std::string join_entry_path(const DirPath& d, const std::string& name);

// '/' and '.' exchanged, '\' to '_': the path as RISC OS sees the
// extracted file through HostFS, NFS or DOSFS.
std::string riscos_path(const std::string& path);

// How extracted names are written.
enum class HostNaming : int {
  plain,      // the entry's path
  file_type,  // with ".xxx" when the load address holds a file type (-T)
  hostfs,     // as the emulators' HostFS keeps them (--hostfs)
  // Names in a Zip: the archive's own bytes, '/' between directories, on
  // every host; zip_hostfs the same in HostFS form, with its suffixes.
  zip,
  zip_hostfs,
};

// The characters RISC OS allows in a name that HostFS keeps as others:
// '?' '#', '<' '$', '>' '^', a hard space (0xA0) a space. For a path in
// the archive's own bytes; every component stays safe.
std::string hostfs_path(const std::string& archived_path);

// Where a file entry is written: its path (UTF-8, the listing's) as it
// stands or with its ".xxx" type suffix; under HostFS naming its path in
// the archive's own bytes (HostFS passes name bytes to RISC OS unchanged,
// and RISC OS reads them in Latin-1), mapped, with its ",xxx" or
// ",load-exec" suffix.
std::string host_file_path(const std::string& path,
                           const std::string& archived_path,
                           const EntryHeader& h, HostNaming naming);
// The same for a directory: no suffix in any naming.
std::string host_directory_path(const std::string& path,
                                const std::string& archived_path,
                                HostNaming naming);
