/*
 * Prints the run as one JSON object, piece by piece. Each entry goes to standard output as soon as
 * its callback arrives, while problems and unmatched names wait in vectors, because their arrays
 * come after the entries array in the document. begin_document writes the head and leaves the
 * array open; put_entry and walk_finished both call it, so the head appears even for a walk with
 * no entries. walk_finished has to be the last call, since it closes the array and the object.
 */
#include "run/json_reporter.h"

#include <cstdio>

#include "core/json_text.h"
#include "core/texts.h"
#include "formats/riscos_alphabet.h"
#include "formats/stamps.h"
#include "host/names.h"
#include "run/messages.h"

namespace {

// The texts of a test result, as the text listing says them.
const char* result_text(DecodeResult r) {
  // There is no default case, so a compiler that warns about unhandled enumerators points here
  // when DecodeResult grows.
  switch (r) {
  case DecodeResult::ok:
    return "ok";
  case DecodeResult::crc_mismatch:
    return "failed CRC check";
  case DecodeResult::length_mismatch:
    return "failed length check";
  case DecodeResult::write_error:
    return "error writing file";
  case DecodeResult::read_error:
    return "error reading archive";
  }
  return "unknown";
}

// Starts with a comma, so an earlier member must already be written. An empty list comes out as
// [].
void put_list(const char* key, const std::vector<std::string>& items) {
  std::printf(",\n  \"%s\": [", key);
  const char* sep = "";
  for (const std::string& s : items) {
    std::printf("%s%s", sep, json_string(s).c_str());
    sep = ", ";
  }
  std::fputs("]", stdout);
}

}  // namespace

void JsonReporter::begin_document() {
  if (begun_) {
    return;
  }
  begun_ = true;
  std::printf("{\n  \"archive\": %s,\n  \"kind\": \"%s\",\n  \"entries\": [",
              json_string(archive_name_).c_str(),
              archive_kind_text(archive_));
}

void JsonReporter::put_entry(const Entry& e, bool directory,
                             const char* result) {
  begin_document();
  const EntryHeader& h = e.header;
  const MethodInfo* m = entry_method_info(e);
  // The comma goes before each object but the first, so nothing has to be taken back when the walk
  // stops. first_entry_ later tells walk_finished whether the array stayed empty.
  std::string o = first_entry_ ? "\n    {" : ",\n    {";
  first_entry_ = false;
  // Past the host's limit a path is cut, as the text listing cuts it, so
  // that deep nesting cannot make the document grow with its square.
  const std::string_view path(e.path.data(),
                              utf8_cut_length(e.path, max_host_path));
  // Either path being over the limit sets the flag, since host_path can be longer than the
  // archive's own path.
  const bool cut = path.size() < e.path.size() ||
                   e.host_path.size() > max_host_path;
  o += "\"path\": " + json_string(path);
  {
    // The name extraction would give it; HostFS names are in the archive's
    // own bytes (Latin-1: any byte may end the cut).
    const std::string_view host(e.host_path);
    o += ", \"host_path\": " +
         json_string(naming_ == HostNaming::hostfs
                         ? utf8_from_riscos(host.substr(0, max_host_path))
                         : std::string(host.substr(
                               0, utf8_cut_length(host, max_host_path))));
  }
  // Made from the cut path, so it stays within the same bound.
  o += ", \"riscos_path\": " + json_string(riscos_path(std::string(path)));
  if (cut) {
    o += ", \"path_cut\": true";
  }
  o += directory ? ", \"type\": \"directory\"" : ", \"type\": \"file\"";
  // One buffer serves the numeric pieces in turn; o must take its copy before the next snprintf
  // overwrites it.
  char buf[160];
  std::snprintf(buf, sizeof buf,
                ", \"method\": %d, \"method_name\": %s, \"size\": %llu, "
                "\"stored_size\": %llu",
                entry_method(h),
                m != nullptr ? json_string(m->name).c_str() : "null",
                static_cast<unsigned long long>(h.origlen),
                static_cast<unsigned long long>(h.complen));
  o += buf;
  // Squash and PackDir files hold no CRC.
  if (h.kind != ArchiveKind::squash && h.kind != ArchiveKind::packdir) {
    // Numbers are decimal, as JSON has no hexadecimal form: a CRC of 0xBEEF is written 48879.
    std::snprintf(buf, sizeof buf, ", \"crc\": %lu",
                  static_cast<unsigned long>(h.crc));
    o += buf;
  }
  const bool riscos = (h.comptype & riscos_info_flag) != 0;
  if (riscos) {
    std::snprintf(buf, sizeof buf,
                  ", \"load\": %lu, \"exec\": %lu, \"attributes\": %lu",
                  static_cast<unsigned long>(h.load),
                  static_cast<unsigned long>(h.exec),
                  static_cast<unsigned long>(h.attr));
    o += buf;
  }
  // Without a date stamp the load word is a plain address and holds no file type, so the member is
  // left out. The type is decimal too: 0xFEB is written 4075.
  if (riscos && is_date_stamped(h.load)) {
    std::snprintf(buf, sizeof buf, ", \"file_type\": %u", file_type(h.load));
    o += buf;
  }
  if (has_date(h)) {
    // A date that names no day of the year is left out.
    const StampFields f = entry_stamp(h);
    if (f.month >= 1 && f.month <= 12 && f.day >= 1) {
      // The year counts from 1900 and the month from 1: year 95, month 3, day 7 gives 1995-03-07.
      // No time zone is written.
      std::snprintf(buf, sizeof buf,
                    ", \"date\": \"%04d-%02d-%02dT%02d:%02d:%02d\"",
                    1900 + f.year, f.month, f.day, f.hour, f.minute, f.second);
      o += buf;
    }
  }
  if (result != nullptr) {
    o += ", \"result\": " + json_string(result);
  }
  if (e.missing > 0) {
    std::snprintf(buf, sizeof buf, ", \"bytes_missing\": %llu",
                  static_cast<unsigned long long>(e.missing));
    o += buf;
  }
  o += "}";
  std::fputs(o.c_str(), stdout);
}

// Directories are put in list and test mode alike; they have no result.
void JsonReporter::directory_started(const Entry& e) {
  put_entry(e, true, nullptr);
}

void JsonReporter::entry_started(const Entry& e) {
  // In a test the object waits for the callback that knows the result; printing here as well would
  // list the entry twice. An entry with bytes missing is left to entry_cut_short for the same
  // reason.
  if (mode_ == Mode::list && e.missing == 0) {
    put_entry(e, false, nullptr);
  }
}

void JsonReporter::entry_cut_short(const Entry& e, const std::string&) {
  put_entry(e, false, "cut short");
}

void JsonReporter::archive_unterminated(int64_t open_directories) {
  add_problem(unterminated_text(open_directories).c_str());
}

void JsonReporter::entry_skipped(const Entry& e, SkipReason why) {
  switch (why) {
  case SkipReason::encrypted:
    put_entry(e, false, "encrypted");
    return;
  case SkipReason::damaged:
    put_entry(e, false, "damaged");
    return;
  default:
    put_entry(e, false, "skipped");
    return;
  }
}

void JsonReporter::entry_unsupported(const Entry& e) {
  put_entry(e, false, "unsupported");
}

// The output path and stamp are not used: the object describes the archive's entry and its test
// result.
void JsonReporter::entry_done(const Entry& e, const MethodInfo&,
                              DecodeResult r, const std::string&, Stamp) {
  put_entry(e, false, result_text(r));
}

void JsonReporter::add_problem(const char* text) {
  // With 1,003 problems the first 1,000 are kept and problems_omitted_ ends at 3. push_back builds
  // a string of its own, so callers may pass the c_str() of a temporary.
  if (problems_.size() < max_problems) {
    problems_.push_back(text);
  } else {
    ++problems_omitted_;
  }
}

void JsonReporter::bad_header(bool retrying) {
  add_problem(bad_header_text(retrying));
}

void JsonReporter::arcfs_refused(const CatalogueResult& why) {
  // A null text means this result has nothing to report, and a std::string must not be built from
  // null.
  if (const char* text = catalogue_refusal_text(why); text != nullptr) {
    add_problem(text);
  }
}

void JsonReporter::arcfs_cannot_seek() {
  add_problem(cannot_seek_text());
}

void JsonReporter::header_read_error(int) {
  add_problem(archive_read_error_text());
}

void JsonReporter::walk_notice(WalkNotice what, FileKind kind) {
  add_problem(walk_notice_text(what, kind).c_str());
}

void JsonReporter::name_unmatched(const std::string& name) {
  unmatched_.push_back(name);
}

void JsonReporter::walk_finished(RunResult r, const RunTotals& totals) {
  begin_document();
  // With no entries the bracket directly follows the opening one, giving []; otherwise it goes on
  // a line of its own.
  std::fputs(first_entry_ ? "]" : "\n  ]", stdout);
  put_list("problems", problems_);
  // The member appears only when something was dropped, so its absence means the problems list is
  // complete.
  if (problems_omitted_ > 0) {
    std::printf(",\n  \"problems_omitted\": %lld",
                static_cast<long long>(problems_omitted_));
  }
  put_list("unmatched", unmatched_);
  std::printf(",\n  \"totals\": {\"files\": %lld, \"bytes\": %lld},\n"
              "  \"damaged_stretches\": %lld,\n  \"bytes_skipped\": %llu,\n"
              "  \"status\": %d\n}\n",
              static_cast<long long>(totals.files),
              static_cast<long long>(totals.bytes),
              static_cast<long long>(totals.damaged_stretches),
              static_cast<unsigned long long>(totals.bytes_skipped),
              static_cast<int>(r));
}

// Stands alone, without a reporter: there is no Archive to take a kind from, so "kind" is absent,
// and problems holds exactly one text.
void print_json_unopened(const std::string& archive_name, int status,
                         const char* problem) {
  std::printf("{\n  \"archive\": %s,\n  \"entries\": [],\n"
              "  \"problems\": [%s],\n  \"status\": %d\n}\n",
              json_string(archive_name).c_str(), json_string(problem).c_str(),
              status);
}

// The stream's error flag stays set after a failed write, so one call answers for the earlier
// prints too. Text still in the buffer counts only once it has been flushed.
bool JsonReporter::output_failed() const { return std::ferror(stdout) != 0; }
