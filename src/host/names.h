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
#include <string>
#include <vector>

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

// True when no names were given, or some name begins with `path` (ASCII
// case ignored): the length of `path` decides.
bool entry_selected(const Selection& s, const std::string& path);

// ':' becomes '_'; an empty name becomes "_"; each '.' of an all-dots name
// becomes '_'. Any other name is returned unchanged.
std::string safe_component(const std::string& name);
// Where the host has Windows names (platform/name_rules.h) the result also
// passes windows_safe_component.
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
const std::string* dir_pop(DirPath& d);

// The directory path, '/', name; or name alone at the top level.
std::string join_entry_path(const DirPath& d, const std::string& name);

// '/' and '.' exchanged, '\' to '_': the path as RISC OS sees the
// extracted file through HostFS, NFS or DOSFS.
std::string riscos_path(const std::string& path);
