// The page's side of the library, built to WebAssembly: the functions the
// Web Worker calls (web/worker.js), each on the archive it has mounted at a
// path of its own.
//
// aw_walk tests (or lists) the whole archive and hands the worker one JSON
// object per event through aw_event: "entry" when a selected entry comes
// (its fields are those of `-l --json`), "result" when a file's test ends
// (the result as `-t --json` words it), "progress" (bytes of the archive
// read so far, of its size), "problem" and at the end "finished" with the
// run's status and totals. aw_expand expands one file entry into memory,
// keeping every earlier entry's effect on the decoder, for a download or a
// preview; aw_expanded_to_text turns them into UTF-8, read in RISC OS's
// alphabet.
#include <emscripten/emscripten.h>

#include <cstdio>
#include <memory>
#include <string>
#include <vector>

#include "core/actions.h"
#include "core/archive.h"
#include "core/reporter.h"
#include "decode/decoder.h"
#include "formats/riscos_alphabet.h"
#include "formats/stamps.h"
#include "host/names.h"

EM_JS(void, aw_event, (const char* json), {
  self.arxtraEvent(UTF8ToString(json));
});

namespace {

// `s` as a JSON string; `s` is UTF-8, or a byte of RISC OS's alphabet
// where no UTF-8 character begins.
std::string json_text(const std::string& s) {
  std::string out = "\"";
  size_t i = 0;
  while (i < s.size()) {
    const auto c = static_cast<unsigned char>(s[i]);
    if (c == '"' || c == '\\') {
      out += '\\';
      out += s[i++];
    } else if (c < 0x20 || c == 0x7F) {
      char esc[8];
      std::snprintf(esc, sizeof esc, "\\u%04x", c);
      out += esc;
      ++i;
    } else if (c < 0x80) {
      out += s[i++];
    } else if (const size_t n = utf8_char_length(s, i); n > 0) {
      out.append(s, i, n);
      i += n;
    } else {
      out += utf8_from_riscos(std::string_view(s).substr(i, 1));
      ++i;
    }
  }
  return out + "\"";
}

const char* result_words(DecodeResult r) {
  switch (r) {
  case decode_ok:
    return "ok";
  case decode_crc_mismatch:
    return "failed CRC check";
  case decode_write_error:
    return "error writing file";
  case decode_read_error:
    return "error reading archive";
  }
  return "unknown";
}

// The fields of an entry, as `-l --json` writes them, with the HostFS name
// the download takes and the entry's number among the file entries.
std::string entry_fields(const Entry& e, bool directory, HostNaming naming) {
  const EntryHeader& h = e.header;
  const MethodInfo* m = entry_method_info(e);
  const std::string host = entry_host_path(e, naming);
  std::string o = "\"path\": " + json_text(e.path);
  o += ", \"host_path\": " +
       json_text(naming == HostNaming::hostfs ? utf8_from_riscos(host) : host);
  o += ", \"hostfs_path\": " +
       json_text(utf8_from_riscos(entry_host_path(e, HostNaming::hostfs)));
  o += ", \"riscos_path\": " + json_text(riscos_path(e.path));
  o += directory ? ", \"type\": \"directory\"" : ", \"type\": \"file\"";
  char buf[160];
  std::snprintf(buf, sizeof buf,
                ", \"method\": %d, \"method_name\": %s, \"size\": %lu, "
                "\"stored_size\": %lu, \"crc\": %u",
                entry_method(h),
                m != nullptr ? json_text(m->name).c_str() : "null",
                static_cast<unsigned long>(h.origlen),
                static_cast<unsigned long>(h.complen),
                static_cast<unsigned>(h.crc));
  o += buf;
  const bool riscos = (h.comptype & riscos_info_flag) != 0;
  if (riscos) {
    std::snprintf(buf, sizeof buf,
                  ", \"load\": %lu, \"exec\": %lu, \"attributes\": %lu",
                  static_cast<unsigned long>(h.load),
                  static_cast<unsigned long>(h.exec),
                  static_cast<unsigned long>(h.attr));
    o += buf;
  }
  if (riscos && is_date_stamped(h.load)) {
    std::snprintf(buf, sizeof buf, ", \"file_type\": %u", file_type(h.load));
    o += buf;
  }
  if (has_date(h)) {
    const StampFields f = entry_stamp(h);
    if (f.month >= 1 && f.month <= 12 && f.day >= 1) {
      std::snprintf(buf, sizeof buf,
                    ", \"date\": \"%04d-%02d-%02dT%02d:%02d:%02d\"",
                    1900 + f.year, f.month, f.day, f.hour, f.minute, f.second);
      o += buf;
    }
  }
  return o;
}

void emit(const std::string& json) { aw_event(json.c_str()); }

// Hands each event of the walk to the worker as it happens.
class PageReporter final : public Reporter {
 public:
  PageReporter(const Archive& a, HostNaming naming)
      : archive_(a), naming_(naming) {}

  void log_unavailable(const std::string&) override {}
  void log_write_failed(const std::string&) override {}
  void walk_started() override {}
  void directory_started(const Entry& e) override {
    emit("{\"event\": \"entry\", " + entry_fields(e, true, naming_) + "}");
  }
  void entry_started(const Entry& e) override {
    char index[48];
    std::snprintf(index, sizeof index, ", \"index\": %d}", file_index_++);
    emit("{\"event\": \"entry\", " + entry_fields(e, false, naming_) + index);
    progress();
  }
  void entry_skipped(const Entry&, SkipReason) override {
    result("skipped");
  }
  void entry_unsupported(const Entry&) override { result("unsupported"); }
  void entry_done(const Entry&, const MethodInfo&, DecodeResult r,
                  const std::string&, bool) override {
    result(result_words(r));
  }
  void directory_trouble(const std::string&, DirectoryTrouble) override {}
  void bad_header(bool retrying) override {
    problem(retrying ? "bad archive header, retrying" : "bad archive header");
  }
  void arcfs_refused(const CatalogueResult& why) override {
    switch (why.status) {
    case CatalogueLoad::newer_version:
      problem("archive created by a newer version of ArcFS");
      break;
    case CatalogueLoad::format_unknown:
      problem("archive format not understood");
      break;
    case CatalogueLoad::out_of_memory:
      problem("out of memory");
      break;
    case CatalogueLoad::ok:
      break;
    }
  }
  void arcfs_cannot_seek() override {
    problem("cannot seek compressed data in this file");
  }
  void header_read_error() override { problem("error reading archive"); }
  void name_unmatched(const std::string&) override {}
  void walk_finished(RunResult r, const RunTotals& totals) override {
    progress();
    char buf[160];
    std::snprintf(buf, sizeof buf,
                  "{\"event\": \"finished\", \"kind\": \"%s\", \"status\": %d, "
                  "\"files\": %lld, \"bytes\": %lld, \"failures\": %lld}",
                  archive_.walker.arcfs ? "arcfs" : "arc", static_cast<int>(r),
                  static_cast<long long>(totals.files),
                  static_cast<long long>(totals.bytes),
                  static_cast<long long>(totals.failures()));
    emit(buf);
  }

 private:
  void result(const char* words) {
    emit(std::string("{\"event\": \"result\", \"result\": ") +
         json_text(words) + "}");
    progress();
  }
  void problem(const char* words) {
    emit(std::string("{\"event\": \"problem\", \"text\": ") + json_text(words) +
         "}");
  }
  void progress() {
    char buf[96];
    std::snprintf(buf, sizeof buf,
                  "{\"event\": \"progress\", \"done\": %llu, \"total\": %llu}",
                  static_cast<unsigned long long>(
                      stream_position(archive_.walker.stream)),
                  static_cast<unsigned long long>(
                      stream_file_size(archive_.walker.stream)));
    emit(buf);
  }

  const Archive& archive_;
  HostNaming naming_;
  int file_index_ = 0;
};

// What aw_expand made last, until the next call.
std::string expanded;

}  // namespace

extern "C" {

// Walks the archive at `path`, testing its files when `test` is set; the
// host paths are HostFS names when `hostfs` is set. Returns the run's
// status (1: it cannot be opened, with a "problem" saying so).
EMSCRIPTEN_KEEPALIVE int aw_walk(const char* path, int test, int hostfs) {
  auto archive = std::make_unique<Archive>();
  if (open_archive(*archive, path, ArchiveOptions{}) != OpenResult::ok) {
    emit(std::string("{\"event\": \"problem\", \"text\": ") +
         json_text(std::string("cannot open archive \"") + path + "\"") + "}");
    emit("{\"event\": \"finished\", \"status\": 1, \"files\": 0, "
         "\"bytes\": 0, \"failures\": 0}");
    return 1;
  }
  auto decoder = std::make_unique<Decoder>();
  if (!allocate_decoder(*decoder)) {
    return 1;
  }
  ActionOptions o;
  o.mode = test != 0 ? Mode::test : Mode::list;
  o.hostfs = hostfs != 0;
  PageReporter reporter(*archive, host_naming(o));
  return static_cast<int>(run_action(*archive, *decoder, o, reporter, nullptr));
}

// Expands file entry number `index` (counted over the file entries in walk
// order) of the archive at `path`. Returns its result (0 ok; -1 when there
// is no such entry or it cannot be expanded); aw_expanded_data and
// aw_expanded_size give the bytes.
EMSCRIPTEN_KEEPALIVE int aw_expand(const char* path, int index) {
  expanded.clear();
  expanded.shrink_to_fit();
  auto archive = std::make_unique<Archive>();
  auto decoder = std::make_unique<Decoder>();
  if (open_archive(*archive, path, ArchiveOptions{}) != OpenResult::ok ||
      !allocate_decoder(*decoder)) {
    return -1;
  }
  Entry e;
  int n = 0;
  for (;;) {
    const WalkEvent ev = next_entry(*archive, e);
    if (ev == WalkEvent::finished) {
      return -1;
    }
    if (ev != WalkEvent::file) {
      continue;
    }
    const bool wanted = n++ == index;
    if (!can_expand(entry_method_info(e))) {
      skip(*archive, e, true);
      if (wanted) {
        return -1;
      }
      continue;
    }
    if (!wanted) {
      // Earlier entries leave what later ones read in the decoder.
      (void)expand(*archive, *decoder, e, nullptr);
      continue;
    }
    MemorySink sink(expanded);
    return static_cast<int>(expand(*archive, *decoder, e, &sink));
  }
}

EMSCRIPTEN_KEEPALIVE const char* aw_expanded_data() { return expanded.data(); }
EMSCRIPTEN_KEEPALIVE int aw_expanded_size() {
  return static_cast<int>(expanded.size());
}

// Turns the bytes aw_expand made, up to `limit` of them, into UTF-8 text
// read in RISC OS's alphabet (a NUL is kept); returns the text's size.
EMSCRIPTEN_KEEPALIVE int aw_expanded_to_text(int limit) {
  const size_t n = limit < 0 ? 0 : static_cast<size_t>(limit);
  expanded = utf8_from_riscos(std::string_view(expanded).substr(0, n));
  return static_cast<int>(expanded.size());
}

}  // extern "C"
