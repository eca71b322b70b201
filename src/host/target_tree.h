// The target directory of an extraction and the directory below it that
// the run is working in, reached one component at a time from open
// directories, never through a link.
//
// Paths are relative to the target directory, components joined by '/'
// (as the names module makes them: no empty, "." or ".." component). The
// tree keeps the directory last reached open, and every 32nd level above
// it, so that going up re-walks at most 31 levels and deep nesting needs
// few descriptors (at most a few dozen for a 4,095-byte path). The caller
// owns the tree; handles it returns live until the next call.
#pragma once
#include <string>
#include <vector>

#include "platform/files.h"

struct TreeLevel {
  std::string name;
  DirHandle dir;  // open at every 32nd level and the last one
};

struct TargetTree {
  DirHandle root;
  std::vector<TreeLevel> levels;
};

// Opens `path` (followed if it is a link: the user named it) as the root.
bool tree_open(TargetTree& t, const std::string& path);
void tree_close(TargetTree& t);

enum class TreeReach : int {
  ok,
  missing,          // some directory on the way does not exist
  not_a_directory,  // a file, link, FIFO, socket or device on the way
  failed,
};
struct Reached {
  TreeReach status = TreeReach::failed;
  DirHandle dir;  // open (a handle of the tree) when status is ok
};
// Reaches the directory `dir` ("" is the root).
Reached tree_reach(TargetTree& t, const std::string& dir);

// A path split at its last '/': the directory ("" at the top) and the name.
struct TreePath {
  std::string dir;
  std::string name;
};
TreePath split_tree_path(const std::string& path);
