// Host names for archive entries: the ".arc" fallback, selection by the
// command-line names, the directory path inside the archive, and the
// RISC OS form of a host path for the log.
//
// Paths join components with '/'. A component that is empty, only full
// stops, or holds ':' never joins unchanged (safe_component), so no path
// made here leads out of the current directory. dir_path is absent at the
// top level; each dir_pop undoes one dir_push. Returned references stay
// valid until the next call of the same function.
#pragma once
#include <cstddef>
#include <string>

constexpr size_t max_host_path = 4095;

// `name` with ".arc" appended when its base name has at most 8 characters,
// otherwise `name` itself.
const std::string& arc_name_fallback(const std::string& name);

// True when no names were given, or some name begins with `path` (ASCII
// case ignored): the length of `path` decides.
bool entry_selected(const std::string& path);

// ':' becomes '_'; an empty name becomes "_"; each '.' of an all-dots name
// becomes '_'. Any other name is returned unchanged.
std::string safe_component(const std::string& name);
// safe_component applied to each '/'-separated part of a typed name.
std::string safe_relative_path(const std::string& name);

// The current directory path, or null at the top level.
const std::string* dir_path();
const std::string* dir_push(const std::string& name);
const std::string* dir_pop();
// Back to the top level (for tests).
void dir_reset();

// dir_path, '/', name; or name alone at the top level.
std::string join_entry_path(const std::string& name);

// '/' and '.' exchanged, '\' to '_': the path as RISC OS sees the
// extracted file through HostFS, NFS or DOSFS.
const std::string& riscos_path(const std::string& path);
