// The C interface (include/arxtra.h) over the core: handles that own an
// archive's source, its walk and a decoder, and results that record what
// a test or an extraction reported.
//
// Nothing here prints, asks or touches a global: a walk for a test or an
// extraction opens the source afresh with a decoder of its own, so the
// handle's own walk is left where it was. Every allocation that an archive
// can make large is checked and becomes ARXTRA_ERR_NO_MEMORY.
#include "arxtra.h"

#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <new>
#include <string>
#include <vector>

#include "core/actions.h"
#include "core/archive.h"
#include "core/hostfs_pack.h"
#include "core/texts.h"
#include "formats/stamps.h"
#include "host/host_files.h"
#include "host/names.h"
#include "host/zip_output.h"
#include "host/zip_target.h"
#include "platform/directories.h"
#include "platform/file_status.h"

#ifndef ARXTRA_VERSION
// Stands in when the build defines no version of its own; arxtra_version hands it out.
#define ARXTRA_VERSION "unknown"
#endif

// What a caller's entry pointer leads to. Each handle holds a single one, its `current`, and
// arxtra_next_entry refills it in place: the pointer stays the same from entry to entry, while its
// fields and strings hold just until the next call or arxtra_close.
struct arxtra_entry {
  Entry entry;
  // Set by arxtra_next_entry from the walk's event, since the walk tells files and directories
  // apart by event.
  bool directory = false;
  // The host names, made when first asked for (by naming).
  mutable std::string host[3];
  // One flag for each slot of `host`, cleared by arxtra_next_entry. Both arrays are written
  // through a const entry, so threads that ask one entry for names must take turns.
  mutable bool host_made[3] = {};
};

namespace {

// The length of `host` and `host_made` above, and the bound that arxtra_entry_host_path checks
// against. All three sizes have to change together when a naming is added.
constexpr int naming_count = 3;

// A growing block of memory that fails instead of aborting when the
// memory cannot be had.
class HeapSink final : public ByteSink {
 public:
  HeapSink() = default;
  // The sink owns its block through a bare pointer; a copy would free it a second time.
  HeapSink(const HeapSink&) = delete;
  HeapSink& operator=(const HeapSink&) = delete;
  ~HeapSink() { std::free(data_); }

  void write(const uint8_t* p, size_t n) override {
    // After one failure the rest is dropped, so the block never has a gap in it. Leaving on zero
    // bytes also keeps memcpy away from a null `data_`.
    if (failed_ || n == 0) {
      return;
    }
    // size_ never exceeds capacity_, so this subtraction cannot wrap, whereas size_ + n could.
    if (n > capacity_ - size_) {
      // Doubles until the new bytes fit. With 4000 of 4096 bytes used and 5000 to come, 4096
      // leaves 96, 8192 leaves 4192 and 16384 leaves 12384, so 16384 is asked for.
      size_t want = capacity_ < 4096 ? 4096 : capacity_;
      while (want - size_ < n) {
        // One more doubling would wrap size_t round and the loop would go on with a tiny size, so
        // this counts as memory that cannot be had.
        if (want > SIZE_MAX / 2) {
          failed_ = true;
          return;
        }
        want *= 2;
      }
      // A failed realloc leaves the old block alive and still owned by data_. That is why the
      // result goes to `grown` first and is stored only once it is known not to be null.
      auto* grown = static_cast<uint8_t*>(std::realloc(data_, want));
      if (grown == nullptr) {
        failed_ = true;
        return;
      }
      data_ = grown;
      capacity_ = want;
    }
    std::memcpy(data_ + size_, p, n);
    size_ += n;
  }
  // write() returns nothing, so a failure is learnt here; expand_current asks once the data are
  // through.
  bool flush() override { return !failed_; }

  // Gives the memory back instead of keeping it for the next entry, so one large file does not
  // weigh on the rest of the walk. It also lifts an earlier failure.
  void clear() {
    std::free(data_);
    data_ = nullptr;
    size_ = capacity_ = 0;
    failed_ = false;
  }
  const uint8_t* data() const { return data_; }
  size_t size() const { return size_; }

 private:
  uint8_t* data_ = nullptr;
  size_t size_ = 0;
  size_t capacity_ = 0;
  bool failed_ = false;
};

// Hands each block to the caller's function until it asks to stop.
class CallerSink final : public ByteSink {
 public:
  CallerSink(arxtra_write_fn fn, void* context) : fn_(fn), context_(context) {}
  void write(const uint8_t* p, size_t n) override {
    // A non-zero answer stops the calls for good. The decoder is not interrupted from here: blocks
    // that still arrive are dropped, and flush() reports the stop afterwards. Empty blocks are not
    // passed on.
    if (!stopped_ && n != 0 && fn_(context_, p, n) != 0) {
      stopped_ = true;
    }
  }
  bool flush() override { return !stopped_; }

 private:
  arxtra_write_fn fn_;
  void* context_;
  bool stopped_ = false;
};

// Where the current entry's data stand. arxtra_read takes a file from pending to buffered and,
// once the last byte is out, to done; arxtra_copy and a failed expansion go from pending straight
// to done. Only in pending are the data still in the stream, and leave_entry relies on that to
// decide whether to skip.
enum class Data : int {
  none,      // no file entry is current
  pending,   // its data are next in the stream
  buffered,  // expanded into the read buffer
  done,      // handed out (or copied); `verdict` says how it ended
};

// What is needed to open the archive again. It is kept as long as the handle, because run_whole
// opens it anew for each test or extraction. For memory `bytes` holds the handle's own copy and
// `path` stays empty; for a file it is the other way round.
struct Source {
  bool from_memory = false;
  std::string path;
  std::unique_ptr<uint8_t[]> bytes;
  size_t size = 0;
  ArchiveOptions options;
};

// Opens `s` into `a`; ARXTRA_OK or ARXTRA_ERR_OPEN / _NO_MEMORY with the
// message in `why`.
int open_source(const Source& s, Archive& a, std::string& why) {
  if (s.from_memory) {
    // An empty block has no bytes to walk and `bytes` is null, so it is turned away with the text
    // used for a file whose size cannot be had.
    if (s.size == 0) {
      why = cannot_get_size_text();
      return ARXTRA_ERR_OPEN;
    }
    // Failure here is reported as a lack of memory, with no path to name in the message.
    if (!open_archive_memory(a, s.bytes.get(), s.size, s.options)) {
      why = arxtra_status_text(ARXTRA_ERR_NO_MEMORY);
      return ARXTRA_ERR_NO_MEMORY;
    }
    return ARXTRA_OK;
  }
  switch (open_archive(a, s.path, s.options)) {
  case OpenResult::ok:
    return ARXTRA_OK;
  case OpenResult::cannot_open:
    why = std::string(cannot_open_archive_text()) + " \"" + s.path + "\"";
    return ARXTRA_ERR_OPEN;
  case OpenResult::no_size:
    why = cannot_get_size_text();
    errno = 0;  // opened: no system call failed
    return ARXTRA_ERR_OPEN;
  }
  // Each case above returns; this line answers a value outside the enumerators.
  return ARXTRA_ERR_OPEN;
}

// Turns the outcome of a whole run into the interface's code. The return after the switch covers a
// value outside the enumerators with the least specific failure.
int status_of(RunResult r) {
  switch (r) {
  case RunResult::ok:
    return ARXTRA_OK;
  case RunResult::cannot_open:
    return ARXTRA_ERR_OPEN;
  case RunResult::bad_header:
    return ARXTRA_ERR_BAD_HEADER;
  case RunResult::read_error:
    return ARXTRA_ERR_READ;
  case RunResult::directory_failed:
    return ARXTRA_ERR_DIRECTORY;
  case RunResult::incomplete:
    return ARXTRA_ERR_INCOMPLETE;
  }
  return ARXTRA_ERR_INCOMPLETE;
}

// The same for one entry's data. A write error becomes ARXTRA_ERR_WRITE here, but expand_current
// puts its own code in its place, since its sinks are a buffer and a callback.
int status_of(DecodeResult r) {
  switch (r) {
  case DecodeResult::ok:
    return ARXTRA_OK;
  case DecodeResult::read_error:
    return ARXTRA_ERR_READ;
  case DecodeResult::write_error:
    return ARXTRA_ERR_WRITE;
  // A wrong length shares the CRC code. arxtra_read tests for that code, so in both cases the
  // bytes that did come out are still handed over.
  case DecodeResult::crc_mismatch:
  case DecodeResult::length_mismatch:
    return ARXTRA_ERR_CRC;
  }
  return ARXTRA_ERR_READ;
}

// The interface's number for the kind of archive being walked.
int kind_of(const Walker& w) {
  // This flag is tested before `kind` and wins over it, so the walk counts as ArcFS whatever
  // `kind` holds.
  if (w.arcfs) {
    return ARXTRA_KIND_ARCFS;
  }
  switch (w.kind) {
  case ArchiveKind::zip:
    return ARXTRA_KIND_ZIP;
  case ArchiveKind::squash:
    return ARXTRA_KIND_SQUASH;
  case ArchiveKind::packdir:
    return ARXTRA_KIND_PACKDIR;
  case ArchiveKind::arcfs:
    return ARXTRA_KIND_ARCFS;
  case ArchiveKind::arc:
    break;
  }
  return ARXTRA_KIND_ARC;
}

// A fresh decoder on the heap; null when its tables cannot be had.
std::unique_ptr<Decoder> new_decoder() {
  // When the tables cannot be had, the half-made decoder is freed and callers have a single null
  // to test for.
  std::unique_ptr<Decoder> d(new (std::nothrow) Decoder);
  if (d != nullptr && !allocate_decoder(*d)) {
    d.reset();
  }
  return d;
}

}  // namespace

// The handle behind the interface. `archive` and `decoder` serve its own entry-by-entry walk,
// while run_whole makes fresh ones and shares just `source` and `message`. Members are destroyed
// in reverse order, so the archive goes before the bytes it was opened on.
struct arxtra_archive {
  Source source;
  Archive archive;
  std::unique_ptr<Decoder> decoder;
  arxtra_entry current;
  // False before the first entry, after leave_entry and once the walk has ended; arxtra_read and
  // arxtra_copy then answer ARXTRA_ERR_STATE.
  bool have_entry = false;
  Data data = Data::none;
  // Filled by the first arxtra_read of an entry and emptied by leave_entry; `read_at` counts the
  // bytes already handed out and never passes its size.
  HeapSink buffer;
  size_t read_at = 0;
  // How the current entry's expansion ended. It outlives the data, so reading past the end gives
  // the same answer each time.
  int verdict = ARXTRA_OK;
  // Once set, the archive is not asked for entries again, and arxtra_next_entry repeats
  // `walk_status`.
  bool walk_ended = false;
  int walk_status = ARXTRA_OK;
  bool cannot_seek = false;  // an entry's data could not be reached
  // Stays unknown until the walk yields its first event other than the finish.
  int kind = ARXTRA_KIND_UNKNOWN;
  std::string message;

  // Sets the message and hands the code back, so that a caller can fail in one return statement.
  int fail(int code, std::string why) {
    message = std::move(why);
    return code;
  }
  // Puts the entry's quoted path in front of the text, as in "docs/a": followed by the reason.
  std::string entry_message(const char* text) const {
    return "\"" + current.entry.path + "\": " + text;
  }
};

// The outcome of a whole run. Its strings are copies, so a result stays usable after the handle is
// closed, until arxtra_result_free.
struct arxtra_result {
  struct Problem {
    std::string path;
    int code;
    std::string message;
  };
  int status = ARXTRA_OK;
  uint64_t files = 0;
  uint64_t bytes = 0;
  std::vector<Problem> problems;
};

namespace {

// Records what a test or extraction reports as the problems of a result.
class Recorder final : public Reporter {
 public:
  explicit Recorder(arxtra_result& r) : r_(r) {}

  // Trouble with the log is recorded like any other problem. If the run itself ends well,
  // run_whole still makes the first recorded problem the status.
  void log_unavailable(const std::string& name, int) override {
    add(name, ARXTRA_ERR_LOG, log_unavailable_text());
  }
  void log_write_failed(const std::string& name, int) override {
    add(name, ARXTRA_ERR_LOG, log_write_failed_text());
  }
  void walk_started() override {}
  void directory_started(const Entry&) override {}
  void entry_started(const Entry&) override {}
  void entry_skipped(const Entry& e, SkipReason why) override {
    // Holds for a reason outside the enumerators; each listed reason either sets its own code or
    // returns without a record.
    int code = ARXTRA_ERR_WRITE;
    switch (why) {
    // Declining is a choice, so like a file kept on purpose it leaves no problem behind.
    case SkipReason::declined:
      return;
    case SkipReason::path_too_long:
      code = ARXTRA_ERR_PATH_TOO_LONG;
      break;
    case SkipReason::exists_as_directory:
      code = ARXTRA_ERR_IN_THE_WAY;
      break;
    case SkipReason::is_archive_or_log:
      code = ARXTRA_ERR_ARCHIVE_OR_LOG;
      break;
    case SkipReason::unable_to_create:
      code = ARXTRA_ERR_WRITE;
      break;
    case SkipReason::exists_kept:
      return;  // kept on purpose: no failure
    case SkipReason::not_replaced:
      code = ARXTRA_ERR_WRITE;
      break;
    case SkipReason::encrypted:
      code = ARXTRA_ERR_UNSUPPORTED;
      break;
    case SkipReason::damaged:
      code = ARXTRA_ERR_UNSUPPORTED;
      break;
    }
    add(e.path, code, skip_text(why));
  }
  void entry_unsupported(const Entry& e) override {
    add(e.path, ARXTRA_ERR_UNSUPPORTED, failure_text(Failure::unsupported));
  }
  void entry_cut_short(const Entry& e, const std::string&) override {
    add(e.path, ARXTRA_ERR_READ, failure_text(Failure::cut_short));
  }
  // Only failures are noted here. The count of files and bytes comes from the totals in
  // walk_finished.
  void entry_done(const Entry& e, const MethodInfo&, DecodeResult r,
                  const std::string&, Stamp) override {
    switch (r) {
    case DecodeResult::ok:
      return;
    case DecodeResult::read_error:
      add(e.path, ARXTRA_ERR_READ, failure_text(Failure::read_error));
      return;
    case DecodeResult::write_error:
      add(e.path, ARXTRA_ERR_WRITE, failure_text(Failure::not_written));
      return;
    case DecodeResult::crc_mismatch:
      add(e.path, ARXTRA_ERR_CRC, failure_text(Failure::crc_mismatch));
      return;
    case DecodeResult::length_mismatch:
      add(e.path, ARXTRA_ERR_CRC, failure_text(Failure::length_mismatch));
      return;
    }
  }
  void directory_trouble(const std::string& path,
                         DirectoryTrouble what) override {
    int code = ARXTRA_ERR_DIRECTORY;
    switch (what) {
    // A date that could not be set on a directory is not recorded, so it does not turn a good run
    // into a failed one.
    case DirectoryTrouble::stamp_failed:
      return;
    case DirectoryTrouble::path_too_long:
      code = ARXTRA_ERR_PATH_TOO_LONG;
      break;
    case DirectoryTrouble::make_failed:
      code = ARXTRA_ERR_DIRECTORY;
      break;
    case DirectoryTrouble::exists_as_file:
    case DirectoryTrouble::not_a_directory:
      code = ARXTRA_ERR_IN_THE_WAY;
      break;
    }
    add(path, code, directory_trouble_text(what));
  }
  void bad_header(bool retrying) override {
    // One that a scan goes past is no failure of its own.
    if (!retrying) {
      add("", ARXTRA_ERR_BAD_HEADER, bad_header_text(false));
    }
  }
  // The refusal text can be null, and a std::string must not be built from null, so the general
  // text of the code takes over.
  void arcfs_refused(const CatalogueResult& why) override {
    const char* text = catalogue_refusal_text(why);
    add("", ARXTRA_ERR_REFUSED,
        text != nullptr ? text : arxtra_status_text(ARXTRA_ERR_REFUSED));
  }
  void arcfs_cannot_seek() override {
    add("", ARXTRA_ERR_READ, cannot_seek_text());
  }
  void header_read_error(int) override {
    add("", ARXTRA_ERR_READ, archive_read_error_text());
  }
  void archive_unterminated(int64_t) override {
    add("", ARXTRA_ERR_INCOMPLETE, archive_unterminated_text());
  }
  // A missing end counts as incomplete, other notices as a bad header. The temporary string behind
  // c_str() lasts to the end of the call, by which time add() has copied the text. A Zip without
  // its end record is a problem here, although arxtra_next_entry walks on past the same notice.
  void walk_notice(WalkNotice what, FileKind kind) override {
    add("",
        what == WalkNotice::cut_short || what == WalkNotice::zip_no_end_record
            ? ARXTRA_ERR_INCOMPLETE
            : ARXTRA_ERR_BAD_HEADER,
        walk_notice_text(what, kind).c_str());
  }
  void name_unmatched(const std::string& name) override {
    add(name, ARXTRA_ERR_NO_MATCH, no_entry_matches_text());
  }
  // The one place where the recorder sets status and totals. They stay at ARXTRA_OK and zero if
  // the run ends without this call, so run_whole looks at the problems too.
  void walk_finished(RunResult r, const RunTotals& totals) override {
    r_.status = status_of(r);
    r_.files = static_cast<uint64_t>(totals.files);
    r_.bytes = static_cast<uint64_t>(totals.bytes);
  }

 private:
  // An empty path means that the problem lies with the archive as a whole; run_whole then leaves
  // the quoted name out of its message.
  void add(const std::string& path, int code, const char* message) {
    r_.problems.push_back({path, code, message});
  }

  arxtra_result& r_;
};

// Makes a handle with its options and decoder but no source. Null stands for any lack of memory.
// The options go into `source`, so that later tests and extractions open the archive under the
// same flags.
arxtra_archive* new_archive(unsigned flags) {
  auto* a = new (std::nothrow) arxtra_archive;
  if (a == nullptr) {
    return nullptr;
  }
  a->source.options.lowercase = (flags & ARXTRA_OPEN_LOWERCASE) != 0;
  a->source.options.retry = (flags & ARXTRA_OPEN_RETRY) != 0;
  a->decoder = new_decoder();
  if (a->decoder == nullptr) {
    delete a;
    return nullptr;
  }
  return a;
}

// Opens the handle's source for its own walk.
int start(arxtra_archive* a, arxtra_archive** out) {
  // An open failure writes its text into the handle's message, but that goes when the handle is
  // deleted below. The caller keeps the code and errno.
  const int opened = open_source(a->source, a->archive, a->message);
  if (opened != ARXTRA_OK) {
    // errno keeps the system's reason for the caller, as after fopen.
    const int reason = errno;
    // Freeing the handle may itself change errno, so the saved value is put back after the delete
    // and not before.
    delete a;
    errno = reason;
    return opened;
  }
  *out = a;
  return ARXTRA_OK;
}

// Passes over what is left of the current file entry's data.
void leave_entry(arxtra_archive* a) {
  // Only pending data still lie in the stream. Once buffered or done, expand_current has dealt
  // with them, and a second skip would pass over the entries that follow.
  if (a->data == Data::pending) {
    // The same test as in expand_current picks the way of skipping, since data of an unsupported
    // method cannot be passed over by decoding them.
    if (can_expand(entry_method_info(a->current.entry))) {
      skip(a->archive, a->current.entry);
    } else {
      skip_unexpanded(a->archive, a->current.entry);
    }
  }
  a->data = Data::none;
  // Frees the read buffer, so pointers and offsets into the last entry's data mean nothing from
  // here on.
  a->buffer.clear();
  a->read_at = 0;
  a->have_entry = false;
}

void end_walk(arxtra_archive* a, int status, std::string why) {
  a->walk_ended = true;
  a->walk_status = status;
  // A good end leaves the handle's message alone and ignores `why`.
  if (status != ARXTRA_OK) {
    a->message = std::move(why);
  }
}

// Expands the current file entry into `out` and records its verdict.
int expand_current(arxtra_archive* a, ByteSink& out, int write_failure) {
  const Entry& e = a->current.entry;
  // Set before anything can return, because every path below uses up the data. Otherwise
  // leave_entry would skip them again and arxtra_copy would accept the entry a second time.
  a->data = Data::done;
  // Comes before the encryption test, so an entry with both an unknown method and encryption is
  // reported as unsupported for its method.
  if (!can_expand(entry_method_info(e))) {
    skip_unexpanded(a->archive, e);
    a->verdict = ARXTRA_ERR_UNSUPPORTED;
    a->message = a->entry_message(failure_text(Failure::unsupported));
    return a->verdict;
  }
  // The decoder is not tried on such data; they are passed over so that the walk can go on to the
  // next entry.
  if (e.header.encrypted || e.header.damage != EntryDamage::none) {
    skip(a->archive, e);
    a->verdict = ARXTRA_ERR_UNSUPPORTED;  // nothing of it can be had
    a->message = a->entry_message(e.header.encrypted ? failure_text(Failure::encrypted)
                                                     : damage_text(e.header.damage));
    return a->verdict;
  }
  DecodeResult r = expand(a->archive, *a->decoder, e, &out);
  // A sink cannot stop the decoder with an error, so its failure is picked up here. A decoding
  // error found earlier is kept, as it says more about the archive.
  if (!out.flush() && r == DecodeResult::ok) {
    r = DecodeResult::write_error;
  }
  // The caller names what a failed write means: ARXTRA_ERR_NO_MEMORY when arxtra_read fills its
  // buffer, ARXTRA_ERR_CALLBACK when arxtra_copy was told to stop.
  a->verdict = r == DecodeResult::write_error ? write_failure : status_of(r);
  switch (r) {
  case DecodeResult::ok:
    break;
  case DecodeResult::read_error:
    a->message = a->entry_message(failure_text(Failure::read_error));
    // Where the stream stands is not known: the walk ends here.
    end_walk(a, ARXTRA_ERR_READ, a->message);
    break;
  case DecodeResult::crc_mismatch:
    a->message = a->entry_message(failure_text(Failure::crc_mismatch));
    break;
  case DecodeResult::length_mismatch:
    a->message = a->entry_message(failure_text(Failure::length_mismatch));
    break;
  // Unlike a read error, this leaves the walk open, and the next entry can still be asked for.
  case DecodeResult::write_error:
    a->message = a->entry_message(arxtra_status_text(write_failure));
    break;
  }
  return a->verdict;
}

// A test or extraction: a walk of its own from the start of the source,
// through `writer` when one is given (else the one the mode makes).
int run_whole(arxtra_archive* a, const ActionOptions& o, arxtra_result** out,
              Writer* writer = nullptr) {
  // Made even when the caller wants no result, because the status and message below are worked out
  // from what the recorder put into it.
  std::unique_ptr<arxtra_result> r(new (std::nothrow) arxtra_result);
  if (r == nullptr) {
    return a->fail(ARXTRA_ERR_NO_MEMORY, arxtra_status_text(ARXTRA_ERR_NO_MEMORY));
  }
  // On the heap and nothrow, so a shortage comes back as a code and no exception crosses the C
  // interface from here.
  std::unique_ptr<Archive> walk(new (std::nothrow) Archive);
  std::unique_ptr<Decoder> d = new_decoder();
  if (walk == nullptr || d == nullptr) {
    return a->fail(ARXTRA_ERR_NO_MEMORY, arxtra_status_text(ARXTRA_ERR_NO_MEMORY));
  }
  std::string why;
  // Reads the source from its start; a file is opened by its path again, so it must still be
  // there. The handle's own archive is not passed in.
  int status = open_source(a->source, *walk, why);
  if (status == ARXTRA_OK) {
    Recorder recorder(*r);
    if (writer != nullptr) {
      (void)run_action(*walk, *d, o, writer, recorder, nullptr);
    } else {
      (void)run_action(*walk, *d, o, recorder, nullptr);
    }
    // A catalogue refused, or data that cannot be reached, leave the run
    // without entries to fail; here they fail it.
    if (r->status == ARXTRA_OK && !r->problems.empty()) {
      // The first problem gives the code. A refused catalogue as the sole problem makes the status
      // ARXTRA_ERR_REFUSED, and a good run with one unmatched name ends as ARXTRA_ERR_NO_MATCH.
      r->status = r->problems.front().code;
    }
    status = r->status;
    if (status != ARXTRA_OK) {
      why = arxtra_status_text(status);
      // Looks for the first problem that explains the status. An incomplete run is the sum of
      // other failures, so there any problem will do: a CRC failure in "a/b" gives a message that
      // starts with that name. With no match the general text stays.
      for (const arxtra_result::Problem& p : r->problems) {
        if (p.code == status || status == ARXTRA_ERR_INCOMPLETE) {
          why = p.path.empty() ? p.message : "\"" + p.path + "\": " + p.message;
          break;
        }
      }
    }
  } else {
    // The source did not open, yet the caller still gets a result, with this one problem in it.
    r->status = status;
    r->problems.push_back({"", status, why});
  }
  // A good run clears what an earlier failure left in the handle's message.
  a->message = status == ARXTRA_OK ? std::string() : why;
  // Ownership passes to the caller, who frees it with arxtra_result_free; without `out` the result
  // is freed on return.
  if (out != nullptr) {
    *out = r.release();
  }
  return status;
}

// The deflate level of the Zips written: zlib's default.
constexpr int zip_level = 6;

// What stands at the Zip's name: ARXTRA_OK when it may be written there
// (nothing, or a file to replace under `overwrite` that is not `source`),
// else the code, with the message in `why`.
int settle_zip(ZipOutput& out, const std::string& path, bool overwrite,
               const FileIdentity& source, std::string& why) {
  const char* what = nullptr;
  // The answer for a file that may not be replaced, a directory, a link and a special file; the
  // other refusals set their own code.
  int code = ARXTRA_ERR_IN_THE_WAY;
  switch (out.look_at(path)) {
  case NodeKind::none:
    return ARXTRA_OK;
  case NodeKind::regular:
    // Tested before `overwrite`, so even that flag cannot replace the archive while it is being
    // read. `known` is false for an archive in memory and for a packed directory, and the
    // comparison is then left out.
    if (source.known && file_identity(path) == source) {
      what = "it is the archive being read";
      code = ARXTRA_ERR_ARCHIVE_OR_LOG;
    } else if (overwrite) {
      return ARXTRA_OK;
    } else {
      what = "a file stands there";
    }
    break;
  case NodeKind::directory:
    what = "a directory stands there";
    break;
  case NodeKind::link:
    what = "a symbolic link stands there";
    break;
  case NodeKind::special:
    what = "a FIFO, socket or device stands there";
    break;
  // The look gave no answer, so this is a failure to write and not something standing in the way.
  case NodeKind::unknown:
    what = "its directory cannot be reached";
    code = ARXTRA_ERR_WRITE;
    break;
  }
  why = "cannot write the Zip \"" + path + "\": " + what;
  return code;
}

// A result that holds one problem of the Zip itself.
int zip_failed(arxtra_archive* a, int code, const std::string& path,
               const std::string& why, arxtra_result** result) {
  if (result != nullptr) {
    auto* r = new (std::nothrow) arxtra_result;
    // If even this small result cannot be had, the caller gets null there and still has the code.
    if (r != nullptr) {
      r->status = code;
      r->problems.push_back({path, code, why});
    }
    *result = r;
  }
  // arxtra_zip_hostfs has no handle and passes null, so its message is found in the result alone.
  return a != nullptr ? a->fail(code, why) : code;
}

// Records what packing a HostFS directory left out, and what went in.
class PackRecorder final : public PackListener {
 public:
  explicit PackRecorder(arxtra_result& r) : r_(r) {}
  void packed(PackEvent what, const std::string& path,
              const ZipMember* entry) override {
    switch (what) {
    case PackEvent::file:
      ++r_.files;
      // Adds the size stated for the member, not a count of bytes written; without a member it
      // adds nothing.
      r_.bytes += entry != nullptr ? entry->size_hint : 0;
      return;
    // Notes the problem but leaves the status alone: that follows from what pack_hostfs_tree
    // returns at the end.
    case PackEvent::unreadable:
      r_.problems.push_back({path, ARXTRA_ERR_READ, "cannot be read"});
      return;
    case PackEvent::too_long:
      r_.problems.push_back({path, ARXTRA_ERR_PATH_TOO_LONG,
                             failure_text(Failure::path_too_long)});
      return;
    // These events are neither files to count nor failures to report.
    case PackEvent::directory:
    case PackEvent::link:
    case PackEvent::special:
    case PackEvent::output:
      return;
    }
  }

 private:
  arxtra_result& r_;
};

}  // namespace

extern "C" {

const char* arxtra_version(void) { return ARXTRA_VERSION; }

// Also gives the handle its message where nothing more exact is known. A new status code needs a
// case here, or it reads as unknown.
const char* arxtra_status_text(int status) {
  switch (status) {
  case ARXTRA_OK:
    return "ok";
  case ARXTRA_ERR_OPEN:
    return cannot_open_archive_text();
  case ARXTRA_ERR_BAD_HEADER:
    return bad_header_text(false);
  case ARXTRA_ERR_READ:
    return archive_read_error_text();
  case ARXTRA_ERR_DIRECTORY:
    return "a directory cannot be made or used";
  case ARXTRA_ERR_INCOMPLETE:
    return "some entries did not come out whole";
  case ARXTRA_ERR_CRC:
    return failure_text(Failure::crc_mismatch);
  case ARXTRA_ERR_UNSUPPORTED:
    return failure_text(Failure::unsupported);
  case ARXTRA_ERR_WRITE:
    return failure_text(Failure::not_written);
  case ARXTRA_ERR_PATH_TOO_LONG:
    return failure_text(Failure::path_too_long);
  case ARXTRA_ERR_IN_THE_WAY:
    return "something else stands in the way";
  case ARXTRA_ERR_ARCHIVE_OR_LOG:
    return failure_text(Failure::archive_or_log);
  case ARXTRA_ERR_REFUSED:
    return "archive format not understood";
  case ARXTRA_ERR_NO_MATCH:
    return no_entry_matches_text();
  case ARXTRA_ERR_LOG:
    return log_write_failed_text();
  case ARXTRA_ERR_NO_MEMORY:
    return not_enough_memory_text();
  case ARXTRA_ERR_ARGUMENT:
    return "invalid argument";
  case ARXTRA_ERR_STATE:
    return "no file entry to read";
  case ARXTRA_ERR_CALLBACK:
    return "stopped by the caller";
  default:
    return "unknown status";
  }
}

// On success the caller owns the handle and must close it. On failure `*out` is null, and an open
// failure leaves the system's reason in errno.
int arxtra_open_file(const char* path, unsigned flags, arxtra_archive** out) {
  if (out == nullptr) {
    return ARXTRA_ERR_ARGUMENT;
  }
  *out = nullptr;
  if (path == nullptr) {
    return ARXTRA_ERR_ARGUMENT;
  }
  arxtra_archive* a = new_archive(flags);
  if (a == nullptr) {
    return ARXTRA_ERR_NO_MEMORY;
  }
  // The path is copied, not made absolute. Later tests and extractions open it again, so a
  // relative one depends on the working directory at that time.
  a->source.path = path;
  return start(a, out);
}

int arxtra_open_memory(const void* data, size_t size, unsigned flags,
                       arxtra_archive** out) {
  if (out == nullptr) {
    return ARXTRA_ERR_ARGUMENT;
  }
  *out = nullptr;
  // Null with size zero passes this test and ends as ARXTRA_ERR_OPEN in open_source, the same as
  // any other empty block.
  if (data == nullptr && size != 0) {
    return ARXTRA_ERR_ARGUMENT;
  }
  arxtra_archive* a = new_archive(flags);
  if (a == nullptr) {
    return ARXTRA_ERR_NO_MEMORY;
  }
  a->source.from_memory = true;
  a->source.size = size;
  if (size != 0) {
    // The handle takes a copy, so the caller may change or free its block as soon as this returns.
    // The price is a second block of the same size.
    a->source.bytes.reset(new (std::nothrow) uint8_t[size]);
    if (a->source.bytes == nullptr) {
      delete a;
      return ARXTRA_ERR_NO_MEMORY;
    }
    std::memcpy(a->source.bytes.get(), data, size);
  }
  return start(a, out);
}

// Null is fine, as for any delete. Entry pointers, their strings and the error message die with
// the handle; results do not.
void arxtra_close(arxtra_archive* a) { delete a; }

// Points into the handle, so the text must be copied if it is to outlast the next call that sets a
// message.
const char* arxtra_error_message(const arxtra_archive* a) {
  return a != nullptr ? a->message.c_str() : "";
}

// Unknown until arxtra_next_entry has met something in the archive; opening alone does not set it.
int arxtra_archive_kind(const arxtra_archive* a) {
  return a != nullptr ? a->kind : ARXTRA_KIND_UNKNOWN;
}

int arxtra_next_entry(arxtra_archive* a, const arxtra_entry** entry) {
  if (entry != nullptr) {
    *entry = nullptr;
  }
  if (a == nullptr || entry == nullptr) {
    return ARXTRA_ERR_ARGUMENT;
  }
  // Must come before next_entry: unread data of the last file still lie ahead in the stream, and
  // the next header starts behind them.
  leave_entry(a);
  // Runs until there is an entry to show or the walk ends. Events in between are absorbed, and a
  // walk that ended earlier skips the loop and repeats its status.
  while (!a->walk_ended) {
    const WalkEvent ev = next_entry(a->archive, a->current.entry);
    // Set once, at the first event with content behind it. An archive that finishes at once stays
    // of unknown kind.
    if (a->kind == ARXTRA_KIND_UNKNOWN && ev != WalkEvent::finished) {
      a->kind = kind_of(a->archive.walker);
    }
    switch (ev) {
    case WalkEvent::file:
    case WalkEvent::directory:
      a->current.directory = ev == WalkEvent::directory;
      // The slots still hold the last entry's names; without this arxtra_entry_host_path would
      // give those for the new one.
      for (int n = 0; n < naming_count; ++n) {
        a->current.host_made[n] = false;
        a->current.host[n].clear();
      }
      a->have_entry = true;
      // A directory has no data, so there is nothing for leave_entry to skip after it.
      a->data = a->current.directory ? Data::none : Data::pending;
      a->verdict = ARXTRA_OK;
      *entry = &a->current;
      return ARXTRA_OK;
    case WalkEvent::directory_end:
    case WalkEvent::bad_header:  // the walk ends, or a scan follows
      break;
    case WalkEvent::arcfs_refused: {
      const char* text = catalogue_refusal_text(a->archive.walker.refusal);
      end_walk(a, ARXTRA_ERR_REFUSED,
               text != nullptr ? text : arxtra_status_text(ARXTRA_ERR_REFUSED));
      break;
    }
    case WalkEvent::arcfs_cannot_seek:
      // Only remembered, because entries may still follow. The finish below then turns what would
      // be a good end into a read error.
      a->cannot_seek = true;
      break;
    case WalkEvent::notice:
      if (a->archive.walker.notice == WalkNotice::zip_no_end_record) {
        break;  // the entries follow, read from their local headers
      }
      // Ends the walk at once, without waiting for the finished event, so no later event can
      // replace this status.
      end_walk(a,
               a->archive.walker.notice == WalkNotice::cut_short ? ARXTRA_ERR_INCOMPLETE
                                                                 : ARXTRA_ERR_BAD_HEADER,
               walk_notice_text(a->archive.walker.notice, a->archive.walker.file_kind));
      break;
    case WalkEvent::finished:
      switch (a->archive.walker.stop) {
      case WalkStop::end:
        // The walker itself saw a proper end, but some entry could not be reached, so the caller
        // must not take the listing for complete.
        if (a->cannot_seek) {
          end_walk(a, ARXTRA_ERR_READ, cannot_seek_text());
        } else {
          end_walk(a, ARXTRA_OK, "");
        }
        break;
      case WalkStop::unterminated:
        end_walk(a, ARXTRA_ERR_INCOMPLETE, archive_unterminated_text());
        break;
      case WalkStop::bad_header:
        end_walk(a, ARXTRA_ERR_BAD_HEADER, bad_header_text(false));
        break;
      case WalkStop::read_error:
        end_walk(a, ARXTRA_ERR_READ, archive_read_error_text());
        break;
      case WalkStop::cut_short:
        end_walk(a, ARXTRA_ERR_INCOMPLETE,
                 walk_notice_text(a->archive.walker.notice, a->archive.walker.file_kind));
        break;
      }
      break;
    }
  }
  if (a->walk_status != ARXTRA_OK) {
    // The message of the walk's end stays the handle's message.
    return a->walk_status;
  }
  // ARXTRA_OK with `*entry` still null is how a caller sees the proper end of the archive.
  return ARXTRA_OK;
}

// Null counts as a file here, so the answer does not prove that there is an entry.
int arxtra_entry_kind(const arxtra_entry* e) {
  return e != nullptr && e->directory ? ARXTRA_ENTRY_DIRECTORY
                                      : ARXTRA_ENTRY_FILE;
}

const char* arxtra_entry_path(const arxtra_entry* e) {
  return e != nullptr ? e->entry.path.c_str() : "";
}

// The size covers the whole string, so a name with a zero byte in it can be read to its end, where
// the bare pointer would seem to stop early.
const char* arxtra_entry_archived_path(const arxtra_entry* e, size_t* size) {
  if (e == nullptr) {
    if (size != nullptr) {
      *size = 0;
    }
    return "";
  }
  if (size != nullptr) {
    *size = e->entry.archived_path.size();
  }
  return e->entry.archived_path.c_str();
}

// Made on first use and kept until the next entry. Each naming has its own slot, so asking for one
// does not disturb a pointer got for another. A naming out of range gives null, not an empty
// string.
const char* arxtra_entry_host_path(const arxtra_entry* e, int naming) {
  if (e == nullptr || naming < 0 || naming >= naming_count) {
    return nullptr;
  }
  if (!e->host_made[naming]) {
    const HostNaming n = naming == ARXTRA_NAMING_HOSTFS ? HostNaming::hostfs
                         : naming == ARXTRA_NAMING_FILE_TYPE
                             ? HostNaming::file_type
                             : HostNaming::plain;
    e->host[naming] = entry_host_path(e->entry, n);
    e->host_made[naming] = true;
  }
  return e->host[naming].c_str();
}

int arxtra_entry_method(const arxtra_entry* e) {
  return e != nullptr ? entry_method(e->entry.header) : 0;
}

// Null both for no entry and for a method without a description, so test it before printing.
const char* arxtra_entry_method_name(const arxtra_entry* e) {
  const MethodInfo* m = e != nullptr ? entry_method_info(e->entry) : nullptr;
  return m != nullptr ? m->name : nullptr;
}

// As the header states it, not measured; what really comes out is known after arxtra_read or
// arxtra_copy.
uint64_t arxtra_entry_size(const arxtra_entry* e) {
  return e != nullptr ? e->entry.header.origlen : 0;
}

uint64_t arxtra_entry_stored_size(const arxtra_entry* e) {
  return e != nullptr ? e->entry.header.complen : 0;
}

uint32_t arxtra_entry_crc(const arxtra_entry* e) {
  return e != nullptr ? e->entry.header.crc : 0;
}

int arxtra_entry_has_riscos_info(const arxtra_entry* e) {
  return e != nullptr && (e->entry.header.comptype & riscos_info_flag) != 0;
}

// Zero also stands for no RISC OS information, so arxtra_entry_has_riscos_info must be asked to
// tell the two apart. It covers a null entry too, here and in the two functions below.
uint32_t arxtra_entry_load(const arxtra_entry* e) {
  return arxtra_entry_has_riscos_info(e) ? e->entry.header.load : 0;
}

uint32_t arxtra_entry_exec(const arxtra_entry* e) {
  return arxtra_entry_has_riscos_info(e) ? e->entry.header.exec : 0;
}

uint32_t arxtra_entry_attributes(const arxtra_entry* e) {
  return arxtra_entry_has_riscos_info(e) ? e->entry.header.attr : 0;
}

// The type is part of a date-stamped load address; other load addresses carry none and give -1. By
// the RISC OS convention a load of 0xFFFFFF48 holds type 0xFFF, which is text.
int arxtra_entry_file_type(const arxtra_entry* e) {
  if (!arxtra_entry_has_riscos_info(e) ||
      !is_date_stamped(e->entry.header.load)) {
    return -1;
  }
  return static_cast<int>(file_type(e->entry.header.load));
}

int arxtra_entry_date(const arxtra_entry* e, arxtra_date* date) {
  if (e == nullptr || date == nullptr) {
    // Negated to keep it apart from the two regular answers: 1 for a date filled in and 0 for
    // none.
    return -ARXTRA_ERR_ARGUMENT;
  }
  if (!has_date(e->entry.header)) {
    return 0;
  }
  const StampFields f = entry_stamp(e->entry.header);
  // A month or day of zero cannot be a calendar date and counts as none. `*date` is then left
  // untouched.
  if (f.month < 1 || f.month > 12 || f.day < 1) {
    return 0;
  }
  // The stamp counts years from 1900: 95 becomes 1995 and 124 becomes 2024.
  date->year = 1900 + f.year;
  date->month = f.month;
  date->day = f.day;
  date->hour = f.hour;
  date->minute = f.minute;
  date->second = f.second;
  return 1;
}

// The first call expands the whole file into memory and later calls hand out pieces of it. With
// 10000 bytes and room for 4096, the calls give 4096, 4096 and 1808, and the fourth gives none and
// returns the verdict. Zero bytes with ARXTRA_OK is thus the proper end, and the check result is
// known only there.
int arxtra_read(arxtra_archive* a, void* buffer, size_t size, size_t* got) {
  if (got != nullptr) {
    *got = 0;
  }
  if (a == nullptr || buffer == nullptr || size == 0 || got == nullptr) {
    return ARXTRA_ERR_ARGUMENT;
  }
  if (!a->have_entry || a->current.directory) {
    return a->fail(ARXTRA_ERR_STATE, arxtra_status_text(ARXTRA_ERR_STATE));
  }
  // The one sink that can fail here is the growing buffer, so a write failure means no memory.
  if (a->data == Data::pending &&
      expand_current(a, a->buffer, ARXTRA_ERR_NO_MEMORY) == ARXTRA_OK) {
    a->data = Data::buffered;
  }
  // After a CRC failure `data` stays at done, so the verdict is what lets the bytes out. After
  // other failures nothing is handed out, not even what was decoded before the error.
  if (a->data == Data::buffered || a->verdict == ARXTRA_ERR_CRC) {
    // What failed its CRC check is handed out all the same.
    const size_t left = a->buffer.size() - a->read_at;
    const size_t n = left < size ? left : size;
    if (n > 0) {
      std::memcpy(buffer, a->buffer.data() + a->read_at, n);
      a->read_at += n;
      *got = n;
      return ARXTRA_OK;
    }
    a->data = Data::done;
  }
  return a->verdict;
}

// Passes the data on as they are decoded, without a buffer for the whole file. The check comes at
// the end, so the caller has already received the bytes when a CRC failure is returned.
int arxtra_copy(arxtra_archive* a, arxtra_write_fn write, void* context) {
  if (a == nullptr || write == nullptr) {
    return ARXTRA_ERR_ARGUMENT;
  }
  // Asks for untouched data: after one arxtra_read or arxtra_copy the stream is past them, and a
  // copy can no longer start from the beginning.
  if (!a->have_entry || a->current.directory || a->data != Data::pending) {
    return a->fail(ARXTRA_ERR_STATE, arxtra_status_text(ARXTRA_ERR_STATE));
  }
  CallerSink sink(write, context);
  return expand_current(a, sink, ARXTRA_ERR_CALLBACK);
}

int arxtra_test(arxtra_archive* a, arxtra_result** result) {
  if (result != nullptr) {
    *result = nullptr;
  }
  if (a == nullptr) {
    return ARXTRA_ERR_ARGUMENT;
  }
  ActionOptions o;
  o.mode = Mode::test;
  return run_whole(a, o, result);
}

// Checks every argument, then the target directory, then runs. A bad argument therefore leaves the
// disk untouched and yields no result, whereas an unusable directory yields a result with one
// problem.
int arxtra_extract(arxtra_archive* a, const char* directory,
                   const char* const* names, size_t count, unsigned flags,
                   const char* log_name, arxtra_result** result) {
  if (result != nullptr) {
    *result = nullptr;
  }
  if (a == nullptr || directory == nullptr || (names == nullptr && count != 0) ||
      (flags & ARXTRA_EXTRACT_NAMING_MASK) > ARXTRA_NAMING_HOSTFS) {
    return ARXTRA_ERR_ARGUMENT;
  }
  ActionOptions o;
  o.mode = Mode::extract;
  for (size_t i = 0; i < count; ++i) {
    if (names[i] == nullptr) {
      return ARXTRA_ERR_ARGUMENT;
    }
    o.selection.names.push_back(selection_name(names[i]));
  }
  o.quiet = (flags & ARXTRA_EXTRACT_KEEP_GOING) != 0;
  o.force = (flags & ARXTRA_EXTRACT_OVERWRITE) != 0;
  // The flag switches stamping off, so it is read the other way round from its neighbours.
  o.stamp = (flags & ARXTRA_EXTRACT_NO_STAMP) == 0;
  const unsigned naming = flags & ARXTRA_EXTRACT_NAMING_MASK;
  o.append_type = naming == ARXTRA_NAMING_FILE_TYPE;
  o.hostfs = naming == ARXTRA_NAMING_HOSTFS;
  // An empty directory means the current one; otherwise the log path built below would start at
  // the root.
  const std::string dir = *directory != '\0' ? directory : ".";
  o.target_dir = dir;
  if (log_name != nullptr) {
    o.log_name = log_name;
    o.log_as_given = true;
  } else {
    // The name on the right is the default that ActionOptions brings; it is put inside the target
    // directory. A name from the caller is used as given, relative to the working directory.
    o.log_name = dir + "/" + o.log_name;
  }
  // The directory, made with its parents, must take new files.
  TargetTrouble trouble = TargetTrouble::cannot_make;
  bool usable = true;
  if (!make_dirs(dir)) {
    usable = false;
    // Asked only after the failure, to choose the message; any other cause stays at cannot_make.
    if (path_kind(dir) == PathKind::file) {
      trouble = TargetTrouble::is_file;
    }
  } else if (!can_write_in(dir)) {
    usable = false;
    trouble = TargetTrouble::cannot_write;
  }
  if (!usable) {
    std::string why = std::string(cannot_extract_into_text()) + " \"" + dir +
                      "\": " + target_trouble_text(trouble);
    if (result != nullptr) {
      auto* r = new (std::nothrow) arxtra_result;
      if (r != nullptr) {
        r->status = ARXTRA_ERR_DIRECTORY;
        r->problems.push_back({dir, ARXTRA_ERR_DIRECTORY, target_trouble_text(trouble)});
      }
      *result = r;
    }
    return a->fail(ARXTRA_ERR_DIRECTORY, why);
  }
  return run_whole(a, o, result);
}

// Writes the chosen entries into a new Zip. The order matters: the name is settled before the
// output is opened, and it takes its final form only with commit after the run. Unlike
// arxtra_extract, this refuses unknown flag bits.
int arxtra_to_zip(arxtra_archive* a, const char* zip_path,
                  const char* const* names, size_t count, unsigned flags,
                  arxtra_result** result) {
  if (result != nullptr) {
    *result = nullptr;
  }
  if (a == nullptr || zip_path == nullptr || *zip_path == '\0' ||
      (names == nullptr && count != 0) ||
      (flags & ~(ARXTRA_ZIP_HOSTFS_NAMES | ARXTRA_ZIP_OVERWRITE)) != 0) {
    return ARXTRA_ERR_ARGUMENT;
  }
  ActionOptions o;
  o.mode = Mode::zip;
  for (size_t i = 0; i < count; ++i) {
    if (names[i] == nullptr) {
      return ARXTRA_ERR_ARGUMENT;
    }
    o.selection.names.push_back(selection_name(names[i]));
  }
  o.hostfs = (flags & ARXTRA_ZIP_HOSTFS_NAMES) != 0;
  const std::string path = zip_path;
  // Left unknown for an archive in memory, as no file on disk can then be the source.
  FileIdentity source;
  if (!a->source.from_memory) {
    source = file_identity(a->source.path);
  }
  ZipOutput out;
  std::string why;
  const int settled =
      settle_zip(out, path, (flags & ARXTRA_ZIP_OVERWRITE) != 0, source, why);
  if (settled != ARXTRA_OK) {
    return zip_failed(a, settled, path, why, result);
  }
  if (!out.open(path, zip_level, nullptr)) {
    return zip_failed(a, ARXTRA_ERR_WRITE, path,
                      "cannot write the Zip \"" + path + "\": it cannot be made",
                      result);
  }
  ZipTargetWriter writer(out.writer(), !o.hostfs);
  arxtra_result* r = nullptr;
  int status = run_whole(a, o, &r, &writer);
  // Null if run_whole had no memory for a result, hence the test before the problem is added
  // below.
  std::unique_ptr<arxtra_result> owned(r);
  // The run's status does not decide this: when some entries fail, the Zip is still committed and
  // the status tells of them. A failed writer skips the commit, since || stops at the first true.
  if (out.writer().failed() || !out.commit()) {
    out.abandon();
    status = ARXTRA_ERR_WRITE;
    why = "writing the Zip \"" + path + "\" failed: it is not made";
    // Replaces the message of the run, because a Zip that does not exist matters more than any
    // single entry.
    a->message = why;
    if (owned != nullptr) {
      owned->status = status;
      owned->problems.push_back({path, status, why});
    }
  }
  if (result != nullptr) {
    *result = owned.release();
  }
  return status;
}

// Works without a handle, so there is no message to ask for afterwards; a caller who wants the
// reason must pass `result`.
int arxtra_zip_hostfs(const char* directory, const char* zip_path,
                      unsigned flags, arxtra_result** result) {
  if (result != nullptr) {
    *result = nullptr;
  }
  if (directory == nullptr || zip_path == nullptr || *zip_path == '\0' ||
      (flags & ~ARXTRA_ZIP_OVERWRITE) != 0) {
    return ARXTRA_ERR_ARGUMENT;
  }
  std::unique_ptr<arxtra_result> r(new (std::nothrow) arxtra_result);
  if (r == nullptr) {
    return ARXTRA_ERR_NO_MEMORY;
  }
  const std::string path = zip_path;
  const std::string dir = *directory != '\0' ? directory : ".";
  ZipOutput out;
  std::string why;
  const int settled =
      settle_zip(out, path, (flags & ARXTRA_ZIP_OVERWRITE) != 0, FileIdentity{}, why);
  if (settled != ARXTRA_OK) {
    return zip_failed(nullptr, settled, path, why, result);
  }
  if (!out.open(path, zip_level, nullptr)) {
    return zip_failed(nullptr, ARXTRA_ERR_WRITE, path,
                      "cannot write the Zip \"" + path + "\": it cannot be made",
                      result);
  }
  PackRecorder recorder(*r);
  int status = ARXTRA_OK;
  switch (pack_hostfs_tree(dir, out, recorder)) {
  case PackResult::ok:
    break;
  // Something was left out, but the Zip is committed below with what did go in.
  case PackResult::incomplete:
    status = ARXTRA_ERR_INCOMPLETE;
    break;
  case PackResult::cannot_open:
    // The output is given up before returning, as there is nothing to put in it. zip_failed makes
    // a new result, and the one in `r` is freed unused.
    out.abandon();
    return zip_failed(nullptr, ARXTRA_ERR_OPEN, dir,
                      "cannot read the directory \"" + dir + "\"", result);
  case PackResult::write_failed:
    status = ARXTRA_ERR_WRITE;
    break;
  }
  // After a write failure the commit is not tried. A commit that fails replaces even an incomplete
  // status.
  if (status == ARXTRA_ERR_WRITE || !out.commit()) {
    out.abandon();
    status = ARXTRA_ERR_WRITE;
    r->problems.push_back({path, status, "writing the Zip failed: it is not made"});
  }
  // Set last, because the commit above can still change the status.
  r->status = status;
  if (result != nullptr) {
    *result = r.release();
  }
  return status;
}

// No result reads as an argument error, never as success.
int arxtra_result_status(const arxtra_result* r) {
  return r != nullptr ? r->status : ARXTRA_ERR_ARGUMENT;
}

uint64_t arxtra_result_files(const arxtra_result* r) {
  return r != nullptr ? r->files : 0;
}

uint64_t arxtra_result_bytes(const arxtra_result* r) {
  return r != nullptr ? r->bytes : 0;
}

// Zero for no result, so a loop over the problems needs no test for null.
size_t arxtra_result_problem_count(const arxtra_result* r) {
  return r != nullptr ? r->problems.size() : 0;
}

// An empty string belongs to a problem of the archive as a whole, and null to an index out of
// range. Both this and the message point into the result and last until it is freed.
const char* arxtra_result_problem_path(const arxtra_result* r, size_t i) {
  return r != nullptr && i < r->problems.size() ? r->problems[i].path.c_str()
                                                : nullptr;
}

int arxtra_result_problem_code(const arxtra_result* r, size_t i) {
  return r != nullptr && i < r->problems.size() ? r->problems[i].code
                                                : ARXTRA_ERR_ARGUMENT;
}

const char* arxtra_result_problem_message(const arxtra_result* r, size_t i) {
  return r != nullptr && i < r->problems.size()
             ? r->problems[i].message.c_str()
             : nullptr;
}

// Frees the problems and their strings too; null is allowed.
void arxtra_result_free(arxtra_result* r) { delete r; }

}  // extern "C"
