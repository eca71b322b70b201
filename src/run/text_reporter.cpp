/*
 * Prints a walk's events as text, building an entry's line in pieces across several calls.
 * entry_started writes the path and usually leaves the line open, and a later call such as
 * entry_skipped or entry_done adds the outcome. The calls for one entry must therefore come in
 * that order, with entry_written_as before entry_done. Apart from the settings given at
 * construction, the only state is written_as_, which lasts for one entry.
 */
#include "run/text_reporter.h"

#include <cstdio>

#include "formats/stamps.h"
#include "run/messages.h"

std::string entry_details(const EntryHeader& h) {
  char line[80];
  // long long: a 32-bit long (Windows) cannot hold every length.
  const long long size = h.origlen;
  const bool riscos = (h.comptype & riscos_info_flag) != 0;
  // Without a date stamp, load and exec are plain addresses, so both are shown in hex and no date
  // is worked out.
  if (riscos && !is_date_stamped(h.load)) {
    std::snprintf(line, sizeof line, "%8lld &%08lx &%08lx ----", size,
                  static_cast<unsigned long>(h.load),
                  static_cast<unsigned long>(h.exec));
    return line;
  }
  const StampFields f = entry_stamp(h);
  // n is the length of this first part and so the place where the file type or the dashes go. A
  // year of 2001 prints as 01, and a size of more than eight digits widens its column.
  const int n = std::snprintf(line, sizeof line, "%8lld %02d-%s-%02d %02d:%02d:%02d  ",
                              size, f.day, month_name(f.month), f.year % 100, f.hour,
                              f.minute, f.second);
  if (riscos) {
    std::snprintf(line + n, sizeof line - static_cast<size_t>(n), "&%03x",
                  file_type(h.load));
  } else {
    std::snprintf(line + n, sizeof line - static_cast<size_t>(n), "----");
  }
  return line;
}

// Neither log warning looks at quiet_, so both also appear under -q.
void TextReporter::log_unavailable(const std::string& name, int system_error) {
  warn_cannot_open_log(program_, name, system_error);
}

void TextReporter::log_write_failed(const std::string& name,
                                    int system_error) {
  warn_log_write_failed(program_, name, system_error);
}

void TextReporter::walk_started() {
  if (verbose_ && !quiet_) {
    out_listing_header();
  }
}

void TextReporter::entry_started(const Entry& e) {
  // Cleared before the quiet_ test, so that a name left by the previous entry is never shown for
  // this one.
  written_as_.clear();
  if (quiet_) {
    return;
  }
  out_entry_path(e.path);
  if (verbose_) {
    std::fputs(entry_details(e.header).c_str(), stdout);
  }
  // A complete entry in a listing needs nothing more, so its line ends here. In other modes, or
  // when bytes are missing, a space leaves room for the outcome.
  if (mode_ == Mode::list && e.missing == 0) {
    out_newline();
  } else {
    out_space();
  }
}

void TextReporter::entry_skipped(const Entry& e, SkipReason why) {
  if (quiet_) {
    return;
  }
  switch (why) {
  case SkipReason::declined:
    if (questions_elsewhere_) {
      out_declined_line();
    }
    break;
  case SkipReason::path_too_long:
    out_path_too_long_line();
    break;
  case SkipReason::exists_as_directory:
    out_exists_as_directory_line();
    break;
  case SkipReason::is_archive_or_log:
    out_is_archive_or_log_line();
    break;
  case SkipReason::unable_to_create:
    out_unable_to_create_line(e.system_error);
    break;
  case SkipReason::exists_kept:
    out_exists_kept_line();
    break;
  case SkipReason::not_replaced:
    out_not_replaced_line();
    break;
  case SkipReason::encrypted:
    out_encrypted_line();
    break;
  case SkipReason::damaged:
    out_damaged_line(e.header.damage);
    break;
  }
}

// Does not look at quiet_, unlike entry_skipped: under -q this text appears although entry_started
// printed no path.
void TextReporter::entry_unsupported(const Entry& e) {
  out_unsupported_type_line(entry_method(e.header));
}

void TextReporter::entry_cut_short(const Entry& e, const std::string&) {
  if (!quiet_) {
    out_cut_short_line(e.missing);
  }
}

void TextReporter::entry_done(const Entry& e, const MethodInfo& m, DecodeResult r,
                              const std::string& output_path,
                              Stamp stamp) {
  if (quiet_) {
    return;
  }
  switch (r) {
  case DecodeResult::read_error:
    // The entry's line stays open: the message goes to standard error.
    error_reading_archive_stderr(program_, e.system_error);
    return;
  case DecodeResult::write_error:
    out_error_writing_file(e.system_error);
    break;
  case DecodeResult::crc_mismatch:
    out_failed_crc();
    break;
  case DecodeResult::length_mismatch:
    out_failed_length();
    break;
  case DecodeResult::ok:
    // The texts in m cover testing and extracting only, so zip mode has its own.
    if (mode_ == Mode::zip) {
      out_zipped();
    } else {
      out_status_text(mode_ == Mode::test ? m.test_text : m.extract_text);
    }
    if (stamp == Stamp::failed) {
      out_error_stamping_file(output_path);
    }
    break;
  }
  if (!written_as_.empty()) {
    out_written_as(written_as_);
  }
  out_newline();
}

// Prints nothing itself; entry_done adds the name after the status text.
void TextReporter::entry_written_as(const Entry&, const std::string& path) {
  written_as_ = path;
}

void TextReporter::directory_trouble(const std::string& path,
                                     DirectoryTrouble what) {
  if (quiet_) {
    return;
  }
  // Where the message function takes no path, the path and a space are printed first to form the
  // same kind of line as an entry's.
  switch (what) {
  case DirectoryTrouble::path_too_long:
    out_entry_path(path);
    out_space();
    out_path_too_long_line();
    break;
  case DirectoryTrouble::make_failed:
    out_error_making_dir_line(path);
    break;
  case DirectoryTrouble::exists_as_file:
    out_exists_as_file_line(path);
    break;
  case DirectoryTrouble::stamp_failed:
    out_error_stamping_dir_line(path);
    break;
  case DirectoryTrouble::not_a_directory:
    out_entry_path(path);
    out_space();
    out_not_a_directory_line();
    break;
  }
}

void TextReporter::bad_header(bool retrying) {
  if (!quiet_) {
    out_bad_header();
  }
  // With retrying set, the retrying line follows the bad header text, or stands alone under -q.
  // Without it, a newline ends the text, and -q prints nothing.
  if (retrying) {
    out_retrying_line();  // also under -q
  } else if (!quiet_) {
    out_newline();
  }
}

void TextReporter::arcfs_refused(const CatalogueResult& why) {
  switch (why.status) {
  case CatalogueLoad::newer_version:
    out_arcfs_newer_version(why.value);
    break;
  case CatalogueLoad::format_unknown:
    out_arcfs_format_unknown(why.value);
    break;
  case CatalogueLoad::out_of_memory:
    out_arcfs_out_of_memory();
    break;
  case CatalogueLoad::ok:
    break;
  }
}

void TextReporter::arcfs_cannot_seek() { out_arcfs_cannot_seek(); }

void TextReporter::header_read_error(int system_error) {
  if (!quiet_) {
    out_reading_archive_failed_line(system_error);
  }
}

void TextReporter::archive_unterminated(int64_t open_directories) {
  if (!quiet_) {
    warn_archive_unterminated(program_, open_directories);
  }
}

void TextReporter::walk_notice(WalkNotice what, FileKind kind) {
  out_walk_notice_line(what, kind);
}

void TextReporter::name_unmatched(const std::string& name) {
  // The last argument marks a name that begins with a dash. Options end at the archive name, so in
  // "arxtra -x a.arc -v" the -v is a name to select and can end up here.
  warn_no_entry_matches(program_, name, !name.empty() && name[0] == '-');
}

void TextReporter::walk_finished(RunResult, const RunTotals& totals) {
  // With both -q and -v the totals appear although walk_started printed no header. The two
  // summaries below are independent, so one walk can print both.
  if (verbose_) {
    out_totals_line(totals.bytes, totals.files);  // also under -q
  }
  if (!quiet_ && totals.failures() > 0) {
    print_failure_summary(program_, totals);
  }
  if (!quiet_ && totals.damaged_stretches > 0) {
    print_damage_summary(program_, totals);
  }
}

// The error indicator stays set once a write has failed, so a late call still sees it. Output is
// usually buffered, so a failure may show only after a later flush.
bool TextReporter::output_failed() const { return std::ferror(stdout) != 0; }
