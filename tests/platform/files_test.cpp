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
#include "support/linux_only.h"

namespace {

// Each test gets a fresh scratch directory, reached in two ways: the calls under test take the
// open handle `dir_` and a bare name, while the fixture and the checks build full paths with
// `at()`. A temporary file goes through a fixed order: create, write, close, then commit onto a
// name or remove. The `TempFile` carries its name between those steps, so tests that look for it
// afterwards copy the name first.
class PlatformFiles : public ::testing::Test {
 protected:
  void SetUp() override {
    root_ = make_scratch_dir("arxtra-pf-");
    ASSERT_FALSE(root_.empty());
    const std::optional<DirHandle> d = open_directory(root_);
    ASSERT_TRUE(d.has_value());
    dir_ = *d;
  }
  void TearDown() override {
    close_directory(dir_);
    remove_scratch_dir(root_);
  }
  std::string at(const std::string& name) const { return root_ + "/" + name; }
  // Opening follows symbolic links, so putting to a link's name would write its target. A failed
  // ASSERT leaves only this helper, not the calling test.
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

// A new temporary file in `dir` holding `bytes`, closed; false when it
// cannot be made.
bool temporary_holding(DirHandle dir, TempFile& t, const std::string& bytes) {
  const FileHandle f = create_temporary(dir, t);
  if (f == no_file) {
    return false;
  }
  // A short write counts as failure; for empty `bytes`, 0 == 0 passes.
  const bool written =
      write_some(f, bytes.data(), bytes.size()) ==
      static_cast<long long>(bytes.size());
  // `close_file` stands first so that `&&` cannot skip it: the handle is closed even after a short
  // write.
  return close_file(f) && written;
}

TEST_F(PlatformFiles, NodeKinds) {
  SKIP_UNLESS_LINUX("symbolic links and FIFOs");
  put("file", "x");
  ::mkdir(at("dir").c_str(), 0777);
  // A relative target resolves from the link's own directory, so this one leads to the real "dir".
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
  EXPECT_EQ(open_subdirectory(dir_, "to_dir").status,
            SubdirOpen::not_a_directory);
  // A plain open of a FIFO for reading waits for a writer, and none ever comes here; the call has
  // to answer without waiting.
  EXPECT_EQ(open_subdirectory(dir_, "fifo").status,
            SubdirOpen::not_a_directory);
  EXPECT_EQ(open_subdirectory(dir_, "missing").status, SubdirOpen::missing);
  OpenedSubdir sub = open_subdirectory(dir_, "dir");
  ASSERT_EQ(sub.status, SubdirOpen::ok);
  close_directory(sub.dir);
  EXPECT_EQ(make_directory(dir_, "dir"), MakeDir::exists);
  // The link itself occupies the name, although its target does not exist.
  EXPECT_EQ(make_directory(dir_, "dangling"), MakeDir::exists);
  EXPECT_EQ(read_file(at("nowhere")), "");
  // An empty read could also mean an empty file; this check shows that nothing was made through
  // the link.
  EXPECT_FALSE(file_exists(at("nowhere")));
}

TEST_F(PlatformFiles, TemporaryFileReplacesTheNameItself) {
  SKIP_UNLESS_LINUX("symbolic links");
  put("target", "old");
  ASSERT_EQ(::symlink("target", at("link").c_str()), 0);
  TempFile t;
  ASSERT_TRUE(temporary_holding(dir_, t, "new"));
  // A name that no archived name can have: those never hold ':'.
  EXPECT_NE(t.name.find(':'), std::string::npos);
  ASSERT_TRUE(commit_temporary(t, "link"));
  EXPECT_TRUE(t.name.empty());
  // Had the commit followed the link, "link" would still be a link and "target" would hold "new".
  EXPECT_EQ(node_kind(dir_, "link"), NodeKind::regular);
  EXPECT_EQ(read_file(at("link")), "new");
  EXPECT_EQ(read_file(at("target")), "old");
}

// A regular file is replaced; on Windows a read-only one is not (its
// rename fails, the temporary file is removed and the file stays).
TEST_F(PlatformFiles, TemporaryFileReplacesAFile) {
  const struct {
    const char* label;
    bool read_only;
    bool replaced;
  } cases[] = {{"writable", false, true},
               {"read-only", true, linux_build}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.label);
    put("f", "old");
    if (c.read_only) {
      // On Linux a rename needs write permission on the directory, not on the file it replaces, so
      // mode 0444 does not stop it.
      ASSERT_EQ(::chmod(at("f").c_str(), 0444), 0);
    }
    TempFile t;
    ASSERT_TRUE(temporary_holding(dir_, t, "new"));
    // Copied because the commit clears `t.name` whether it succeeds or fails.
    const std::string temporary = t.name;
    EXPECT_EQ(commit_temporary(t, "f"), c.replaced);
    EXPECT_TRUE(t.name.empty());
    EXPECT_EQ(node_kind(dir_, temporary), NodeKind::none);
    EXPECT_EQ(read_file(at("f")), c.replaced ? "new" : "old");
    ::chmod(at("f").c_str(), 0644);
    ::unlink(at("f").c_str());
  }
}

TEST_F(PlatformFiles, ReplacedFileKeepsItsPermissions) {
  SKIP_UNLESS_LINUX("permission bits");
  // Permission bits carry over but set-user-ID does not: 04755 becomes 0755.
  const struct {
    mode_t old_mode;
    mode_t want;
  } cases[] = {{0755, 0755}, {0600, 0600}, {0444, 0444}, {04755, 0755}};
  for (const auto& c : cases) {
    put("f", "old");
    ASSERT_EQ(::chmod(at("f").c_str(), c.old_mode), 0);
    TempFile t;
    const FileHandle f = create_temporary(dir_, t);
    ASSERT_NE(f, no_file);
    // Must come before the commit, while "f" is still the old file whose mode is wanted.
    EXPECT_TRUE(keep_permissions(f, dir_, "f"));
    // Works even for 0444, since write permission is checked at opening, not at each write.
    EXPECT_EQ(write_some(f, "new", 3), 3);
    ASSERT_TRUE(close_file(f));
    ASSERT_TRUE(commit_temporary(t, "f"));
    struct stat st;
    ASSERT_EQ(::stat(at("f").c_str(), &st), 0);
    // The mask 07777 keeps the set-ID and sticky bits, so a surviving 04000 would fail the
    // comparison.
    EXPECT_EQ(st.st_mode & 07777, c.want) << std::oct << c.old_mode;
    EXPECT_EQ(read_file(at("f")), "new");
    ::unlink(at("f").c_str());
  }
}

TEST_F(PlatformFiles, RemovedTemporaryFileLeavesNothing) {
  TempFile t;
  ASSERT_TRUE(temporary_holding(dir_, t, ""));
  const std::string name = t.name;
  EXPECT_EQ(node_kind(dir_, name), NodeKind::regular);
  remove_temporary(t);
  EXPECT_EQ(node_kind(dir_, name), NodeKind::none);
  // A failed rename (onto a non-empty directory) removes it as well.
  ::mkdir(at("d").c_str(), 0777);
  put("d/x", "x");
  ASSERT_TRUE(temporary_holding(dir_, t, ""));
  const std::string name2 = t.name;
  // "d" and its contents must survive the failed commit.
  EXPECT_FALSE(commit_temporary(t, "d"));
  EXPECT_EQ(node_kind(dir_, name2), NodeKind::none);
  EXPECT_EQ(read_file(at("d/x")), "x");
}

}  // namespace
