// The file-system calls of extraction, each relative to an open directory,
// so that what stands below the target directory is never followed:
// directories are walked one component at a time without following a
// link, new files are made without a name and linked under their final
// names once whole (where the system has such files), files that replace
// others are made as temporary files that replace the final names by a
// rename, and time stamps are set on the name itself or the open file.
//
// Nothing here reports or prints: each call returns what happened. A
// DirHandle is an open directory the caller owns (close_directory); names
// are single components (no '/'). No call blocks on a FIFO or a device:
// only directories and files made here are ever opened.
//
// Nothing here keeps process-wide state: a temporary file's name reaches
// whoever must remove it on a signal through the TemporaryWatch its
// TempFile names (the program's is in platform/temporary_cleanup.h).
#pragma once
#include <cstdint>
#include <ctime>
#include <optional>
#include <string>

#include "platform/file_io.h"
#include "platform/file_status.h"

// An open directory; `value` is the system's handle, -1 when none.
struct DirHandle {
  intptr_t value = -1;
  bool is_open() const { return value != -1; }
};

// What a name stands for, the name itself (a link is a link).
enum class NodeKind : int {
  none,     // nothing of that name
  regular,  // a regular file
  directory,
  link,     // a symbolic link, whatever it points at
  special,  // a FIFO, socket or device
  unknown,  // its status cannot be had
};

// Opens the directory `path` as given (the user's choice: a link there is
// followed); none when it cannot be opened as a directory.
std::optional<DirHandle> open_directory(const std::string& path);
void close_directory(DirHandle& d);

enum class SubdirOpen : int {
  ok,
  missing,          // nothing of that name
  not_a_directory,  // a file, link, FIFO, socket or device
  failed,           // no permission, too many open files, ...
};
struct OpenedSubdir {
  SubdirOpen status = SubdirOpen::failed;
  DirHandle dir;  // open when status is ok
};
// Opens the directory `name` in `parent` without following a link.
OpenedSubdir open_subdirectory(DirHandle parent, const std::string& name);

enum class MakeDir : int { made, exists, failed };
MakeDir make_directory(DirHandle parent, const std::string& name);

NodeKind node_kind(DirHandle dir, const std::string& name);
// Which file `name` is (FileIdentity: see platform/file_status.h).
FileIdentity node_identity(DirHandle dir, const std::string& name);

// Told of each temporary file before it is made and once it is gone or
// has its final name, so that a signal's handler can remove it. `holding`
// gets the directory and the name (a NUL-ended copy is the watch's own).
class TemporaryWatch {
 public:
  virtual void holding(DirHandle dir, const char* name) = 0;
  virtual void released() = 0;

 protected:
  TemporaryWatch() = default;
  TemporaryWatch(const TemporaryWatch&) = default;
  TemporaryWatch& operator=(const TemporaryWatch&) = default;
  ~TemporaryWatch() = default;
};

// A file being made in `dir` under a temporary name that no archived name
// can have (on POSIX it begins ".arxtra:" and archived names never hold
// ':'), to be renamed to its final name or removed. The names come from the
// process id and a random seed that the first one takes, so that a run
// asks for them once.
struct TempFile {
  DirHandle dir;
  std::string name;  // empty when none is held
  TemporaryWatch* watch = nullptr;  // told of the name, when not null
  long pid = 0;       // 0 until the first name
  uint64_t seed = 0;  // moved on for every name
};
// Creates a new, empty regular file for writing; its handle, or no_file.
// The caller closes the handle (close_file) before it commits or removes
// the file.
FileHandle create_temporary(DirHandle dir, TempFile& t);
// Gives the open file `f` the permissions (rwx bits only) of the regular
// file `name` in `dir`, so that a replaced file keeps them; nothing when
// `name` is not a regular file. False when they cannot be had or set.
bool keep_permissions(FileHandle f, DirHandle dir, const std::string& name);
// Renames the temporary file to `name` in its directory, replacing
// whatever name stood there (a link or special file is replaced, never
// followed); on failure the temporary file is removed. False on failure.
bool commit_temporary(TempFile& t, const std::string& name);
void remove_temporary(TempFile& t);

// A new file without a name (Linux: O_TMPFILE) in `dir`, for writing; it
// vanishes when its handle is closed unless it was given a name first, so
// that nothing of it can be left behind. no_file when the system or the
// file system has no such files (`unsupported` then says so, and the
// caller makes a temporary file instead) or it cannot be made.
FileHandle create_unnamed(DirHandle dir, bool& unsupported);
enum class Linked : int {
  linked,  // the file has the name now
  taken,   // something of that name stands there: nothing was replaced
  failed,
};
// Gives the unnamed file `f` the name `name` in `dir` (its own directory
// or another on the same file system), never replacing anything.
Linked link_unnamed(FileHandle f, DirHandle dir, const std::string& name);
// Gives the unnamed file `f` a temporary name in `dir`, as create_temporary
// would have made it, for commit_temporary to rename over what stands at
// its final name; false when it cannot be had.
bool name_unnamed(FileHandle f, DirHandle dir, TempFile& t);
// Sets access and modification times of the open file `f`; false on
// failure.
bool set_file_times(FileHandle f, time_t t);

// Sets access and modification times of `name` in `dir` (a link itself is
// never followed); false on failure.
bool set_node_times(DirHandle dir, const std::string& name, time_t t);

// Opens the log `name` for appending, creating it when missing. Unless
// the user named it (`as_given`), a link there is never followed, a file
// with more than one name (a hard link) is refused, and nothing but a
// regular file of that very name is opened (a FIFO or device is not even
// opened: that could block or act on the device).
struct OpenedLog {
  FileHandle file = no_file;  // no_file when it cannot be opened
  bool regular = false;       // what was opened is a regular file
  // When the system refused it: its reason (an errno value); 0 when the
  // rules above refused it, or no reason is known.
  int system_error = 0;
};
OpenedLog open_log(const std::string& name, bool as_given);
