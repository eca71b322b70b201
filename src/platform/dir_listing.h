// Reading a directory tree as it stands, relative to open directories
// (platform/files.h) and never through a link: the names in a directory,
// and its regular files opened for reading.
//
// Nothing here reports or keeps state; the caller owns every handle.
// Nothing but a regular file is ever opened, so no FIFO or device is
// touched (opening one could block or act on the device).
#pragma once
#include <cstdint>
#include <string>
#include <vector>

#include "platform/file_io.h"
#include "platform/file_status.h"
#include "platform/files.h"

// The names in the open directory `d` ("." and ".." left out), in the
// order the system gives them (UTF-8 on Windows, the bytes elsewhere);
// false when it cannot be read to its end.
bool list_directory(DirHandle d, std::vector<std::string>& names);

struct RegularFile {
  FileHandle file = no_file;  // open for reading; the caller closes it
  uint64_t size = 0;
  int64_t mtime = 0;  // seconds since 1970
  FileIdentity identity;
};
enum class OpenRegular : int {
  ok,
  not_regular,  // a link, directory, FIFO, socket or device: not opened
  failed,       // gone, no permission, too many open files, ...
};
// Opens the regular file `name` in `dir` for reading.
OpenRegular open_regular(DirHandle dir, const std::string& name,
                         RegularFile& out);

// The modification time of the open directory `d` (seconds since 1970);
// false when it cannot be had.
bool directory_mtime(DirHandle d, int64_t& mtime);
