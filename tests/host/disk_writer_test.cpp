// The disk writer's steps in process: a new file has its name only once it
// is whole, a name that appears while the entry is written is never
// replaced unless the caller says so, and no temporary name is left.
#include "host/writer.h"

#include <dirent.h>
#include <fcntl.h>
#include <gtest/gtest.h>
#include <unistd.h>

#include <algorithm>
#include <string>
#include <vector>

#include "support/cli_runner.h"
#include "support/linux_only.h"

namespace {

class DiskWriterSteps : public ::testing::Test {
 protected:
  void SetUp() override {
    root_ = make_scratch_dir("arxtra-dw-");
    ASSERT_FALSE(root_.empty());
  }
  void TearDown() override { remove_scratch_dir(root_); }

  std::string at(const std::string& name) const { return root_ + "/" + name; }
  void put(const std::string& name, const std::string& bytes) const {
    const int fd = ::open(at(name).c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
    ASSERT_GE(fd, 0);
    ASSERT_EQ(::write(fd, bytes.data(), bytes.size()),
              static_cast<ssize_t>(bytes.size()));
    ::close(fd);
  }
  std::vector<std::string> names() const {
    std::vector<std::string> out;
    DIR* d = ::opendir(root_.c_str());
    while (dirent* e = d != nullptr ? ::readdir(d) : nullptr) {
      const std::string n = e->d_name;
      if (n != "." && n != "..") {
        out.push_back(n);
      }
    }
    if (d != nullptr) {
      ::closedir(d);
    }
    std::sort(out.begin(), out.end());
    return out;
  }
  DiskWriterOptions options() const {
    return DiskWriterOptions{.target_dir = root_,
                             .stamp = false,
                             .log_name = at("settypes"),
                             .log_as_given = true,
                             .watch = nullptr};
  }
  // Writes `bytes` as the entry `path` up to finish; `meanwhile` runs with
  // half of them written.
  template <typename F>
  Finished write_entry(DiskWriter& w, Placement& p, const std::string& path,
                       const std::string& bytes, F meanwhile) {
    p = w.place(path);
    EXPECT_EQ(p.spot, Spot::free);
    ByteSink* out = w.begin(p, EntryHeader{});
    EXPECT_NE(out, nullptr);
    if (out == nullptr) {
      return Finished{.result = DecodeResult::write_error};
    }
    const size_t half = bytes.size() / 2;
    out->write(reinterpret_cast<const uint8_t*>(bytes.data()), half);
    (void)out->flush();
    meanwhile();
    out->write(reinterpret_cast<const uint8_t*>(bytes.data()) + half,
               bytes.size() - half);
    return w.finish(p, EntryHeader{}, DecodeResult::ok);
  }
  template <typename F>
  Finished write_f(DiskWriter& w, Placement& p, const std::string& bytes,
                   F meanwhile) {
    return write_entry(w, p, "f", bytes, meanwhile);
  }

  std::string root_;
};

const std::string ours(100000, 'o');

// A new file: nothing stands under its name, or anywhere in the directory,
// until it is whole; then the name holds all of it.
TEST_F(DiskWriterSteps, NewFileIsNamedOnlyWhenWhole) {
  SKIP_UNLESS_LINUX("files without a name");
  DiskWriter w(options(), FileIdentity{});
  ASSERT_TRUE(w.start());
  Placement p;
  const Finished done = write_f(w, p, ours, [&] {
    EXPECT_TRUE(names().empty());
  });
  EXPECT_EQ(done.result, DecodeResult::ok);
  EXPECT_FALSE(done.taken);
  EXPECT_EQ(read_file(at("f")), ours);
  EXPECT_TRUE(w.end());
  EXPECT_EQ(names(), std::vector<std::string>{"f"});
}

// Another run's file appears under the name while the entry is written:
// it is kept unless the caller, asked again, says to replace it; either
// way the name holds one whole file and nothing else is left.
TEST_F(DiskWriterSteps, NameTakenMeanwhile) {
  SKIP_UNLESS_LINUX("files without a name");
  for (const bool replace : {false, true}) {
    SCOPED_TRACE(replace ? "replaced" : "kept");
    DiskWriter w(options(), FileIdentity{});
    ASSERT_TRUE(w.start());
    Placement p;
    const Finished done =
        write_f(w, p, ours, [&] { put("f", "theirs"); });
    EXPECT_EQ(done.result, DecodeResult::ok);
    ASSERT_TRUE(done.taken);
    EXPECT_EQ(read_file(at("f")), "theirs");
    p = w.place("f");
    EXPECT_EQ(p.spot, Spot::occupied);
    const Finished after = w.finish_taken(p, replace);
    EXPECT_EQ(after.result, DecodeResult::ok);
    EXPECT_FALSE(after.taken);
    EXPECT_EQ(read_file(at("f")), replace ? ours : "theirs");
    EXPECT_TRUE(w.end());
    EXPECT_EQ(names(), std::vector<std::string>{"f"});
    ASSERT_EQ(::unlink(at("f").c_str()), 0);
  }
}

// The name is taken, and by the time the caller answers it is free again:
// the file goes under it as a new file.
TEST_F(DiskWriterSteps, NameTakenThenFreedAgain) {
  SKIP_UNLESS_LINUX("files without a name");
  DiskWriter w(options(), FileIdentity{});
  ASSERT_TRUE(w.start());
  Placement p;
  const Finished done = write_f(w, p, ours, [&] { put("f", "theirs"); });
  ASSERT_TRUE(done.taken);
  ASSERT_EQ(::unlink(at("f").c_str()), 0);
  p = w.place("f");
  EXPECT_EQ(p.spot, Spot::free);
  EXPECT_EQ(w.finish_taken(p, true).result, DecodeResult::ok);
  EXPECT_EQ(read_file(at("f")), ours);
  EXPECT_TRUE(w.end());
}

// In a directory the writer made, a file is placed without a look at its
// name; one that another run put there meanwhile is still found (by the
// link), kept unless the caller says otherwise, and looked at once held.
TEST_F(DiskWriterSteps, UnseenInADirectoryItMade) {
  SKIP_UNLESS_LINUX("files without a name");
  for (const bool replace : {false, true}) {
    SCOPED_TRACE(replace ? "replaced" : "kept");
    DiskWriter w(options(), FileIdentity{});
    ASSERT_TRUE(w.start());
    Placement p;
    // One file first, so that files without names are known to be had.
    ASSERT_EQ(write_f(w, p, ours, [] {}).result, DecodeResult::ok);
    ASSERT_EQ(w.make_directory("d", EntryHeader{}), DirectoryMade::ok);
    put("d/g", "theirs");
    const Finished done = write_entry(w, p, "d/g", ours, [] {});
    EXPECT_TRUE(p.presumed);
    ASSERT_TRUE(done.taken);
    EXPECT_EQ(read_file(at("d/g")), "theirs");
    p = w.place("d/g");
    EXPECT_EQ(p.spot, Spot::occupied);
    EXPECT_FALSE(p.presumed);
    EXPECT_EQ(w.finish_taken(p, replace).result, DecodeResult::ok);
    EXPECT_EQ(read_file(at("d/g")), replace ? ours : "theirs");
    // Where the writer made nothing, it looks.
    EXPECT_FALSE(w.place("elsewhere").presumed);
    EXPECT_TRUE(w.end());
    ASSERT_EQ(::unlink(at("d/g").c_str()), 0);
    ASSERT_EQ(::rmdir(at("d").c_str()), 0);
    ASSERT_EQ(::unlink(at("f").c_str()), 0);
  }
}

}  // namespace
