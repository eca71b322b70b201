// The target tree reaches any directory below its root without following
// a link, with a bounded number of descriptors however deep it goes.
#include "host/target_tree.h"

#include <dirent.h>
#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdlib>
#include <string>

#include "support/linux_only.h"

namespace {

#ifndef _WIN32
// The tree's answer, with the handle it gives.
TreeReach reach(TargetTree& t, const std::string& dir, DirHandle& h) {
  const Reached r = tree_reach(t, dir);
  h = r.dir;
  return r.status;
}

class TargetTreeTest : public ::testing::Test {
 protected:
  void SetUp() override {
    const char* tmp = std::getenv("TMPDIR");
    std::string pattern =
        std::string(tmp ? tmp : "/tmp") + "/arxtra-tree-XXXXXX";
    ASSERT_NE(::mkdtemp(pattern.data()), nullptr);
    root_ = pattern;
  }
  void TearDown() override {
    tree_close(tree_);
    (void)!std::system(("rm -rf '" + root_ + "'").c_str());
  }
  // Makes `depth` nested directories "d" by relative steps; their path.
  std::string nest(int depth) {
    const int top = ::open(root_.c_str(), O_RDONLY | O_DIRECTORY);
    int fd = top;
    std::string path;
    for (int i = 0; i < depth; ++i) {
      ::mkdirat(fd, "d", 0777);
      const int next = ::openat(fd, "d", O_RDONLY | O_DIRECTORY);
      ::close(fd);
      fd = next;
      path += path.empty() ? "d" : "/d";
    }
    ::close(fd);
    return path;
  }
  static int open_descriptors() {
    int n = 0;
    DIR* d = ::opendir("/proc/self/fd");
    while (d != nullptr && ::readdir(d) != nullptr) {
      ++n;
    }
    if (d != nullptr) {
      ::closedir(d);
    }
    return n;
  }

  std::string root_;
  TargetTree tree_;
};

TEST_F(TargetTreeTest, DeepAndBackWithFewDescriptors) {
  const std::string deep = nest(2000);
  const int before = open_descriptors();
  ASSERT_TRUE(tree_open(tree_, root_));
  DirHandle h;
  ASSERT_EQ(reach(tree_, deep, h), TreeReach::ok);
  // The root, every 32nd level and the last.
  EXPECT_LE(open_descriptors() - before, 2 + 2000 / 32);
  // Up one level at a time, as a walk's end entries go, and down again.
  std::string at = deep;
  for (int i = 0; i < 100; ++i) {
    at.resize(at.rfind('/'));
    ASSERT_EQ(reach(tree_, at, h), TreeReach::ok);
    struct stat st;
    ASSERT_EQ(::fstatat(static_cast<int>(h.value), "d", &st, 0), 0);
  }
  ASSERT_EQ(reach(tree_, deep, h), TreeReach::ok);
  ASSERT_EQ(reach(tree_, "", h), TreeReach::ok);
  EXPECT_EQ(h.value, tree_.root.value);
  tree_close(tree_);
  EXPECT_EQ(open_descriptors(), before);
}

TEST_F(TargetTreeTest, NeverThroughALink) {
  nest(2);
  ASSERT_EQ(::symlink("d", (root_ + "/l").c_str()), 0);
  ASSERT_EQ(::mkfifo((root_ + "/f").c_str(), 0666), 0);
  ASSERT_TRUE(tree_open(tree_, root_));
  DirHandle h;
  EXPECT_EQ(reach(tree_, "l", h), TreeReach::not_a_directory);
  EXPECT_EQ(reach(tree_, "d/d", h), TreeReach::ok);
  EXPECT_EQ(reach(tree_, "l/d", h), TreeReach::not_a_directory);
  EXPECT_EQ(reach(tree_, "f", h), TreeReach::not_a_directory);
  EXPECT_EQ(reach(tree_, "d/missing/x", h), TreeReach::missing);
  EXPECT_FALSE(h.is_open());
  // After a failure the tree still reaches what is there.
  EXPECT_EQ(reach(tree_, "d", h), TreeReach::ok);
}

#else
// The tree is walked by relative steps (openat) and links and FIFOs are
// put in its way: what the Windows build's tests cannot make.
TEST(TargetTree, DeepTreesLinksAndFifos) {
  SKIP_UNLESS_LINUX("openat, symbolic links and FIFOs in the test");
}
#endif

TEST(SplitTreePath, Cases) {
  const struct {
    const char* path;
    const char* dir;
    const char* name;
  } cases[] = {{"x", "", "x"}, {"a/x", "a", "x"}, {"a/b/x", "a/b", "x"}};
  for (const auto& c : cases) {
    const TreePath split = split_tree_path(c.path);
    EXPECT_EQ(split.dir, c.dir) << c.path;
    EXPECT_EQ(split.name, c.name) << c.path;
  }
}

}  // namespace
