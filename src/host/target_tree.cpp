/*
 * Walks to directories below a root, reusing handles left open by the previous call. tree_reach
 * splits the path, drops the levels that differ and lets descend open the rest one by one; without
 * a successful tree_open before it, it reports failed. The levels mirror the path last reached,
 * and the last of them is open between calls, which deepest relies on.
 */
#include "host/target_tree.h"

namespace {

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
  const OpenedSubdir r = open_subdirectory(deepest(t), name);
  if (r.status != SubdirOpen::ok) {
    return r.status == SubdirOpen::missing           ? TreeReach::missing
           : r.status == SubdirOpen::not_a_directory ? TreeReach::not_a_directory
                                                     : TreeReach::failed;
  }
  // The parent is closed only once its child is open, since the child is opened through it; a
  // failed descend thus leaves the last level open.
  if (!t.levels.empty() && !kept_level(t.levels.size() - 1)) {
    close_directory(t.levels.back().dir);
  }
  t.levels.push_back(TreeLevel{name, r.dir});
  return TreeReach::ok;
}

}  // namespace

bool tree_open(TargetTree& t, const std::string& path) {
  tree_close(t);
  const std::optional<DirHandle> root = open_directory(path);
  if (!root) {
    return false;
  }
  t.root = *root;
  return true;
}

void tree_close(TargetTree& t) {
  while (!t.levels.empty()) {
    pop_level(t);
  }
  close_directory(t.root);
}

Reached tree_reach(TargetTree& t, const std::string& dir) {
  if (!t.root.is_open()) {
    return Reached{};
  }
  std::vector<std::string> want;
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
  // With 40 levels and 35 shared, levels 33 to 35 are closed already and are popped too; the walk
  // resumes from level 32, which was kept open.
  while (!t.levels.empty() && !t.levels.back().dir.is_open()) {
    t.levels.pop_back();
  }
  for (size_t i = t.levels.size(); i < want.size(); ++i) {
    const TreeReach r = descend(t, want[i]);
    if (r != TreeReach::ok) {
      return Reached{.status = r, .dir = {}};
    }
  }
  return Reached{.status = TreeReach::ok, .dir = deepest(t)};
}

// "a/b/c" gives "a/b" and "c"; "c" alone gives an empty directory, which tree_reach takes as the
// root.
TreePath split_tree_path(const std::string& path) {
  const size_t slash = path.rfind('/');
  if (slash == std::string::npos) {
    return TreePath{.dir = {}, .name = path};
  }
  return TreePath{.dir = path.substr(0, slash), .name = path.substr(slash + 1)};
}
