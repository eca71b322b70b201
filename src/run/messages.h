// Every text the program shows lives in messages.cpp; callers say which.
//
// print_error / print_warning write one line to standard error:
// program name, " error: " or " warning: ", the message, a newline.
// The out_* functions write to standard output, without a line end unless
// the name says so. None of them looks at the quiet option: callers do.
#pragma once
#include <cstdint>
#include <string>

[[gnu::format(printf, 1, 2)]] void print_error(const char* format, ...);
[[gnu::format(printf, 1, 2)]] void print_warning(const char* format, ...);

// The part of `path` after its last '/' or '\'; null gives null.
const char* base_name(const char* path);

// Usage text on standard error; the caller exits with status 1.
void show_usage();
void print_version_banner();
void print_out_of_memory_at_startup(const char* argv0);

void error_unknown_option(char letter);
void error_archiving_not_supported();
void error_cannot_open_archive(const std::string& name);
void error_cannot_get_size();
void warn_cannot_open_log(const std::string& name);
void error_reading_archive_stderr();

void out_listing_header();
void out_reading_archive_failed_line();
void out_bad_header();
void out_newline();
void out_space();
void out_retrying_line();
void out_error_stamping_dir_line(const std::string& path);
void out_error_making_dir_line(const std::string& path);
void out_exists_as_file_line(const std::string& path);
void out_entry_path(const std::string& path);
void out_exists_as_directory_line();
void out_path_too_long_line();
void out_is_archive_or_log_line();
void out_unable_to_create_line();
void out_unsupported_type_line(int method);
void out_error_writing_file();
void out_failed_crc();
void out_error_stamping_file(const std::string& path);
void out_totals_line(int64_t total_bytes, int64_t total_files);

// Decoder status texts, printed on success.
enum class StatusText { stored, packed, compressed, squashed, crunched };
void out_status_text(StatusText which, bool test_mode);

// ArcFS catalogue messages (never silenced).
void out_arcfs_newer_version(uint32_t version);
void out_arcfs_format_unknown(uint32_t format);
void out_arcfs_out_of_memory();
void out_arcfs_cannot_seek();

// Console dialogue.
void out_overwrite_question(const std::string& path);
void out_new_name_prompt();
void out_new_name_warning_line();
