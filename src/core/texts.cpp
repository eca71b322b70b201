/*
 * Turns the program's result and trouble codes into fixed English phrases, so that the wording is
 * kept in one place. Functions returning const char* give string literals, which stay valid for
 * the whole run and must not be freed, or in two cases null. walk_notice_text returns a
 * std::string because one of its messages is put together from two parts. Values outside an enum
 * reach a fallback after the switch or range check.
 */
#include "core/texts.h"

// Picks a row by the enum's value and a column by the count: unsupported with 1 gives "unsupported
// method", with 2 or 0 "unsupported methods". A new Failure needs its row at the same position and
// a larger failure_kinds; a row left out at the end would hold null pointers.
const char* failure_text(Failure f, int64_t count) {
  // One and more of each kind, in the order of Failure.
  static const char* const kinds[failure_kinds][2] = {
      {"failed CRC check", "failed CRC check"},
      {"unsupported method", "unsupported methods"},
      {"could not be created or written", "could not be created or written"},
      {"path too long", "paths too long"},
      {"directory in the way", "directories in the way"},
      {"is the archive or its log", "are the archive or its log"},
      {"read error", "read errors"},
      {"cut short", "cut short"},
      {"not replaced", "not replaced"},
      {"failed length check", "failed length check"},
      {"encrypted", "encrypted"},
      {"damaged", "damaged"},
  };
  const int k = static_cast<int>(f);
  // Checked before indexing, since an enum class can hold a value that none of its names has.
  if (k < 0 || k >= failure_kinds) {
    return "failed";
  }
  return kinds[k][count == 1 ? 0 : 1];
}

// Null for declined, which has no text, so the caller must test the result before printing it.
const char* skip_text(SkipReason why) {
  switch (why) {
  case SkipReason::declined:
    return nullptr;
  case SkipReason::path_too_long:
    return "path too long for this system";
  case SkipReason::exists_as_directory:
    return "exists as a directory";
  case SkipReason::is_archive_or_log:
    return "is the archive or its log";
  case SkipReason::unable_to_create:
    return "unable to create";
  case SkipReason::exists_kept:
    return "exists";
  case SkipReason::not_replaced:
    return "exists, no one to answer";
  case SkipReason::encrypted:
    return "encrypted";
  case SkipReason::damaged:
    return "damaged";
  }
  // Reached only by a value outside the enum. The switch has no default label, so a compiler can
  // warn when a new reason has no case.
  return "passed over";
}

const char* directory_trouble_text(DirectoryTrouble what) {
  switch (what) {
  case DirectoryTrouble::path_too_long:
    return "path too long for this system";
  case DirectoryTrouble::make_failed:
    return "cannot be made";
  case DirectoryTrouble::exists_as_file:
    return "exists as a file";
  case DirectoryTrouble::stamp_failed:
    return "cannot be stamped";
  case DirectoryTrouble::not_a_directory:
    return "is a link or special file, not a directory";
  }
  return "cannot be made";
}

const char* not_enough_memory_text() { return "not enough memory"; }

const char* cannot_open_archive_text() { return "cannot open archive"; }

const char* cannot_get_size_text() { return "cannot get size of archive file"; }

// Begins with the verb, like "is empty" below, so the caller has to put a subject before it.
const char* archive_is_directory_text() {
  return "is a directory, not an archive";
}

const char* archive_is_empty_text() { return "is empty"; }

const char* archive_unterminated_text() {
  return "archive ends without its end marker";
}

const char* cannot_extract_into_text() { return "cannot extract into"; }

// Each text is a clause whose "it" is the target, so the message has to name the target first.
const char* target_trouble_text(TargetTrouble why) {
  switch (why) {
  case TargetTrouble::is_file:
    return "it is a file";
  case TargetTrouble::cannot_make:
    return "it cannot be made";
  case TargetTrouble::cannot_write:
    return "it cannot be written";
  }
  return "it cannot be made";
}

const char* log_unavailable_text() { return "unable to open logfile"; }
const char* log_write_failed_text() { return "error writing logfile"; }
const char* no_entry_matches_text() { return "no entry matches"; }

const char* bad_header_text(bool retrying) {
  return retrying ? "bad archive header, retrying" : "bad archive header";
}

const char* archive_read_error_text() { return "error reading archive"; }

// Looks at the status alone. Null when the catalogue loaded (ok), and also for a value outside the
// enum, so test it before use.
const char* catalogue_refusal_text(const CatalogueResult& why) {
  switch (why.status) {
  case CatalogueLoad::newer_version:
    return "archive created by a newer version of ArcFS";
  case CatalogueLoad::format_unknown:
    return "archive format not understood";
  case CatalogueLoad::out_of_memory:
    return "out of memory";
  case CatalogueLoad::ok:
    break;
  }
  return nullptr;
}

const char* cannot_seek_text() {
  return "cannot seek compressed data in this file";
}

// Never null: `none` and unknown values both give the general word "damaged".
const char* damage_text(EntryDamage why) {
  switch (why) {
  case EntryDamage::no_local_header:
    return "no local header where the central directory says";
  case EntryDamage::local_header_differs:
    return "local header differs from the central directory";
  case EntryDamage::data_outside:
    return "data reach into the central directory";
  case EntryDamage::overlapping:
    return "data overlap another entry's";
  case EntryDamage::none:
    break;
  }
  return "damaged";
}

namespace {

// Each phrase carries its article, to fit after the colon in walk_notice_text: gzip gives "not a
// RISC OS archive: a gzip file". Kinds without a phrase of their own share the default.
const char* file_kind_text(FileKind kind) {
  switch (kind) {
  case FileKind::gzip:
    return "a gzip file";
  case FileKind::bzip2:
    return "a bzip2 file";
  case FileKind::xz:
    return "an xz file";
  case FileKind::seven_zip:
    return "a 7z archive";
  case FileKind::rar:
    return "a RAR archive";
  case FileKind::tar:
    return "a tar archive";
  case FileKind::png:
    return "a PNG image";
  case FileKind::jpeg:
    return "a JPEG image";
  default:
    return "a file of another kind";
  }
}

}  // namespace

// `kind` matters only for other_kind and is ignored otherwise. `none` gives an empty string, not
// null.
std::string walk_notice_text(WalkNotice what, FileKind kind) {
  switch (what) {
  case WalkNotice::other_kind:
    return std::string("not a RISC OS archive: ") + file_kind_text(kind);
  case WalkNotice::zip_no_end_record:
    return "Zip end record missing: the archive is cut short, entries read from their local headers";
  case WalkNotice::zip_directory_refused:
    return "Zip central directory does not fit in the file";
  case WalkNotice::zip_bad_record:
    return "bad Zip central directory record";
  case WalkNotice::cut_short:
    return "archive cut short: entries missing";
  case WalkNotice::none:
    break;
  }
  return "";
}

// archive_kind_text calls this unless the walker has an ArcFS reader set, when it answers "arcfs"
// itself. An unknown value is named "arc".
const char* archive_kind_name(ArchiveKind kind) {
  switch (kind) {
  case ArchiveKind::arc:
    return "arc";
  case ArchiveKind::arcfs:
    return "arcfs";
  case ArchiveKind::zip:
    return "zip";
  case ArchiveKind::squash:
    return "squash";
  case ArchiveKind::packdir:
    return "packdir";
  }
  return "arc";
}
