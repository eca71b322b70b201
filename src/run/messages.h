// Every text the program shows lives in messages.cpp; callers say which,
// and when (none of these looks at -q: the callers do).
//
// print_error / print_warning write one line to standard error: the
// program's name, " error: " or " warning: ", the message, a newline. The
// out_* functions write to standard output, without a line end unless the
// name says so.
#pragma once
#include <cstdint>
#include <cstdio>
#include <string>

#include "core/hostfs_pack.h"
#include "core/reporter.h"

[[gnu::format(printf, 2, 3)]] void print_error(const std::string& program,
                                               const char* format, ...);
[[gnu::format(printf, 2, 3)]] void print_warning(const std::string& program,
                                                 const char* format, ...);

// Usage text on standard error; the caller exits with status 1.
void show_usage(const std::string& program);
// The usage text and a line per long option, on standard output (--help).
void show_help(const std::string& program);
// On standard output, or `to_stderr`.
void print_version_banner(const std::string& program, bool to_stderr = false);
void print_out_of_memory_at_startup(const std::string& program);

void error_unknown_option(const std::string& program, char letter);
void error_hostfs_with_type_suffix(const std::string& program);
void error_unknown_long_option(const std::string& program, const char* option);
void error_option_takes_no_value(const std::string& program,
                                 const char* option);
// `what` is the name it needs: "a directory name", "a file name".
void error_option_needs_value(const std::string& program, const char* option,
                              const char* what);
void error_options_conflict(const std::string& program, const char* one,
                            const char* other);
void error_json_needs_listing(const std::string& program);
void error_from_hostfs_needs_to_zip(const std::string& program);
void error_from_hostfs_takes_no_archive(const std::string& program);
// The Zip cannot be written where it was named: `why` says what stands
// there, or that it cannot be made.
void error_zip_refused(const std::string& program, const std::string& zip,
                       const char* why);
void error_cannot_read_directory(const std::string& program,
                                 const std::string& dir);
void error_zip_write_failed(const std::string& program, const std::string& zip);
// "zipped": an entry's line on success under --to-zip.
void out_zipped();
// One line of --from-hostfs: the path and what became of it.
void out_pack_line(const std::string& path, PackEvent what);
// "<program>: N files were left out of the Zip" on standard error.
void print_pack_summary(const std::string& program, int64_t left_out);
void error_empty_archive_name(const std::string& program);
void error_archiving_not_supported(const std::string& program);
// After error_archiving_not_supported: what to type instead.
void hint_no_action(const std::string& program);
void error_cannot_divert_output(const std::string& program);
void error_cannot_use_directory(const std::string& program,
                                const std::string& dir, const char* why);
// A selection name that selected no entry; `looks_like_option` adds the
// reminder that options go first.
void warn_no_entry_matches(const std::string& program, const std::string& name,
                           bool looks_like_option);
// `system_error` is the errno value that says why.
void error_cannot_open_archive(const std::string& program,
                               const std::string& name, int system_error);
void error_archive_is_directory(const std::string& program,
                                const std::string& name);
void error_archive_is_empty(const std::string& program,
                            const std::string& name);
void warn_cannot_open_log(const std::string& program, const std::string& name,
                          int system_error);
void warn_log_write_failed(const std::string& program, const std::string& name,
                           int system_error);
void error_writing_stdout(const std::string& program);
// "<program>: N of M entries failed (k kind, ...)" on standard error, the
// kinds in the order of Failure, those with no entry left out.
void print_failure_summary(const std::string& program,
                           const RunTotals& totals);
// "<program>: N damaged stretch(es) skipped (B bytes)" on standard error.
void print_damage_summary(const std::string& program, const RunTotals& totals);
// The messages below end with ": <the system's reason>" when one is known
// (an errno value; 0: none).
void error_reading_archive_stderr(const std::string& program,
                                  int system_error);
// The archive ends where an entry or its end entry was due.
void warn_archive_unterminated(const std::string& program,
                               int64_t open_directories);
// The same words, for the JSON document's problems.
std::string unterminated_text(int64_t open_directories);

void out_listing_header();
void out_reading_archive_failed_line(int system_error);
void out_bad_header();
void out_newline();
void out_space();
void out_retrying_line();
void out_error_stamping_dir_line(const std::string& path);
void out_error_making_dir_line(const std::string& path);
void out_exists_as_file_line(const std::string& path);
// The path that opens an entry's line, padded to 30 characters (not bytes:
// UTF-8); one longer than the host's limit (4,095 bytes) is cut there, at
// the start of a character, and followed by "...".
void out_entry_path(const std::string& path);
void out_exists_as_directory_line();
void out_path_too_long_line();
void out_not_a_directory_line();
void out_is_archive_or_log_line();
void out_unable_to_create_line(int system_error);
void out_exists_kept_line();
void out_declined_line();
void out_not_replaced_line();
void out_unsupported_type_line(int method);
void out_error_writing_file(int system_error);
void out_failed_crc();
void out_cut_short_line(uint64_t missing);
void out_failed_length();
void out_encrypted_line();
// An entry whose data its reader cannot trust (a Zip's local header).
void out_damaged_line(EntryDamage why);
// Why the walk of a Zip, Squash or PackDir ended early (a line; never
// silenced).
void out_walk_notice_line(WalkNotice what, FileKind kind);
void out_error_stamping_file(const std::string& path);
// After an entry's result: the name it went under instead of its own,
// which an earlier entry of the run had written.
void out_written_as(const std::string& path);
void out_totals_line(int64_t total_bytes, int64_t total_files);
// A method's status text (from the method table) on success.
void out_status_text(const char* text);

// ArcFS catalogue messages (never silenced).
void out_arcfs_newer_version(uint32_t version);
void out_arcfs_format_unknown(uint32_t format);
void out_arcfs_out_of_memory();
void out_arcfs_cannot_seek();

// Console dialogue, on the stream the questions go to (standard output or
// error); each flushes what standard output holds first.
void out_overwrite_question(std::FILE* to, const std::string& path);
void out_new_name_prompt(std::FILE* to);
void out_new_name_warning_line(std::FILE* to);
// Ends a question's line when no answer came.
void out_question_end(std::FILE* to);
