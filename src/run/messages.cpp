/*
 * Holds the wording of the console output and puts each message on its stream. Archive paths and
 * file names pass through shown() before they are printed, and errors and warnings meet in
 * print_line_to_stderr. Many out_* functions print only part of a line, so an entry's line is
 * built by several calls in order: the path, then the result, then whatever ends the line. Phrases
 * the JSON document also needs come from shared text functions, so both outputs use the same
 * words. Standard output is flushed before most text on another stream, which keeps the two in
 * order on one terminal.
 */
#include "run/messages.h"

#include <cstdarg>
#include <cstdio>
#include <cstring>

#include "core/texts.h"
#include "formats/riscos_alphabet.h"
#include "host/names.h"

#ifndef ARXTRA_VERSION
// Used when the build defines no version. A definition must be a string literal or another const
// char*, as it is printed with %s.
#define ARXTRA_VERSION "unknown"
#endif

namespace {

// Every name or path a message prints, in the one form names are shown in
// (formats/riscos_alphabet.h: UTF-8, no control characters).
std::string shown(std::string_view name) { return display_form(name); }

// The 0 in the attribute says the arguments come as a va_list: the compiler checks the format
// string itself but cannot match it against argument types here.
[[gnu::format(printf, 3, 0)]] void print_line_to_stderr(
    const std::string& program, const char* kind, const char* format,
    va_list args) {
  // Standard output may still hold part of a listing; without the flush the message could appear
  // ahead of lines printed before it.
  std::fflush(stdout);
  std::fprintf(stderr, "%s %s: ", program.c_str(), kind);
  std::vfprintf(stderr, format, args);
  std::fputc('\n', stderr);
}

}  // namespace

// The va_list is used up by the one vfprintf it reaches, so it cannot be passed on a second time
// without va_copy.
void print_error(const std::string& program, const char* format, ...) {
  va_list args;
  va_start(args, format);
  print_line_to_stderr(program, "error", format, args);
  va_end(args);
}

void print_warning(const std::string& program, const char* format, ...) {
  va_list args;
  va_start(args, format);
  print_line_to_stderr(program, "warning", format, args);
  va_end(args);
}

namespace {
// The part common to show_usage and show_help. It is a printf format, so a percent sign added to
// the text has to be doubled.
void print_usage(std::FILE* to, const std::string& program) {
  std::fprintf(to,
               "usage: %s [options] archive [file ... file]\n"
               "       where options are:\n"
               "       -u or -x unarchive           -t test archive integrity\n"
               "       -l list archive contents     -q quiet\n"
               "       -f force file overwrite      -s no filestamp\n"
               "       -v verbose                   -V display version number\n"
               "       -R retry if archive corrupt  -L<name> set logfile name\n"
               "       -T append filetype to name   -C create lowercase filenames\n",
               program.c_str());
}
}  // namespace

void show_usage(const std::string& program) {
  std::fflush(stdout);
  print_usage(stderr, program);
}

void show_help(const std::string& program) {
  print_usage(stdout, program);
  // Continues the option table print_usage began, in the same columns. It goes through fputs, so a
  // percent sign here is plain text.
  std::fputs(
      "       -d<dir> extract into <dir>   -p extract to standard output\n"
      "       --help             show this text\n"
      "       --version          display version number\n"
      "       --directory=<dir>  as -d<dir> (also --directory <dir>)\n"
      "       --stdout           as -p\n"
      "       --json             with -l or -t: the listing as JSON\n"
      "       --hostfs           names and types as HostFS keeps them (,xxx)\n"
      "       --list, --test, --extract, --verbose, --quiet, --force\n"
      "                          as -l, -t, -x, -v, -q, -f\n"
      "       --skip-existing    never replace an existing file; say so\n"
      "       --to-zip <zip>     write the selected entries into <zip>, with\n"
      "                          their RISC OS types (with --hostfs: HostFS names)\n"
      "       --to-zip <zip> --from-hostfs <dir>\n"
      "                          pack a HostFS directory (!Run,feb) into <zip>\n"
      "       --                 the next argument is the archive\n"
      "       archives: ARC, ArcFS, Zip (with RISC OS types), Squash, PackDir\n"
      "       exit status: 0 all done, 5 some entries failed or a name\n"
      "       matched nothing, 1-4 the run failed, 99 no action option\n",
      stdout);
}

void print_version_banner(const std::string& program, bool to_stderr) {
  std::fprintf(to_stderr ? stderr : stdout,
               "%s version %s, maintained by the arxtra developers\n",
               program.c_str(), ARXTRA_VERSION);
}

// run_program calls this when the decoder's tables cannot be had, before the command line is read,
// so it depends on no option.
void print_out_of_memory_at_startup(const std::string& program) {
  std::fprintf(stderr, "%s: %s\n", program.c_str(), not_enough_memory_text());
}

namespace {
// ": <the system's reason>", or nothing when none is known.
std::string reason(int system_error) {
  // strerror may reuse its buffer on a later call, so the text is copied into a string at once.
  // With 0 a message simply ends, as in "error reading archive"; with an errno value a colon and
  // the system's text follow.
  return system_error != 0 ? std::string(": ") + std::strerror(system_error)
                           : std::string();
}

// Follows print_error, which has already flushed standard output, so it needs no flush of its own.
void hint_help(const std::string& program) {
  std::fprintf(stderr, "Try '%s --help'.\n", program.c_str());
}
}  // namespace

void error_unknown_option(const std::string& program, char letter) {
  print_error(program, "unknown option '%c'", letter);
  hint_help(program);
}
void error_hostfs_with_type_suffix(const std::string& program) {
  print_error(program, "--hostfs and -T cannot be used together");
}
void error_unknown_long_option(const std::string& program, const char* option) {
  print_error(program, "unknown option '%s'", shown(option).c_str());
  hint_help(program);
}
void error_option_takes_no_value(const std::string& program,
                                 const char* option) {
  print_error(program, "option '%s' takes no value", shown(option).c_str());
}
void error_option_needs_value(const std::string& program, const char* option,
                              const char* what) {
  print_error(program, "option '%s' needs %s", option, what);
}
void error_options_conflict(const std::string& program, const char* one,
                            const char* other) {
  print_error(program, "options %s and %s cannot be used together", one, other);
}
void error_from_hostfs_needs_to_zip(const std::string& program) {
  print_error(program, "--from-hostfs needs --to-zip");
}
void error_from_hostfs_takes_no_archive(const std::string& program) {
  print_error(program, "--from-hostfs packs a directory: no archive name after it");
}
void error_zip_refused(const std::string& program, const std::string& zip,
                       const char* why) {
  print_error(program, "cannot write the Zip '%s': %s", shown(zip).c_str(), why);
}
void error_cannot_read_directory(const std::string& program,
                                 const std::string& dir) {
  print_error(program, "cannot read the directory '%s'", shown(dir).c_str());
}
void error_zip_write_failed(const std::string& program, const std::string& zip) {
  print_error(program, "writing the Zip '%s' failed: it is not made",
              shown(zip).c_str());
}
// Leaves the line open, like the other result texts, so that out_written_as can still add to it.
void out_zipped() { std::fputs("zipped", stdout); }
// out_entry_path leaves the line open, and each case finishes it. The texts begin with a space
// because a path of 30 characters or more fills its field and leaves no gap.
void out_pack_line(const std::string& path, PackEvent what) {
  out_entry_path(path);
  switch (what) {
  case PackEvent::directory:
  case PackEvent::file:
    std::fputs(" zipped\n", stdout);
    return;
  // The wording has two groups: links, special files and the output itself are "passed over",
  // while what could not be read or named is "left out", the words print_pack_summary uses for its
  // count.
  case PackEvent::link:
    std::fputs(" is a symbolic link... passed over\n", stdout);
    return;
  case PackEvent::special:
    std::fputs(" is a FIFO, socket or device... passed over\n", stdout);
    return;
  case PackEvent::output:
    std::fputs(" is the Zip being written... passed over\n", stdout);
    return;
  case PackEvent::unreadable:
    std::fputs(" cannot be read... left out\n", stdout);
    return;
  case PackEvent::too_long:
    std::fputs(" path too long for this system... left out\n", stdout);
    return;
  }
}
void print_pack_summary(const std::string& program, int64_t left_out) {
  std::fflush(stdout);
  // The count chooses noun and verb together: "1 file was", but "0 files were" and "2 files were".
  std::fprintf(stderr, "%s: %lld %s left out of the Zip\n", program.c_str(),
               static_cast<long long>(left_out), left_out == 1 ? "file was" : "files were");
}
void error_json_needs_listing(const std::string& program) {
  print_error(program, "--json needs -l or -t");
}
void error_empty_archive_name(const std::string& program) {
  print_error(program, "the archive name is empty");
}
void error_archiving_not_supported(const std::string& program) {
  print_error(program, "archiving not supported in this version");
}
void hint_no_action(const std::string& program) {
  std::fprintf(stderr,
               "%s: give -x to extract, -t to test or -l to list; --help shows "
               "every option\n",
               program.c_str());
}
void error_cannot_divert_output(const std::string& program) {
  print_error(program, "cannot write to standard output");
}
void error_cannot_use_directory(const std::string& program,
                                const std::string& dir, const char* why) {
  print_error(program, "%s \"%s\": %s", cannot_extract_into_text(),
              shown(dir).c_str(), why);
}
// Printed without the "error" or "warning" word, so it does not go through print_line_to_stderr
// and has to flush standard output itself.
void warn_no_entry_matches(const std::string& program, const std::string& name,
                           bool looks_like_option) {
  std::fflush(stdout);
  std::fprintf(stderr, "%s: %s \"%s\"%s\n", program.c_str(),
               no_entry_matches_text(), shown(name).c_str(),
               looks_like_option ? " (options go before the archive name)" : "");
}
// Calls strerror directly rather than reason(), so a cause is always printed. The caller must pass
// a real errno value, since 0 would print the system's text for "no error".
void error_cannot_open_archive(const std::string& program,
                               const std::string& name, int system_error) {
  print_error(program, "%s \"%s\": %s", cannot_open_archive_text(),
              shown(name).c_str(), std::strerror(system_error));
}
void error_archive_is_directory(const std::string& program,
                                const std::string& name) {
  print_error(program, "\"%s\" %s", shown(name).c_str(),
              archive_is_directory_text());
}
void error_archive_is_empty(const std::string& program,
                            const std::string& name) {
  print_error(program, "archive \"%s\" %s", shown(name).c_str(),
              archive_is_empty_text());
}
void warn_cannot_open_log(const std::string& program, const std::string& name,
                          int system_error) {
  print_warning(program, "%s \"%s\"%s", log_unavailable_text(),
                shown(name).c_str(), reason(system_error).c_str());
}
void warn_log_write_failed(const std::string& program, const std::string& name,
                           int system_error) {
  print_warning(program, "%s \"%s\"%s", log_write_failed_text(),
                shown(name).c_str(), reason(system_error).c_str());
}
void error_writing_stdout(const std::string& program) {
  print_error(program, "error writing standard output");
}

// For 10 entries with 2 failures of one kind and 1 of another, the line reads "3 of 10 entries
// failed (2 ..., 1 ...)".
void print_failure_summary(const std::string& program,
                           const RunTotals& totals) {
  const int64_t failed = totals.failures();
  std::fflush(stdout);
  // The noun follows the total, not the failures: "1 of 10 entries", but "1 of 1 entry".
  std::fprintf(stderr, "%s: %lld of %lld %s failed", program.c_str(),
               static_cast<long long>(failed),
               static_cast<long long>(totals.files),
               totals.files == 1 ? "entry" : "entries");
  // The opening bracket is the first separator, so it is printed only when some kind has a count;
  // later kinds get a comma.
  const char* separator = " (";
  // The index doubles as the Failure value, so the enumerators must run from 0 to failure_kinds -
  // 1 in the order of the failed array.
  for (int k = 0; k < failure_kinds; ++k) {
    const int64_t n = totals.failed[k];
    if (n == 0) {
      continue;
    }
    std::fprintf(stderr, "%s%lld %s", separator, static_cast<long long>(n),
                 failure_text(static_cast<Failure>(k), n));
    separator = ", ";
  }
  // The closing bracket depends on the sum while the opening one depends on the single counts.
  // They pair up as long as failures() is above 0 exactly when some failed[k] is not 0.
  std::fputs(failed > 0 ? ")\n" : "\n", stderr);
}

void print_damage_summary(const std::string& program,
                          const RunTotals& totals) {
  // Written with fprintf rather than print_warning, so the flush is done here.
  std::fflush(stdout);
  std::fprintf(stderr, "%s: %lld damaged %s skipped (%llu %s)\n",
               program.c_str(),
               static_cast<long long>(totals.damaged_stretches),
               totals.damaged_stretches == 1 ? "stretch" : "stretches",
               static_cast<unsigned long long>(totals.bytes_skipped),
               totals.bytes_skipped == 1 ? "byte" : "bytes");
}

// With 0 open directories the shared phrase stands alone; 1 adds ", 1 directory still open" and 3
// adds ", 3 directories still open". JsonReporter stores the same string among its problems.
std::string unterminated_text(int64_t open_directories) {
  std::string text = archive_unterminated_text();
  if (open_directories > 0) {
    text += ", " + std::to_string(open_directories) +
            (open_directories == 1 ? " directory" : " directories") +
            " still open";
  }
  return text;
}

void warn_archive_unterminated(const std::string& program,
                               int64_t open_directories) {
  // The text is passed as an argument, not as the format, so a percent sign in it could never be
  // read as a conversion.
  print_warning(program, "%s", unterminated_text(open_directories).c_str());
}

void error_reading_archive_stderr(const std::string& program,
                                  int system_error) {
  print_error(program, "error reading archive%s", reason(system_error).c_str());
}

// The first column stands over the field out_entry_path pads to 30 characters, so a change to one
// width needs the other changed too.
void out_listing_header() {
  std::fputs(
      "filename                          size load/date exec/time type status\n"
      "--------                          ---- --------- --------- ---- ------\n",
      stdout);
}
// The standard output counterpart of error_reading_archive_stderr: the same words, but no program
// name in front.
void out_reading_archive_failed_line(int system_error) {
  std::printf("error reading archive%s\n", reason(system_error).c_str());
}
// Left without a line end so that either out_retrying_line or out_newline can finish the line.
void out_bad_header() { std::fputs("bad archive header", stdout); }
void out_newline() { std::fputc('\n', stdout); }
void out_space() { std::fputc(' ', stdout); }
void out_retrying_line() { std::fputs("... retrying\n", stdout); }
void out_error_stamping_dir_line(const std::string& path) {
  std::printf("error stamping %s\n", shown(path).c_str());
}
void out_error_making_dir_line(const std::string& path) {
  std::printf("error making %s... aborting\n", shown(path).c_str());
}
void out_exists_as_file_line(const std::string& path) {
  std::printf("%s exists as a file... aborting\n", shown(path).c_str());
}
void out_entry_path(const std::string& path) {
  // A path the host cannot hold is shown cut (never inside a character),
  // so that deep nesting cannot make the output grow with the square of
  // the archive.
  if (path.size() > max_host_path) {
    // The cut is made on the raw path, before shown() does any work on it, so the cost is bounded
    // as well as the output. If a two-byte character takes up bytes 4,095 and 4,096, the cut falls
    // back to 4,094 bytes. No padding is needed, as such a path is far wider than the field.
    const std::string cut =
        shown(std::string_view(path).substr(0, utf8_cut_length(path, max_host_path)));
    std::printf("%s...", cut.c_str());
    return;
  }
  // printf pads by bytes: widen the field by the bytes that continue a
  // character.
  const std::string name = shown(path);
  // A name of 5 bytes and 4 characters, such as "café", gets a width of 31: printf adds 26 spaces
  // and the reader sees 30 columns. The difference cannot go below zero, because a character takes
  // at least one byte. The width is a minimum, so longer names are printed whole.
  const size_t width = 30 + name.size() - utf8_length(name);
  // The * width must be an int; the length check above keeps the value far inside its range.
  std::printf("%-*s", static_cast<int>(width), name.c_str());
}
void out_exists_as_directory_line() {
  std::fputs("exists as a directory... skipping\n", stdout);
}
void out_path_too_long_line() {
  std::fputs("path too long for this system... skipping\n", stdout);
}
void out_not_a_directory_line() {
  std::fputs("is a link or special file, not a directory... skipping\n",
             stdout);
}
void out_is_archive_or_log_line() {
  std::fputs("is the archive or its log... skipping\n", stdout);
}
void out_unable_to_create_line(int system_error) {
  std::printf("unable to create%s\n", reason(system_error).c_str());
}
// This and the next two lines all mean that the existing file stays. The wording tells the user
// whether it was skipped, declined, or kept because no one could answer.
void out_exists_kept_line() { std::fputs("exists... skipping\n", stdout); }
void out_declined_line() { std::fputs("exists... not replaced\n", stdout); }
void out_not_replaced_line() {
  std::fputs("exists, no one to answer... not replaced\n", stdout);
}
void out_unsupported_type_line(int method) {
  std::printf("unsupported archive type %d\n", method);
}
// No line end, unlike out_unable_to_create_line: the caller finishes the entry's line.
void out_error_writing_file(int system_error) {
  std::printf("error writing file%s", reason(system_error).c_str());
}
void out_failed_crc() { std::fputs("failed CRC check", stdout); }
void out_cut_short_line(uint64_t missing) {
  std::printf("cut short: %llu %s missing\n",
              static_cast<unsigned long long>(missing),
              missing == 1 ? "byte" : "bytes");
}
// Like out_failed_crc, only the result words; the line is still open afterwards.
void out_failed_length() { std::fputs("failed length check", stdout); }
void out_encrypted_line() { std::fputs("encrypted... skipping\n", stdout); }
void out_damaged_line(EntryDamage why) {
  std::printf("%s... skipping\n", damage_text(why));
}
void out_walk_notice_line(WalkNotice what, FileKind kind) {
  std::printf("%s\n", walk_notice_text(what, kind).c_str());
}
// Opens with a space because it continues the line after the entry's result.
void out_written_as(const std::string& path) {
  std::printf(" as %s (its name was taken earlier in this run)",
              shown(path).c_str());
}
// The line end comes first because the entry's own line is still open. This line is left open in
// its turn, so the same line end that would have closed the entry closes this one.
void out_error_stamping_file(const std::string& path) {
  std::printf("\nerror stamping %s", shown(path).c_str());
}
void out_totals_line(int64_t total_bytes, int64_t total_files) {
  std::printf("total of %lld bytes in %lld files\n",
              static_cast<long long>(total_bytes),
              static_cast<long long>(total_files));
}

// fputs prints the text as it stands; it comes from a table, so it must not be used as a printf
// format.
void out_status_text(const char* text) { std::fputs(text, stdout); }

// The version is held as hundredths: 105 prints as 1.05 and 260 as 2.60. Without the two-digit
// padding, 105 would read as 1.5.
void out_arcfs_newer_version(uint32_t version) {
  std::printf("Archive created by a newer version of ArcFS (%d.%02d)\n",
              static_cast<int>(version / 100), static_cast<int>(version % 100));
}
// Shown as a signed number, so a format word of 0xFFFFFFFF prints as -1.
void out_arcfs_format_unknown(uint32_t format) {
  std::printf("Archive format %d not understood\n", static_cast<int32_t>(format));
}
void out_arcfs_out_of_memory() { std::fputs("Out of memory\n", stdout); }
void out_arcfs_cannot_seek() {
  std::fputs("Cannot seek compressed data in this file\n", stdout);
}

// The leading line end moves the question off the unfinished entry line, and the first flush makes
// sure that line is already visible.
void out_overwrite_question(std::FILE* to, const std::string& path) {
  std::fflush(stdout);
  std::fprintf(to, "\n\"%s\" exists, overwrite ? (Yes/No/All/Rename): ",
               shown(path).c_str());
  // The question ends without a line end, so a line-buffered stream would hold it back while the
  // program waits for the answer.
  std::fflush(to);
}
void out_new_name_prompt(std::FILE* to) {
  std::fflush(stdout);
  std::fputs("enter new filename: ", to);
  std::fflush(to);
}
// The stream itself is not flushed here; the next flush of it, such as the one in
// out_new_name_prompt, sends the line out.
void out_new_name_warning_line(std::FILE* to) {
  std::fflush(stdout);
  std::fputs("*** new file must extract into this directory ***\n", to);
}
// When an answer is typed, the terminal's echo of Enter ends the line. With no answer nothing
// does, and later output would run on after the question.
void out_question_end(std::FILE* to) {
  std::fputc('\n', to);
  std::fflush(to);
}
