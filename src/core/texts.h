// The texts the library itself gives: why an entry failed, and what went
// wrong with the archive as a whole. The command line prints some of them
// in its own sentences (the failure summary, the JSON problems); the C
// interface returns them. Each is a static string.
#pragma once
#include <cstdint>
#include <string>

#include "core/reporter.h"
#include "formats/arcfs_reader.h"

// "failed CRC check", ..., in the singular or, for more than one, the
// plural ("unsupported methods").
const char* failure_text(Failure f, int64_t count = 1);

// Why an entry was passed over; null for one the user declined.
const char* skip_text(SkipReason why);
// What befell a directory.
const char* directory_trouble_text(DirectoryTrouble what);

const char* not_enough_memory_text();

// The archive's own troubles.
const char* cannot_open_archive_text();
const char* cannot_get_size_text();
const char* archive_is_directory_text();
const char* archive_is_empty_text();
// The archive ends where an entry or its end marker was due.
const char* archive_unterminated_text();
// Why a target directory cannot take the extraction.
enum class TargetTrouble : int { is_file, cannot_make, cannot_write };
const char* cannot_extract_into_text();
const char* target_trouble_text(TargetTrouble why);
// The settypes log's troubles (the log's name follows).
const char* log_unavailable_text();
const char* log_write_failed_text();
// A selection name that selected nothing (the name follows).
const char* no_entry_matches_text();
const char* bad_header_text(bool retrying);
const char* archive_read_error_text();
// Why a catalogue was refused; null when it was not.
const char* catalogue_refusal_text(const CatalogueResult& why);
const char* cannot_seek_text();

// Why a reader cannot trust an entry's data ("local header differs from
// the central directory").
const char* damage_text(EntryDamage why);
// Why the walk of a Zip, Squash or PackDir ended early; for a file of
// another kind, the kind ("not a RISC OS archive: a gzip file").
std::string walk_notice_text(WalkNotice what, FileKind kind);
// An archive kind's name: "arc", "arcfs", "zip", "squash", "packdir".
const char* archive_kind_name(ArchiveKind kind);
