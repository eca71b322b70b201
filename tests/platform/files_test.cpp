// The file-system calls relative to open directories: kinds of what stands
// under a name, and temporary files that replace a name, never what it
// points at.
#include "platform/files.h"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdlib>
#include <string>

#include "support/cli_runner.h"

namespace {

class PlatformFiles : public ::testing::Test {
 protected:
  void SetUp() override {
    const char* tmp = std::getenv("TMPDIR");
    std::string pattern = std::string(tmp ? tmp : "/tmp") + "/arxtra-pf-XXXXXX";
    ASSERT_NE(::mkdtemp(pattern.data()), nullptr);
    root_ = pattern;
    ASSERT_TRUE(open_directory(root_, dir_));
  }
  void TearDown() override {
    close_directory(dir_);
    (void)!std::system(("rm -rf '" + root_ + "'").c_str());
  }
  std::string at(const std::string& name) const { return root_ + "/" + name; }
  void put(const std::string& name, const std::string& bytes) const {
    const int fd = ::open(at(name).c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
    ASSERT_GE(fd, 0);
    ASSERT_EQ(::write(fd, bytes.data(), bytes.size()),
              static_cast<ssize_t>(bytes.size()));
    ::close(fd);
  }

  std::string root_;
  DirHandle dir_;
};

TEST_F(PlatformFiles, NodeKinds) {
  put("file", "x");
  ::mkdir(at("dir").c_str(), 0777);
  ASSERT_EQ(::symlink("dir", at("to_dir").c_str()), 0);
  ASSERT_EQ(::symlink("nowhere", at("dangling").c_str()), 0);
  ASSERT_EQ(::mkfifo(at("fifo").c_str(), 0666), 0);
  const struct {
    const char* name;
    NodeKind kind;
  } cases[] = {{"file", NodeKind::regular}, {"dir", NodeKind::directory},
               {"to_dir", NodeKind::link},  {"dangling", NodeKind::link},
               {"fifo", NodeKind::special}, {"missing", NodeKind::none}};
  for (const auto& c : cases) {
    EXPECT_EQ(node_kind(dir_, c.name), c.kind) << c.name;
  }
  DirHandle sub;
  EXPECT_EQ(open_subdirectory(dir_, "to_dir", sub),
            SubdirOpen::not_a_directory);
  EXPECT_EQ(open_subdirectory(dir_, "fifo", sub), SubdirOpen::not_a_directory);
  EXPECT_EQ(open_subdirectory(dir_, "missing", sub), SubdirOpen::missing);
  ASSERT_EQ(open_subdirectory(dir_, "dir", sub), SubdirOpen::ok);
  close_directory(sub);
  EXPECT_EQ(make_directory(dir_, "dir"), MakeDir::exists);
  EXPECT_EQ(make_directory(dir_, "dangling"), MakeDir::exists);
  EXPECT_EQ(read_file(at("nowhere")), "");
  EXPECT_FALSE(file_exists(at("nowhere")));
}

TEST_F(PlatformFiles, TemporaryFileReplacesTheNameItself) {
  put("target", "old");
  ASSERT_EQ(::symlink("target", at("link").c_str()), 0);
  TempFile t;
  const int fd = create_temporary(dir_, t);
  ASSERT_GE(fd, 0);
  // A name that no archived name can have: those never hold ':'.
  EXPECT_NE(t.name.find(':'), std::string::npos);
  EXPECT_EQ(::write(fd, "new", 3), 3);
  ::close(fd);
  ASSERT_TRUE(commit_temporary(t, "link"));
  EXPECT_TRUE(t.name.empty());
  EXPECT_EQ(node_kind(dir_, "link"), NodeKind::regular);
  EXPECT_EQ(read_file(at("link")), "new");
  EXPECT_EQ(read_file(at("target")), "old");
}

TEST_F(PlatformFiles, ReplacedFileKeepsItsPermissions) {
  const struct {
    mode_t old_mode;
    mode_t want;
  } cases[] = {{0755, 0755}, {0600, 0600}, {0444, 0444}, {04755, 0755}};
  for (const auto& c : cases) {
    put("f", "old");
    ASSERT_EQ(::chmod(at("f").c_str(), c.old_mode), 0);
    TempFile t;
    const int fd = create_temporary(dir_, t);
    ASSERT_GE(fd, 0);
    EXPECT_TRUE(keep_permissions(fd, dir_, "f"));
    EXPECT_EQ(::write(fd, "new", 3), 3);
    ::close(fd);
    ASSERT_TRUE(commit_temporary(t, "f"));
    struct stat st;
    ASSERT_EQ(::stat(at("f").c_str(), &st), 0);
    EXPECT_EQ(st.st_mode & 07777, c.want) << std::oct << c.old_mode;
    EXPECT_EQ(read_file(at("f")), "new");
    ::unlink(at("f").c_str());
  }
}

TEST_F(PlatformFiles, RemovedTemporaryFileLeavesNothing) {
  TempFile t;
  const int fd = create_temporary(dir_, t);
  ASSERT_GE(fd, 0);
  ::close(fd);
  const std::string name = t.name;
  EXPECT_EQ(node_kind(dir_, name), NodeKind::regular);
  remove_temporary(t);
  EXPECT_EQ(node_kind(dir_, name), NodeKind::none);
  // A failed rename (onto a non-empty directory) removes it as well.
  ::mkdir(at("d").c_str(), 0777);
  put("d/x", "x");
  const int fd2 = create_temporary(dir_, t);
  ASSERT_GE(fd2, 0);
  ::close(fd2);
  const std::string name2 = t.name;
  EXPECT_FALSE(commit_temporary(t, "d"));
  EXPECT_EQ(node_kind(dir_, name2), NodeKind::none);
  EXPECT_EQ(read_file(at("d/x")), "x");
}

}  // namespace
