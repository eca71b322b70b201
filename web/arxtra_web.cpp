// The page's side of the library, built to WebAssembly: the functions the
// Web Worker calls (web/worker.js) on the archive it has mounted at a path
// of its own, written on the C interface (include/arxtra.h).
//
// aw_walk lists the archive and, with `test`, expands each file as it
// comes and checks its CRC. It hands the worker one JSON object per event
// through aw_event: "entry" when an entry comes (its fields named as
// `-l --json` names them), "result" when a file's test ends (the
// library's words for the verdict), "problem" when the walk meets trouble,
// and at the end "finished" with the run's status (as the program's exit
// status) and totals. aw_to_zip writes the archive's entries into a Zip
// (with RISC OS types, or under HostFS names). aw_expand expands one file entry into memory, every
// earlier file expanded before it as an extraction does, for a download or
// a preview; aw_expanded_to_text turns those bytes into UTF-8, read in RISC
// OS's alphabet.
#include <emscripten/emscripten.h>

#include <cstdint>
#include <cstdio>
#include <string>

#include "arxtra.h"
#include "core/json_text.h"
#include "formats/riscos_alphabet.h"

EM_JS(void, aw_event, (const char* json), {
  self.arxtraEvent(UTF8ToString(json));
});

namespace {

// `p` (may be null) as a JSON string.
std::string json_text(const char* p) { return json_string(p != nullptr ? p : ""); }

const char* kind_name(int kind) {
  switch (kind) {
  case ARXTRA_KIND_ARC:
    return "arc";
  case ARXTRA_KIND_ARCFS:
    return "arcfs";
  case ARXTRA_KIND_ZIP:
    return "zip";
  case ARXTRA_KIND_SQUASH:
    return "squash";
  case ARXTRA_KIND_PACKDIR:
    return "packdir";
  default:
    return "unknown";
  }
}

// Squash files and PackDir archives record no CRC: their entries have none
// to show, as in the JSON listing.
bool kind_has_crc(int kind) {
  return kind == ARXTRA_KIND_ARC || kind == ARXTRA_KIND_ARCFS ||
         kind == ARXTRA_KIND_ZIP;
}

std::string entry_json(const arxtra_entry* e, int index, int kind) {
  const bool directory = arxtra_entry_kind(e) == ARXTRA_ENTRY_DIRECTORY;
  std::string o = "{\"event\": \"entry\", \"path\": " +
                  json_text(arxtra_entry_path(e));
  o += ", \"host_path\": " +
       json_text(arxtra_entry_host_path(e, ARXTRA_NAMING_PLAIN));
  o += ", \"hostfs_path\": " +
       json_text(arxtra_entry_host_path(e, ARXTRA_NAMING_HOSTFS));
  o += directory ? ", \"type\": \"directory\"" : ", \"type\": \"file\"";
  const char* method = arxtra_entry_method_name(e);
  char buf[200];
  std::snprintf(buf, sizeof buf,
                ", \"method\": %d, \"method_name\": %s, \"size\": %llu, "
                "\"stored_size\": %llu",
                arxtra_entry_method(e),
                method != nullptr ? json_text(method).c_str() : "null",
                static_cast<unsigned long long>(arxtra_entry_size(e)),
                static_cast<unsigned long long>(arxtra_entry_stored_size(e)));
  o += buf;
  if (kind_has_crc(kind)) {
    std::snprintf(buf, sizeof buf, ", \"crc\": %lu",
                  static_cast<unsigned long>(arxtra_entry_crc(e)));
    o += buf;
  }
  if (arxtra_entry_has_riscos_info(e) != 0) {
    std::snprintf(buf, sizeof buf,
                  ", \"load\": %lu, \"exec\": %lu, \"attributes\": %lu",
                  static_cast<unsigned long>(arxtra_entry_load(e)),
                  static_cast<unsigned long>(arxtra_entry_exec(e)),
                  static_cast<unsigned long>(arxtra_entry_attributes(e)));
    o += buf;
  }
  if (const int t = arxtra_entry_file_type(e); t >= 0) {
    std::snprintf(buf, sizeof buf, ", \"file_type\": %d", t);
    o += buf;
  }
  arxtra_date d;
  if (arxtra_entry_date(e, &d) == 1) {
    std::snprintf(buf, sizeof buf,
                  ", \"date\": \"%04d-%02d-%02dT%02d:%02d:%02d\"", d.year,
                  d.month, d.day, d.hour, d.minute, d.second);
    o += buf;
  }
  if (!directory) {
    std::snprintf(buf, sizeof buf, ", \"index\": %d", index);
    o += buf;
  }
  return o + "}";
}

void emit(const std::string& json) { aw_event(json.c_str()); }

void problem(const char* text) {
  emit(std::string("{\"event\": \"problem\", \"text\": ") + json_text(text) +
       "}");
}

int discard(void*, const void*, size_t) { return 0; }

int append(void* context, const void* bytes, size_t size) {
  static_cast<std::string*>(context)->append(static_cast<const char*>(bytes),
                                             size);
  return 0;
}

// What aw_expand made last, until the next call.
std::string expanded;

}  // namespace

extern "C" {

// Walks the archive at `path`, testing its files when `test` is set.
// Returns the run's status, as the program's exit status.
EMSCRIPTEN_KEEPALIVE int aw_walk(const char* path, int test) {
  arxtra_archive* a = nullptr;
  int status = arxtra_open_file(path, 0, &a);
  uint64_t files = 0;
  uint64_t bytes = 0;
  uint64_t failures = 0;
  if (status != ARXTRA_OK) {
    problem(a != nullptr ? arxtra_error_message(a) : arxtra_status_text(status));
  }
  for (int index = 0; status == ARXTRA_OK;) {
    const arxtra_entry* e = nullptr;
    status = arxtra_next_entry(a, &e);
    if (status != ARXTRA_OK) {
      problem(arxtra_error_message(a));
      break;
    }
    if (e == nullptr) {
      break;
    }
    emit(entry_json(e, index, arxtra_archive_kind(a)));
    if (arxtra_entry_kind(e) != ARXTRA_ENTRY_FILE) {
      continue;
    }
    ++index;
    ++files;
    bytes += arxtra_entry_size(e);
    if (test == 0) {
      continue;
    }
    const int verdict = arxtra_copy(a, discard, nullptr);
    if (verdict != ARXTRA_OK) {
      ++failures;
    }
    emit(std::string("{\"event\": \"result\", \"code\": ") +
         std::to_string(verdict) + ", \"result\": " +
         json_text(arxtra_status_text(verdict)) + "}");
  }
  if (status == ARXTRA_OK && failures > 0) {
    status = ARXTRA_ERR_INCOMPLETE;
  }
  char buf[200];
  std::snprintf(buf, sizeof buf,
                "{\"event\": \"finished\", \"kind\": \"%s\", \"status\": %d, "
                "\"files\": %llu, \"bytes\": %llu, \"failures\": %llu}",
                kind_name(a != nullptr ? arxtra_archive_kind(a) : 0), status,
                static_cast<unsigned long long>(files),
                static_cast<unsigned long long>(bytes),
                static_cast<unsigned long long>(failures));
  emit(buf);
  arxtra_close(a);
  return status;
}

// Expands file entry number `index` (counted over the file entries in walk
// order) of the archive at `path`. Returns its verdict (ARXTRA_OK, or the
// code that says why not); aw_expanded_data and aw_expanded_size give the
// bytes.
EMSCRIPTEN_KEEPALIVE int aw_expand(const char* path, int index) {
  expanded.clear();
  expanded.shrink_to_fit();
  arxtra_archive* a = nullptr;
  int status = arxtra_open_file(path, 0, &a);
  for (int n = 0; status == ARXTRA_OK;) {
    const arxtra_entry* e = nullptr;
    status = arxtra_next_entry(a, &e);
    if (status == ARXTRA_OK && e == nullptr) {
      status = ARXTRA_ERR_ARGUMENT;
    }
    if (status != ARXTRA_OK || arxtra_entry_kind(e) != ARXTRA_ENTRY_FILE) {
      continue;
    }
    if (n++ == index) {
      status = arxtra_copy(a, append, &expanded);
      break;
    }
    // Earlier entries leave what later ones read in the decoder.
    (void)arxtra_copy(a, discard, nullptr);
  }
  arxtra_close(a);
  return status;
}

// Writes every entry of the archive at `path` into the Zip `zip_path` as
// the program's --to-zip does: with RISC OS types in the Zip's extra
// field, or with `hostfs` under HostFS names. Hands the worker a "problem"
// for each entry left out; returns the status, as the program's exit
// status.
EMSCRIPTEN_KEEPALIVE int aw_to_zip(const char* path, const char* zip_path,
                                   int hostfs) {
  arxtra_archive* a = nullptr;
  int status = arxtra_open_file(path, 0, &a);
  if (status == ARXTRA_OK) {
    arxtra_result* r = nullptr;
    status = arxtra_to_zip(
        a, zip_path, nullptr, 0,
        ARXTRA_ZIP_OVERWRITE | (hostfs != 0 ? ARXTRA_ZIP_HOSTFS_NAMES : 0u),
        &r);
    for (size_t i = 0; r != nullptr && i < arxtra_result_problem_count(r);
         ++i) {
      emit(std::string("{\"event\": \"zip_problem\", \"path\": ") +
           json_text(arxtra_result_problem_path(r, i)) + ", \"text\": " +
           json_text(arxtra_result_problem_message(r, i)) + "}");
    }
    arxtra_result_free(r);
  }
  arxtra_close(a);
  return status;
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
