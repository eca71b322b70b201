// The actions in-process: each row is an archive's bytes, the options and
// the answers typed at the questions; the run's events as a recording
// reporter receives them and the files left in a fresh target directory
// are compared with the row's.
#include <gtest/gtest.h>

#include <filesystem>
#include <map>
#include <string>
#include <vector>

#include "core/actions.h"
#include "core/archive.h"
#include "decode/decoder.h"
#include "support/archive_builder.h"
#include "support/cli_runner.h"
#include "support/linux_only.h"

namespace {

// Rows spell these words out in their expected events, so a text changed here must be changed
// there too. With no default label, a compiler that warns about unhandled enumerators can point at
// a newly added reason.
const char* skip_text(SkipReason why) {
  switch (why) {
  case SkipReason::declined:
    return "declined";
  case SkipReason::path_too_long:
    return "too long";
  case SkipReason::exists_as_directory:
    return "directory in the way";
  case SkipReason::is_archive_or_log:
    return "archive or log";
  case SkipReason::unable_to_create:
    return "cannot create";
  case SkipReason::exists_kept:
    return "kept";
  case SkipReason::not_replaced:
    return "nobody to answer";
  case SkipReason::encrypted:
    return "encrypted";
  case SkipReason::damaged:
    return "damaged";
  }
  // Reached only by a value that none of the cases names; the odd text then fails the comparison
  // of events.
  return "?";
}

// The verdict that closes a "done" event: a stored entry with a wrong CRC gives "done a -> a:
// crc".
const char* decode_text(DecodeResult r) {
  switch (r) {
  case DecodeResult::ok:
    return "ok";
  case DecodeResult::crc_mismatch:
    return "crc";
  case DecodeResult::write_error:
    return "write error";
  case DecodeResult::read_error:
    return "read error";
  case DecodeResult::length_mismatch:
    return "length";
  }
  return "?";
}

// The two kinds that the rows provoke end differently: "file in the way" stops the walk with
// result 4, while "not a directory" passes over that directory, goes on to the next entry and ends
// with 5.
const char* trouble_text(DirectoryTrouble t) {
  switch (t) {
  case DirectoryTrouble::path_too_long:
    return "too long";
  case DirectoryTrouble::make_failed:
    return "make failed";
  case DirectoryTrouble::exists_as_file:
    return "file in the way";
  case DirectoryTrouble::stamp_failed:
    return "stamp failed";
  case DirectoryTrouble::not_a_directory:
    return "not a directory";
  }
  return "?";
}

// Every event as one line of text.
class Recorder final : public Reporter {
 public:
  // Script appends to this same vector, so questions and reports lie in the one order in which
  // they happened.
  std::vector<std::string> events;

  void log_unavailable(const std::string&, int) override {
    events.push_back("log unavailable");
  }
  void log_write_failed(const std::string&, int) override {
    events.push_back("log failed");
  }
  // Leaves no event, so the rows begin with the first entry or directory.
  void walk_started() override {}
  // Records both the archive's path and the host's. The rows expect the host path without the
  // target directory, as in "dir d -> d".
  void directory_started(const Entry& e) override {
    events.push_back("dir " + e.path + " -> " + e.host_path);
  }
  void entry_started(const Entry& e) override {
    events.push_back("file " + e.path);
  }
  void entry_skipped(const Entry& e, SkipReason why) override {
    events.push_back("skipped " + e.path + ": " + skip_text(why));
  }
  void entry_unsupported(const Entry& e) override {
    events.push_back("unsupported " + e.path);
  }
  // The partial path is empty when no file was kept: in list mode the event ends right after the
  // arrow, as in "cut short b by 6 -> ".
  void entry_cut_short(const Entry& e, const std::string& partial) override {
    events.push_back("cut short " + e.path + " by " +
                     std::to_string(e.missing) + " -> " + partial);
  }
  // The number is how many directories were still open when the archive ran out: 1 for a directory
  // "d" that holds one file and has no end marker.
  void archive_unterminated(int64_t open) override {
    events.push_back("unterminated, " + std::to_string(open) + " open");
  }
  // The method is ignored. A stamp adds text only when it failed, so the other stamp outcomes read
  // alike.
  void entry_done(const Entry& e, const MethodInfo&, DecodeResult r,
                  const std::string& output_path, Stamp stamp) override {
    events.push_back("done " + e.path + " -> " + output_path + ": " +
                     decode_text(r) +
                     (stamp == Stamp::failed ? ", not stamped" : ""));
  }
  void directory_trouble(const std::string& path,
                         DirectoryTrouble what) override {
    events.push_back("trouble " + path + ": " + trouble_text(what));
  }
  void bad_header(bool) override { events.push_back("bad header"); }
  void arcfs_refused(const CatalogueResult&) override {
    events.push_back("arcfs refused");
  }
  void arcfs_cannot_seek() override { events.push_back("cannot seek"); }
  void header_read_error(int) override { events.push_back("header read error"); }
  void walk_notice(WalkNotice, FileKind) override { events.push_back("notice"); }
  void name_unmatched(const std::string& name) override {
    events.push_back("unmatched " + name);
  }
  // The result is recorded as its enumerator's number, so renumbering RunResult changes what the
  // rows must expect. It is kept apart from the failure count because they can disagree: an
  // unmatched name gives "finished 5: 1 files, 0 failed".
  void walk_finished(RunResult r, const RunTotals& t) override {
    events.push_back("finished " + std::to_string(static_cast<int>(r)) +
                     ": " + std::to_string(t.files) + " files, " +
                     std::to_string(t.failures()) + " failed");
  }
};

// Answers from a script, in order; each question is recorded among the
// events.
class Script final : public Questions {
 public:
  // The answers are taken over, but the events are held by reference: the vector passed in must
  // outlive this object.
  Script(std::vector<std::string> answers, std::vector<std::string>& events)
      : answers_(std::move(answers)), events_(events) {}

  // The question is recorded before its answer is taken, so it shows even when the script has run
  // out. Any text other than the four letters tested, the empty one included, means no.
  Answer ask_overwrite(const std::string& path) override {
    events_.push_back("ask " + path);
    const std::string a = next();
    return a == "y" ? Answer::yes
           : a == "a" ? Answer::all
           : a == "r" ? Answer::rename
           : a == "e" ? Answer::nobody
                      : Answer::no;
  }
  // Names come from the same list as the overwrite answers, so a name follows its "r". With "r",
  // "b", "r", "c" and both a and b existing: ask a, take b, ask b, take c.
  std::optional<std::string> ask_new_name() override {
    const std::string name = next();
    events_.push_back("new name " + name);
    // An empty name stands for none given. A script that has run out ends up here too, since
    // next() then returns an empty string.
    if (name.empty()) {
      return std::nullopt;
    }
    return name;
  }

 private:
  // Past the end this returns an empty string and leaves the position alone, so a surplus question
  // is answered with no instead of reading beyond the list.
  std::string next() {
    return at_ < answers_.size() ? answers_[at_++] : std::string();
  }

  std::vector<std::string> answers_;
  size_t at_ = 0;
  std::vector<std::string>& events_;
};

// Plain stored files (no RISC OS information: nothing is logged).
std::string stored(const std::string& name, const std::string& data) {
  // No CRC is given, and the rows still expect "ok", so the builder supplies a matching one; a row
  // that wants a mismatch sets .crc itself. The data follows 29 bytes of header, which is why
  // substr(0, 29 + 4) on "0123456789" keeps "0123" and leaves 6 bytes missing.
  return arc_entry(ArcEntry{.comptype = 2, .name = name, .data = data});
}

// The whole log of the first row: one line for "a", made by riscos_file, and none for the plain
// stored "b". The numbers must stay in step with what riscos_file puts into the entry.
const std::string log_a =
    "SYS \"OS_File\", 1, \"a\", &ffffff46, &12345678,, &33\n";

// A row names just the fields it needs and the rest keep the defaults below. Designated
// initializers must follow the order of declaration, so moving a field here can break rows.
struct RunCase {
  const char* label;
  std::string archive;
  Mode mode = Mode::extract;
  std::vector<std::string> selection = {};
  // Maps a path below the target to its contents. A path with a slash brings its directory with
  // it, which is how a row puts a directory in an entry's way.
  std::map<std::string, std::string> existing = {};  // files, before
  // Symbolic links, before (name, target): rows with any run on Linux.
  std::map<std::string, std::string> links = {};
  std::vector<std::string> answers = {};
  // Replaces existing files unasked, but the rows show that the archive and the log are still
  // refused.
  bool force = false;
  bool quiet = false;
  bool skip_existing = false;
  // Compared as a whole and in order, so an extra, missing or moved event fails the row.
  std::vector<std::string> events = {};
  // What the target holds afterwards (directories as "<dir>", links as
  // "-> target"), the log ("settypes", always made in extract mode) among
  // them.
  std::map<std::string, std::string> files = {};
  std::string piped = "";  // pipe mode: the bytes written
};

// Extraction is covered first, then testing, listing and pipe mode. The number after "finished" is
// 0 for a complete run, which includes declined and kept files, 5 when something failed or was
// left incomplete, and 4 where a file in a directory's place ends the walk.
const RunCase run_cases[] = {
    {.label = "new files are written and logged",
     .archive = arc_entry(riscos_file("a", "alpha")) + stored("b", "beta") + arc_end(),
     .events = {"file a", "done a -> a: ok", "file b", "done b -> b: ok",
                "finished 0: 2 files, 0 failed"},
     .files = {{"a", "alpha"}, {"b", "beta"}, {"settypes", log_a}}},
    {.label = "an existing file is kept when the answer is no",
     .archive = stored("a", "new") + arc_end(),
     .existing = {{"a", "old"}},
     .answers = {"n"},
     .events = {"file a", "ask a", "skipped a: declined",
                "finished 0: 1 files, 0 failed"},
     .files = {{"a", "old"}}},
    {.label = "no questions object is no for every question",
     .archive = stored("a", "new") + arc_end(),
     .existing = {{"a", "old"}},
     .answers = {"<none>"},
     .events = {"file a", "skipped a: declined",
                "finished 0: 1 files, 0 failed"},
     .files = {{"a", "old"}}},
    {.label = "yes replaces one file, all replaces the rest without asking",
     .archive = stored("a", "new a") + stored("b", "new b") + stored("c", "new c") +
         arc_end(),
     .existing = {{"a", "old a"}, {"b", "old b"}, {"c", "old c"}},
     .answers = {"y", "a"},
     .events = {"file a", "ask a", "done a -> a: ok", "file b", "ask b",
                "done b -> b: ok", "file c", "done c -> c: ok",
                "finished 0: 3 files, 0 failed"},
     .files = {{"a", "new a"}, {"b", "new b"}, {"c", "new c"}}},
    {.label = "a new name takes the file, asked again when it exists too",
     .archive = stored("a", "new") + arc_end(),
     .existing = {{"a", "old"}, {"b", "old b"}},
     .answers = {"r", "b", "r", "c"},
     .events = {"file a", "ask a", "new name b", "ask b", "new name c",
                "done a -> c: ok", "finished 0: 1 files, 0 failed"},
     .files = {{"a", "old"}, {"b", "old b"}, {"c", "new"}}},
    {.label = "no new name given declines",
     .archive = stored("a", "new") + arc_end(),
     .existing = {{"a", "old"}},
     .answers = {"r", ""},
     .events = {"file a", "ask a", "new name ", "skipped a: declined",
                "finished 0: 1 files, 0 failed"},
     .files = {{"a", "old"}}},
    {.label = "nobody to answer: kept, and a failure",
     .archive = stored("a", "new") + arc_end(),
     .existing = {{"a", "old"}},
     .answers = {"e"},
     .events = {"file a", "ask a", "skipped a: nobody to answer",
                "finished 5: 1 files, 1 failed"},
     .files = {{"a", "old"}}},
    {.label = "skip-existing keeps the file unasked, no failure",
     .archive = stored("a", "new") + stored("b", "b") + arc_end(),
     .existing = {{"a", "old"}},
     .skip_existing = true,
     .events = {"file a", "skipped a: kept", "file b", "done b -> b: ok",
                "finished 0: 2 files, 0 failed"},
     .files = {{"a", "old"}, {"b", "b"}}},
    {.label = "an entry cut short is kept as .partial, never under its name",
     .archive = stored("a", "whole") + stored("b", "0123456789").substr(0, 29 + 4),
     .existing = {{"b", "old b"}},
     .events = {"file a", "done a -> a: ok", "file b",
                "cut short b by 6 -> b.partial", "finished 5: 2 files, 1 failed"},
     .files = {{"a", "whole"}, {"b", "old b"}, {"b.partial", "0123"}}},
    {.label = "cut short in every mode",
     .archive = stored("b", "0123456789").substr(0, 29 + 4),
     .mode = Mode::list,
     .events = {"file b", "cut short b by 6 -> ", "finished 5: 1 files, 1 failed"}},
    {.label = "cut between entries: no end marker",
     .archive = arc_directory("d") + stored("f", "f"),
     .mode = Mode::test,
     .events = {"dir d -> d", "file d/f", "done d/f -> d/f: ok",
                "unterminated, 1 open", "finished 5: 1 files, 0 failed"}},
    {.label = "force replaces without asking",
     .archive = stored("a", "new") + arc_end(),
     .existing = {{"a", "old"}},
     .force = true,
     .events = {"file a", "done a -> a: ok", "finished 0: 1 files, 0 failed"},
     .files = {{"a", "new"}}},
    {.label = "a directory where a file goes fails that entry alone",
     .archive = stored("d", "x") + stored("e", "y") + arc_end(),
     .existing = {{"d/f", "in d"}},
     .events = {"file d", "skipped d: directory in the way", "file e",
                "done e -> e: ok", "finished 5: 2 files, 1 failed"},
     .files = {{"d", "<dir>"}, {"d/f", "in d"}, {"e", "y"}}},
    {.label = "a file failing its CRC check is kept as the archive holds it",
     .archive = arc_entry(ArcEntry{.comptype = 2, .name = "a", .data = "bytes",
                        .crc = 0x1234}) +
         arc_end(),
     .events = {"file a", "done a -> a: crc", "finished 5: 1 files, 1 failed"},
     .files = {{"a", "bytes"}}},
    {.label = "an entry of an unknown method makes no file and empties none",
     .archive = arc_entry(ArcEntry{.comptype = 12, .name = "a", .data = "zz"}) +
         stored("b", "b") + arc_end(),
     .existing = {{"a", "old"}},
     .force = true,
     .events = {"file a", "unsupported a", "file b", "done b -> b: ok",
                "finished 5: 2 files, 1 failed"},
     .files = {{"a", "old"}, {"b", "b"}}},
    {.label = "directories are made and their files go inside",
     .archive = arc_directory("d") + stored("f", "in d") + arc_end() + arc_end(),
     .events = {"dir d -> d", "file d/f", "done d/f -> d/f: ok",
                "finished 0: 1 files, 0 failed"},
     .files = {{"d", "<dir>"}, {"d/f", "in d"}}},
    {.label = "a file where a directory goes ends the walk",
     .archive = arc_directory("d") + stored("f", "in d") + arc_end() + stored("g", "g") +
         arc_end(),
     .existing = {{"d", "a file"}},
     .events = {"dir d -> d", "trouble d: file in the way",
                "finished 4: 0 files, 0 failed"},
     .files = {{"d", "a file"}}},
    {.label = "a selected file gets the directories that lead to it",
     .archive = arc_directory("d") + stored("f", "in d") + stored("g", "not") +
         arc_end() + stored("h", "not") + arc_end(),
     .selection = {"*/f"},
     .events = {"file d/f", "done d/f -> d/f: ok",
                "finished 0: 1 files, 0 failed"},
     .files = {{"d", "<dir>"}, {"d/f", "in d"}}},
    {.label = "a name that selects nothing leaves the run incomplete",
     .archive = stored("a", "a") + arc_end(),
     .selection = {"a", "zz"},
     .events = {"file a", "done a -> a: ok", "unmatched zz",
                "finished 5: 1 files, 0 failed"},
     .files = {{"a", "a"}}},
    {.label = "the archive itself is never overwritten",
     .archive = stored("in.arc", "overwrite") + arc_end(),
     .force = true,
     .events = {"file in.arc", "skipped in.arc: archive or log",
                "finished 5: 1 files, 1 failed"},
     .files = {{"in.arc", "<archive>"}}},
    {.label = "nor is the log",
     .archive = stored("settypes", "overwrite") + arc_end(),
     .force = true,
     .events = {"file settypes", "skipped settypes: archive or log",
                "finished 5: 1 files, 1 failed"},
     .files = {}},
    {.label = "a link where a file goes is replaced, never followed",
     .archive = stored("a", "new") + arc_end(),
     .existing = {{"outside", "kept"}},
     .links = {{"a", "outside"}},
     .force = true,
     .events = {"file a", "done a -> a: ok", "finished 0: 1 files, 0 failed"},
     .files = {{"a", "new"}, {"outside", "kept"}}},
    {.label = "a link where a directory goes is passed over with all inside",
     .archive = arc_directory("d") + stored("f", "not") + arc_end() +
                stored("g", "g") + arc_end(),
     .existing = {{"elsewhere/x", "x"}},
     .links = {{"d", "elsewhere"}},
     .events = {"dir d -> d", "trouble d: not a directory", "file g",
                "done g -> g: ok", "finished 5: 1 files, 0 failed"},
     .files = {{"d", "-> elsewhere"}, {"elsewhere", "<dir>"},
               {"elsewhere/x", "x"}, {"g", "g"}}},
    {.label = "testing writes nothing",
     .archive = stored("a", "a") +
         arc_entry(ArcEntry{.comptype = 2, .name = "b", .data = "b",
                            .crc = 1}) +
         arc_end(),
     .mode = Mode::test,
     .events = {"file a", "done a -> a: ok", "file b", "done b -> b: crc",
                "finished 5: 2 files, 1 failed"}},
    {.label = "listing expands nothing",
     .archive = arc_directory("d") + stored("f", "f") + arc_end() + arc_end(),
     .mode = Mode::list,
     .events = {"dir d -> d", "file d/f", "finished 0: 1 files, 0 failed"}},
    {.label = "pipe mode puts the bytes one after another into the sink",
     .archive = arc_directory("d") + stored("f", "one ") + arc_end() +
         arc_entry(riscos_file("a", "two")) + arc_end(),
     .mode = Mode::pipe,
     .events = {"dir d -> d", "file d/f", "done d/f -> d/f: ok", "file a",
                "done a -> a: ok", "finished 0: 2 files, 0 failed"},
     .piped = "one two"},
};

// Everything below `root`, by path relative to it.
std::map<std::string, std::string> tree_of(const std::string& root,
                                           const std::string& archive) {
  namespace fs = std::filesystem;
  // Being sorted by path, the map hides the order in which the host lists a directory.
  std::map<std::string, std::string> out;
  std::error_code ec;
  // The error-code overloads end the loop instead of throwing. By default the iterator does not
  // enter linked directories, so a link d to elsewhere appears as d alone, with no d/x.
  for (auto it = fs::recursive_directory_iterator(root, ec);
       !ec && it != fs::recursive_directory_iterator(); it.increment(ec)) {
    // Forward slashes on each host, to match the paths written in the rows.
    const std::string rel = it->path().lexically_relative(root).generic_string();
    // Must come before the directory test, which follows links and would report a link to a
    // directory as "<dir>".
    if (it->is_symlink(ec)) {
      out[rel] = "-> " + fs::read_symlink(it->path(), ec).generic_string();
    } else if (it->is_directory(ec)) {
      out[rel] = "<dir>";
    } else {
      const std::string bytes = read_file(it->path().string());
      // The archive is recognised by its contents and not by its name, so an overwritten in.arc
      // shows its new bytes and fails the comparison.
      out[rel] = bytes == archive ? "<archive>" : bytes;
    }
  }
  return out;
}

// Returns void because the ASSERT macros need it. A failure here leaves only this function: the
// test is marked failed, but the caller carries on.
void write_bytes(const std::string& path, const std::string& bytes) {
  // Binary mode keeps a host that translates line ends from altering the archive's bytes.
  std::FILE* f = std::fopen(path.c_str(), "wb");
  ASSERT_NE(f, nullptr) << path;
  ASSERT_EQ(std::fwrite(bytes.data(), 1, bytes.size(), f), bytes.size());
  // Checked because buffered bytes may reach the disk only on closing, so a full disk can show up
  // here first.
  ASSERT_EQ(std::fclose(f), 0);
}

TEST(RunAction, Table) {
  for (const RunCase& c : run_cases) {
    SCOPED_TRACE(c.label);
    // The call returns true when the row is to be passed over, and the rest of the table still
    // runs.
    if (!c.links.empty() && skip_row_unless_linux("symbolic links")) {
      continue;
    }
    // Each row gets its own directory, so files left by one cannot satisfy or disturb another.
    const std::string root = make_scratch_dir("arxtra-run");
    ASSERT_FALSE(root.empty());
    for (const auto& [path, bytes] : c.existing) {
      const size_t slash = path.rfind('/');
      // For "d/f" the directory d is made first; a plain name goes straight into the root. An
      // error in making it is not checked here, but opening the file below then fails.
      if (slash != std::string::npos) {
        std::error_code ec;
        std::filesystem::create_directories(root + "/" + path.substr(0, slash),
                                            ec);
      }
      write_bytes(root + "/" + path, bytes);
    }
    for (const auto& [name, target] : c.links) {
      std::error_code ec;
      // The target is stored as written, so "outside" is resolved from the link's own directory,
      // the root.
      std::filesystem::create_symlink(target, root + "/" + name, ec);
      ASSERT_FALSE(ec) << name;
    }
    // The archive is read from the target directory itself, so that the
    // rule that never overwrites it is met too.
    const std::string archive_path = root + "/in.arc";
    write_bytes(archive_path, c.archive);

    // The archive is closed (its scope ends) before the tree is read.
    std::string piped;
    // Lives outside the inner scope, so the events can still be compared after the archive is
    // closed.
    Recorder recorder;
    {
    Archive archive;
    // Damaged and cut archives must open as well: their faults are expected as events of the run,
    // not as a refusal here.
    ASSERT_EQ(open_archive(archive, archive_path, ArchiveOptions{}),
              OpenResult::ok);
    Decoder decoder;
    ASSERT_TRUE(allocate_decoder(decoder));
    MemorySink pipe(piped);
    ActionOptions o;
    o.mode = c.mode;
    o.force = c.force;
    o.quiet = c.quiet;
    o.skip_existing = c.skip_existing;
    // Off for all rows, so no expected event carries ", not stamped".
    o.stamp = false;
    o.target_dir = root;
    // The log lies inside the target, so an entry named settypes meets it and tree_of lists it
    // when it exists.
    o.log_name = root + "/settypes";
    o.selection.names = c.selection;
    // Set in all modes, so that the comparison of piped below also shows that the other modes
    // write nothing to it.
    o.pipe = &pipe;
    Script script(c.answers, recorder.events);
    const bool asks = c.answers.empty() || c.answers[0] != "<none>";
    (void)run_action(archive, decoder, o, recorder, asks ? &script : nullptr);
    }
    // The value run_action returns is discarded; the result is checked through the number in the
    // "finished" event.
    EXPECT_EQ(recorder.events, c.events);
    EXPECT_EQ(piped, c.piped);

    std::map<std::string, std::string> files = c.files;
    // Rows need not list the archive, which is expected to survive unchanged. Nothing else is
    // filled in: a log must be named by the row that expects one, as the first row does.
    if (files.count("in.arc") == 0) {
      files["in.arc"] = "<archive>";
    }
    // The full tree is compared, so a stray file fails the row just as a missing one does.
    EXPECT_EQ(tree_of(root, c.archive), files);
    // A failed EXPECT still gets here, while a failed ASSERT in the test body leaves the table at
    // once and the directory in place.
    remove_scratch_dir(root);
  }
}

}  // namespace
