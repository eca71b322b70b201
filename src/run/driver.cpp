#include "run/driver.h"

#include <cstdio>
#include <string>

#include "decode/crc_gate.h"
#include "decode/lzw.h"
#include "decode/stored.h"
#include "formats/arc_reader.h"
#include "formats/byte_stream.h"
#include "formats/entry.h"
#include "formats/listing.h"
#include "host/host_files.h"
#include "host/names.h"
#include "run/messages.h"
#include "run/options.h"

namespace {

constexpr uint8_t arc_marker = 0x1A;

enum class Step { next_entry, read_header, end_run };

bool is_known_method(int method) {
  return method == method_stored_old || method == method_stored ||
         method == method_packed || method == method_crunched ||
         method == method_squashed || method == method_compressed;
}

// A RISC OS BASIC string literal: a double quote is written twice.
std::string basic_string_body(const std::string& text) {
  std::string out;
  out.reserve(text.size());
  for (char c : text) {
    out += c;
    if (c == '"') {
      out += '"';
    }
  }
  return out;
}

class Walk {
 public:
  int run();

 private:
  Step marker();
  Step entry(const EntryHeader& h);
  Step end_entry();
  Step directory_entry(const EntryHeader& h);
  Step file_entry(const EntryHeader& h);
  bool settle_output_file();
  Step header_failure();
  Step resync();
  void skip_data(const EntryHeader& h) {
    (void)seek_relative(archive_, h.complen);
  }
  void write_log_line(const EntryHeader& h);

  const RunOptions& o_ = run_options();
  const bool list_mode_ = o_.list != 0;
  const bool test_mode_ = !list_mode_ && o_.test != 0;
  const bool extract_mode_ = !list_mode_ && !test_mode_;
  const bool quiet_ = o_.quiet != 0;

  ByteStream archive_;
  OutStream output_;
  OutStream log_;
  bool log_open_ = false;
  uint64_t bytes_left_ = 0;
  int64_t dir_depth_ = 0;
  int run_result_ = 0;
  int64_t resync_count_ = 0;
  int64_t total_bytes_ = 0;
  int64_t total_files_ = 0;
  std::string output_path_;
  bool replacing_ = false;  // output_path_ names an existing file
  EntryHeader saved_dir_header_;
  // The archive and the log are never overwritten by an entry.
  FileIdentity archive_id_;
  FileIdentity log_id_;
};

int Walk::run() {
  if (!open_stream(archive_, archive_name().c_str())) {
    const std::string fallback = arc_name_fallback(archive_name());
    if (!open_stream(archive_, fallback.c_str())) {
      if (!quiet_) {
        error_cannot_open_archive(archive_name());
      }
      return 1;
    }
    set_archive_name(fallback);
  }
  archive_id_ = file_identity(archive_.fd);
  bytes_left_ = host_file_size(archive_name());
  if (bytes_left_ == 0 && !quiet_) {
    error_cannot_get_size();
    return 1;
  }
  if (extract_mode_) {
    // Creating the log truncates it: never when it names the archive.
    log_open_ = !(file_identity(o_.logfile_name) == archive_id_) &&
                open_out_stream(log_, o_.logfile_name.c_str());
    if (!log_open_) {
      warn_cannot_open_log(o_.logfile_name);
    }
    log_id_ = file_identity(log_.fd);
  }
  if (o_.verbose && !quiet_) {
    out_listing_header();
  }

  Step step = Step::next_entry;
  while (step != Step::end_run) {
    if (step == Step::next_entry && !arcfs_mode()) {
      step = marker();
      if (step != Step::read_header) {
        continue;
      }
    }
    const EntryHeader* h = read_entry_header(archive_);
    if (h == nullptr) {
      if (!quiet_) {
        out_reading_archive_failed_line();
      }
      run_result_ = 3;
      break;
    }
    step = entry(*h);
  }

  if (o_.verbose) {
    out_totals_line(total_bytes_, total_files_);
  }
  close_out_stream(output_);
  close_out_stream(log_);
  close_stream(archive_);
  return run_result_;
}

// Reads the byte where an entry begins: an ARC-format marker, or the first
// letter of the ArcFS magic.
Step Walk::marker() {
  const uint8_t b = read_byte(archive_);
  if (b == arc_marker) {
    return Step::read_header;
  }
  if (b == 'A') {
    static const char rest[] = {'r', 'c', 'h', 'i', 'v', 'e', '\0'};
    for (char want : rest) {
      if (read_byte(archive_) != static_cast<uint8_t>(want)) {
        return header_failure();
      }
    }
    set_arcfs_mode(true);
    return Step::read_header;
  }
  return header_failure();
}

Step Walk::entry(const EntryHeader& h) {
  if (last_header_cut_short()) {
    // The archive ends inside this header: what it says is not all there.
    return header_failure();
  }
  const bool end = is_end_entry(h);
  const bool directory = is_directory_entry(h);
  if (!end && !directory) {
    if (h.complen > bytes_left_) {
      return header_failure();
    }
    bytes_left_ -= h.complen;
  }
  if (end) {
    return end_entry();
  }
  if (directory) {
    return directory_entry(h);
  }
  return file_entry(h);
}

Step Walk::end_entry() {
  if (dir_depth_ == 0) {
    return Step::end_run;
  }
  --dir_depth_;
  const std::string* dir = dir_path();
  if (extract_mode_ && o_.stamp && dir != nullptr &&
      dir->size() <= max_host_path && entry_selected(*dir)) {
    if (stamp_file(saved_dir_header_, *dir) < 0 && !quiet_) {
      out_error_stamping_dir_line(*dir);
    }
  }
  dir_pop();
  return Step::next_entry;
}

Step Walk::directory_entry(const EntryHeader& h) {
  ++dir_depth_;
  const std::string& dir = *dir_push(h.name);
  saved_dir_header_ = h;
  if (!extract_mode_ || !entry_selected(dir)) {
    return Step::next_entry;
  }
  if (dir.size() > max_host_path) {
    // Not made; the entries inside it are refused one by one.
    if (!quiet_) {
      out_entry_path(dir);
      out_space();
      out_path_too_long_line();
    }
    return Step::next_entry;
  }
  switch (path_kind(dir)) {
  case path_none:
    if (make_dir(dir) < 0 && !quiet_) {
      out_error_making_dir_line(dir);
      run_result_ = 4;
      return Step::end_run;
    }
    break;
  case path_file:
    if (!quiet_) {
      out_exists_as_file_line(dir);
    }
    run_result_ = 4;
    return Step::end_run;
  case path_directory:
    break;
  }
  return Step::next_entry;
}

Step Walk::file_entry(const EntryHeader& h) {
  output_path_ = join_entry_path(safe_component(h.name));
  if (!entry_selected(output_path_)) {
    skip_data(h);
    return Step::next_entry;
  }
  if (!quiet_) {
    out_entry_path(output_path_);
    if (o_.verbose) {
      print_entry_details(&h);
    }
  }
  total_bytes_ += h.origlen;
  ++total_files_;
  if (list_mode_) {
    if (!quiet_) {
      out_newline();
    }
    skip_data(h);
    return Step::next_entry;
  }
  if (!quiet_) {
    out_space();
  }
  if (o_.append_type) {
    (void)append_type_suffix(h, output_path_);
  }
  OutStream* out = nullptr;
  if (extract_mode_) {
    if (!settle_output_file()) {
      skip_data(h);
      return Step::next_entry;
    }
  }
  const int method = entry_method(h);
  // An entry that cannot be expanded leaves an empty file where there was
  // none, but never empties a file that was there.
  if (extract_mode_ && !(replacing_ && !is_known_method(method))) {
    if (!open_out_stream(output_, output_path_.c_str())) {
      if (!quiet_) {
        out_unable_to_create_line();
      }
      skip_data(h);
      return Step::next_entry;
    }
    out = &output_;
  }

  set_entry_budget(h.origlen);
  DecodeResult result;
  switch (method) {
  case method_stored_old:
  case method_stored:
    result = decode_stored(h, archive_, out);
    break;
  case method_packed:
    result = decode_packed(h, archive_, out);
    break;
  case method_crunched:
    result = decode_lzw(h, archive_, out, crunched);
    break;
  case method_squashed:
    result = decode_lzw(h, archive_, out, squashed);
    break;
  case method_compressed:
    result = decode_lzw(h, archive_, out, compressed);
    break;
  default:
    out_unsupported_type_line(method);
    close_out_stream(output_);
    if (resync_count_ > 0) {
      return resync();
    }
    skip_data(h);
    return Step::next_entry;
  }

  if (out != nullptr && !close_out_stream(output_) && result == decode_ok) {
    result = decode_write_error;
  }
  switch (result) {
  case decode_read_error:
    if (!quiet_) {
      error_reading_archive_stderr();
    }
    run_result_ = 3;
    return Step::end_run;
  case decode_write_error:
    if (!quiet_) {
      out_error_writing_file();
    }
    break;
  case decode_crc_mismatch:
    if (!quiet_) {
      out_failed_crc();
    }
    break;
  case decode_ok:
    if (extract_mode_) {
      if (o_.stamp && stamp_file(h, output_path_) < 0 && !quiet_) {
        out_error_stamping_file(output_path_);
      }
      if (log_open_) {
        write_log_line(h);
      }
    }
    break;
  }
  if (!quiet_) {
    out_newline();
  }
  return Step::next_entry;
}

// Decides where the file goes: true when output_path_ may be written, false
// when the entry is to be passed over.
bool Walk::settle_output_file() {
  replacing_ = false;
  for (;;) {
    if (output_path_.size() > max_host_path) {
      if (!quiet_) {
        out_path_too_long_line();
      }
      return false;
    }
    switch (path_kind(output_path_)) {
    case path_none:
      // Never write through a link that points at nothing: the file would
      // appear wherever the link leads.
      if (is_dangling_link(output_path_)) {
        if (!quiet_) {
          out_unable_to_create_line();
        }
        return false;
      }
      return true;
    case path_directory:
      if (!quiet_) {
        out_exists_as_directory_line();
      }
      return false;
    case path_file:
      break;
    }
    replacing_ = true;
    const FileIdentity existing = file_identity(output_path_);
    if (existing == archive_id_ || existing == log_id_) {
      if (!quiet_) {
        out_is_archive_or_log_line();
      }
      return false;
    }
    if (run_options().force) {
      return true;
    }
    switch (ask_overwrite(output_path_)) {
    case 'y':
      return true;
    case 'a':
      set_force();
      return true;
    case 'r': {
      const char* name = ask_new_name();
      if (name == nullptr) {
        return false;
      }
      output_path_ = join_entry_path(safe_relative_path(name));
      continue;
    }
    default:
      return false;
    }
  }
}

Step Walk::header_failure() {
  switch (stream_status(archive_)) {
  case stream_eof:
    return Step::end_run;
  case stream_error:
    if (!quiet_) {
      out_reading_archive_failed_line();
    }
    run_result_ = 3;
    return Step::end_run;
  case stream_ready:
    break;
  }
  if (!quiet_) {
    out_bad_header();
  }
  if (o_.retry && !list_mode_) {
    out_retrying_line();
    return resync();
  }
  if (!quiet_) {
    out_newline();
  }
  run_result_ = 2;
  return Step::end_run;
}

// Scans for a marker followed by a known method byte and resumes reading
// headers there; the marker counts as read. A marker that is the last byte
// of the archive is followed by nothing: the 0xFF that the failed read
// gives is not a method byte (and is never pushed back), so the scan ends.
Step Walk::resync() {
  ++resync_count_;
  while (stream_status(archive_) == stream_ready) {
    if (read_byte(archive_) != arc_marker) {
      continue;
    }
    const uint8_t method = read_byte(archive_);
    if (archive_.eof || archive_.error) {
      break;
    }
    if (is_known_method(method & 0x7F)) {
      unread_byte(archive_, method);
      return Step::read_header;
    }
  }
  run_result_ = 2;
  return Step::end_run;
}

void Walk::write_log_line(const EntryHeader& h) {
  const std::string name = basic_string_body(riscos_path(output_path_));
  char numbers[64];
  const int n = std::snprintf(numbers, sizeof numbers, "\", &%lx, &%lx,, &%x\n",
                              static_cast<unsigned long>(h.load),
                              static_cast<unsigned long>(h.exec),
                              static_cast<unsigned>(h.attr & 0xFFFF));
  static const char head[] = "SYS \"OS_File\", 1, \"";
  write_out(log_, reinterpret_cast<const uint8_t*>(head), sizeof head - 1);
  write_out(log_, reinterpret_cast<const uint8_t*>(name.data()), name.size());
  write_out(log_, reinterpret_cast<const uint8_t*>(numbers),
            static_cast<size_t>(n));
}

}  // namespace

int process_archive() {
  Walk walk;
  return walk.run();
}
