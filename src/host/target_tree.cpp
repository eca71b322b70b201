/*
 * Moves a chain of directory handles from one target directory to the next. tree_reach splits the
 * wanted path, drops the levels that differ, climbs to one that is still open and calls descend
 * for each remaining component. The names of closed levels stay in the list, so paths can be
 * compared without asking the file system. tree_open has to succeed before tree_reach can.
 */
#include "host/target_tree.h"

namespace {

// The levels with index 31, 63, 95 and so on are kept open.
constexpr size_t kept_every = 32;

// Level i (0-based) stays open when it is a kept level or the last one.
bool kept_level(size_t i) { return (i + 1) % kept_every == 0; }

void pop_level(TargetTree& t) {
  close_directory(t.levels.back().dir);
  t.levels.pop_back();
}

DirHandle deepest(const TargetTree& t) {
  return t.levels.empty() ? t.root : t.levels.back().dir;
}

TreeReach descend(TargetTree& t, const std::string& name) {
  DirHandle child;
  const SubdirOpen r = open_subdirectory(deepest(t), name, child);
  if (r != SubdirOpen::ok) {
    return r == SubdirOpen::missing           ? TreeReach::missing
           : r == SubdirOpen::not_a_directory ? TreeReach::not_a_directory
                                              : TreeReach::failed;
  }
  // The parent is closed only now because the child was opened through it; after a failed open
  // above, it is still there to work from.
  if (!t.levels.empty() && !kept_level(t.levels.size() - 1)) {
    close_directory(t.levels.back().dir);
  }
  t.levels.push_back(TreeLevel{name, child});
  return TreeReach::ok;
}

}  // namespace

bool tree_open(TargetTree& t, const std::string& path) {
  tree_close(t);
  return open_directory(path, t.root);
}

void tree_close(TargetTree& t) {
  while (!t.levels.empty()) {
    pop_level(t);
  }
  close_directory(t.root);
}

TreeReach tree_reach(TargetTree& t, const std::string& dir, DirHandle& out) {
  out = DirHandle{};
  if (!t.root.is_open()) {
    return TreeReach::failed;
  }
  std::vector<std::string> want;
  // An empty dir gives no components and so reaches the root; a '/' at the end adds no empty one.
  for (size_t start = 0; start < dir.size();) {
    size_t slash = dir.find('/', start);
    if (slash == std::string::npos) {
      slash = dir.size();
    }
    want.push_back(dir.substr(start, slash - start));
    start = slash + 1;
  }
  // Keep the levels the two paths share, then climb to the deepest of
  // them still open and walk down from there.
  size_t shared = 0;
  while (shared < want.size() && shared < t.levels.size() &&
         t.levels[shared].name == want[shared]) {
    ++shared;
  }
  while (t.levels.size() > shared) {
    pop_level(t);
  }
  // Going from 40 levels up to 36 leaves indexes 0 to 35. Those from 35 down to 32 are closed and
  // dropped, 31 is open, and the loop below opens the four again.
  while (!t.levels.empty() && !t.levels.back().dir.is_open()) {
    t.levels.pop_back();
  }
  for (size_t i = t.levels.size(); i < want.size(); ++i) {
    const TreeReach r = descend(t, want[i]);
    // The levels reached so far stay in the tree as a starting point for the next call, while out
    // remains the empty handle set at the top.
    if (r != TreeReach::ok) {
      return r;
    }
  }
  out = deepest(t);
  return TreeReach::ok;
}

void split_tree_path(const std::string& path, std::string& dir,
                     std::string& name) {
  const size_t slash = path.rfind('/');
  if (slash == std::string::npos) {
    dir.clear();
    name = path;
    return;
  }
  dir = path.substr(0, slash);
  name = path.substr(slash + 1);
}
