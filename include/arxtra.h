/* arxtra: list, test and extract RISC OS archives from C.
 *
 * The interface is C99 and every name it exports begins with arxtra_ or
 * ARXTRA_. Handles are opaque: an arxtra_archive is one open archive and
 * its walk, an arxtra_result what one test or extraction found. A handle
 * is used by one thread at a time; different handles share nothing, and
 * the library keeps no process-wide state of its own and installs no
 * signal handlers.
 *
 * Every call that can fail returns an arxtra_status: ARXTRA_OK (0) or a
 * code that says why; arxtra_status_text gives the code's text and
 * arxtra_error_message the handle's own account of its last failure. Bad
 * input (a damaged or hostile archive, a null argument, a call out of
 * order) is a code, never a crash. Strings are UTF-8 unless said otherwise
 * and stay valid as long as the text says; none is to be freed.
 *
 * A walk hands out one entry at a time (arxtra_next_entry). A file entry's
 * bytes may be read while it is the current entry, piece by piece into the
 * caller's buffer (arxtra_read), or passed to a function (arxtra_copy);
 * the CRC verdict comes with the last piece. arxtra_test and
 * arxtra_extract walk the whole archive on their own, from its start,
 * whatever the handle's walk has reached. See arxtra(3).
 */
#ifndef ARXTRA_H
#define ARXTRA_H

#include <stddef.h>
#include <stdint.h>

#ifdef __cplusplus
extern "C" {
#endif

#if defined(_WIN32)
#define ARXTRA_API
#elif defined(__GNUC__)
#define ARXTRA_API __attribute__((visibility("default")))
#else
#define ARXTRA_API
#endif

#define ARXTRA_VERSION_MAJOR 0
#define ARXTRA_VERSION_MINOR 1
#define ARXTRA_VERSION_PATCH 0

/* The library's version, "MAJOR.MINOR.PATCH". */
ARXTRA_API const char *arxtra_version(void);

/* Status codes. The first five are also the program's exit statuses. */
typedef enum arxtra_status {
  ARXTRA_OK = 0,
  ARXTRA_ERR_OPEN = 1,          /* the archive cannot be opened, or is empty */
  ARXTRA_ERR_BAD_HEADER = 2,    /* a bad header that no scan overcame */
  ARXTRA_ERR_READ = 3,          /* reading the archive failed */
  ARXTRA_ERR_DIRECTORY = 4,     /* a directory cannot be made or used */
  ARXTRA_ERR_INCOMPLETE = 5,    /* some selected entry did not come out whole */
  ARXTRA_ERR_CRC = 6,           /* an entry failed its CRC check */
  ARXTRA_ERR_UNSUPPORTED = 7,   /* an entry's method cannot be expanded */
  ARXTRA_ERR_WRITE = 8,         /* a file could not be created or written */
  ARXTRA_ERR_PATH_TOO_LONG = 9, /* a path longer than the host takes */
  ARXTRA_ERR_IN_THE_WAY = 10,   /* a directory, link or file stands in the way */
  ARXTRA_ERR_ARCHIVE_OR_LOG = 11, /* the path is the archive or its log */
  ARXTRA_ERR_REFUSED = 12,      /* the archive's catalogue is not understood */
  ARXTRA_ERR_NO_MATCH = 13,     /* a selection name selected nothing */
  ARXTRA_ERR_LOG = 14,          /* the settypes log cannot be opened or written */
  ARXTRA_ERR_NO_MEMORY = 15,
  ARXTRA_ERR_ARGUMENT = 16,     /* a null or out-of-range argument */
  ARXTRA_ERR_STATE = 17,        /* the call does not fit the walk's state */
  ARXTRA_ERR_CALLBACK = 18      /* the caller's function asked to stop */
} arxtra_status;

/* The text of a status code ("failed CRC check"); never null. */
ARXTRA_API const char *arxtra_status_text(int status);

/* The kinds of archive. */
typedef enum arxtra_kind {
  ARXTRA_KIND_UNKNOWN = 0, /* not known before the first entry */
  ARXTRA_KIND_ARC = 1,
  ARXTRA_KIND_ARCFS = 2,
  ARXTRA_KIND_ZIP = 3,
  ARXTRA_KIND_SQUASH = 4,
  ARXTRA_KIND_PACKDIR = 5
} arxtra_kind;

/* How extracted names are made. */
typedef enum arxtra_naming {
  ARXTRA_NAMING_PLAIN = 0,     /* the entry's path */
  ARXTRA_NAMING_FILE_TYPE = 1, /* ".xxx" after a typed file's name (-T) */
  ARXTRA_NAMING_HOSTFS = 2     /* as an emulator's HostFS keeps them: ",xxx" */
} arxtra_naming;

/* ---- Opening and closing ------------------------------------------ */

/* Flags of arxtra_open_file and arxtra_open_memory. */
#define ARXTRA_OPEN_LOWERCASE 0x1u /* ARC-format names: A-Z become a-z (-C) */
#define ARXTRA_OPEN_RETRY 0x2u     /* after a bad header, scan for the next (-R) */

typedef struct arxtra_archive arxtra_archive;

/* Opens the archive at `path` (a host path in UTF-8). On success *out is
 * a new handle; on failure it is null and the code says why. When the file
 * cannot be opened (ARXTRA_ERR_OPEN), errno holds the system's reason, as
 * after fopen; it is 0 when the file opened but holds nothing. */
ARXTRA_API int arxtra_open_file(const char *path, unsigned flags,
                                arxtra_archive **out);
/* Opens `size` bytes at `data` as an archive. The bytes are copied: the
 * caller's buffer need only live during the call. */
ARXTRA_API int arxtra_open_memory(const void *data, size_t size,
                                  unsigned flags, arxtra_archive **out);
/* Closes the archive; a null handle is ignored. Entries handed out by it
 * are gone with it. */
ARXTRA_API void arxtra_close(arxtra_archive *a);

/* The handle's account of its last failure, naming what failed ("" when
 * nothing has). Valid until the next call on the handle. */
ARXTRA_API const char *arxtra_error_message(const arxtra_archive *a);

/* The kind of archive, once the walk has read its first entry. */
ARXTRA_API int arxtra_archive_kind(const arxtra_archive *a);

/* ---- Walking the entries ------------------------------------------ */

typedef struct arxtra_entry arxtra_entry;

/* Entry kinds. */
#define ARXTRA_ENTRY_FILE 0
#define ARXTRA_ENTRY_DIRECTORY 1

/* The next entry: ARXTRA_OK and *entry set, or ARXTRA_OK and *entry null
 * at the end of the archive, or a code (the walk has then ended; later
 * calls give the same). A file entry not read in full is passed over.
 * The entry stays valid until the next call of arxtra_next_entry or
 * arxtra_close on the handle. A directory entry comes before the entries
 * inside it. */
ARXTRA_API int arxtra_next_entry(arxtra_archive *a, const arxtra_entry **entry);

ARXTRA_API int arxtra_entry_kind(const arxtra_entry *e);
/* The entry's path in UTF-8, parts joined by '/', each part safe as a host
 * name (as the listing shows it). */
ARXTRA_API const char *arxtra_entry_path(const arxtra_entry *e);
/* The same path in the archive's own bytes (RISC OS's Latin-1 alphabet),
 * its length in *size when `size` is not null. */
ARXTRA_API const char *arxtra_entry_archived_path(const arxtra_entry *e,
                                                  size_t *size);
/* The name extraction gives the entry under `naming`, relative to the
 * target directory (under HostFS naming in the archive's own bytes, which
 * the host takes as they are); null for an unknown naming. */
ARXTRA_API const char *arxtra_entry_host_path(const arxtra_entry *e,
                                              int naming);
/* The method number, and its name ("crunched"; null when no method has
 * that number). */
ARXTRA_API int arxtra_entry_method(const arxtra_entry *e);
ARXTRA_API const char *arxtra_entry_method_name(const arxtra_entry *e);
/* Expanded and stored sizes, and the CRC the archive gives. */
ARXTRA_API uint64_t arxtra_entry_size(const arxtra_entry *e);
ARXTRA_API uint64_t arxtra_entry_stored_size(const arxtra_entry *e);
ARXTRA_API uint32_t arxtra_entry_crc(const arxtra_entry *e);
/* Nonzero when the entry carries RISC OS load and execution addresses and
 * attributes; the three read 0 otherwise. */
ARXTRA_API int arxtra_entry_has_riscos_info(const arxtra_entry *e);
ARXTRA_API uint32_t arxtra_entry_load(const arxtra_entry *e);
ARXTRA_API uint32_t arxtra_entry_exec(const arxtra_entry *e);
ARXTRA_API uint32_t arxtra_entry_attributes(const arxtra_entry *e);
/* The RISC OS file type (0-0xFFF), or -1 when the entry has none. */
ARXTRA_API int arxtra_entry_file_type(const arxtra_entry *e);

/* A date and time in the host's local time. */
typedef struct arxtra_date {
  int year;   /* e.g. 1994 */
  int month;  /* 1-12 */
  int day;    /* 1-31 */
  int hour;   /* what the archive holds: a damaged entry may give hours */
  int minute; /* past 23, minutes or seconds past 59 */
  int second;
} arxtra_date;

/* The entry's date: 1 and *date filled when it has one that names a day
 * of the year, 0 when it has none, or ARXTRA_ERR_ARGUMENT (negative). */
ARXTRA_API int arxtra_entry_date(const arxtra_entry *e, arxtra_date *date);

/* ---- Reading the current file entry ------------------------------- */

/* Copies up to `size` bytes of the current file entry into `buffer` and
 * sets *got to their number. While bytes remain the result is ARXTRA_OK
 * and *got is above 0. At the end *got is 0 and the result is the
 * entry's verdict: ARXTRA_OK when it is whole, ARXTRA_ERR_CRC when its
 * bytes (all handed out) fail the CRC check, ARXTRA_ERR_READ when the
 * archive could not be read, ARXTRA_ERR_UNSUPPORTED for a method that
 * cannot be expanded (or is encrypted), ARXTRA_ERR_BAD_HEADER for an entry
 * whose header is damaged, ARXTRA_ERR_NO_MEMORY when the entry does not fit in
 * memory; later calls give the same. The entry is expanded in
 * memory at the first call, taking as much memory as it has bytes;
 * arxtra_copy takes none. */
ARXTRA_API int arxtra_read(arxtra_archive *a, void *buffer, size_t size,
                           size_t *got);

/* Expands the current file entry into `write`, block by block, without
 * holding it in memory; `write` returns 0 to go on, anything else to stop
 * (ARXTRA_ERR_CALLBACK). The result is the entry's verdict as with
 * arxtra_read. An entry is expanded once: by arxtra_read or by this. */
typedef int (*arxtra_write_fn)(void *context, const void *bytes, size_t size);
ARXTRA_API int arxtra_copy(arxtra_archive *a, arxtra_write_fn write,
                           void *context);

/* ---- Testing and extracting --------------------------------------- */
/* (Calls that make another kind of archive from this one belong after
 * these, with results of the same kind.) */

typedef struct arxtra_result arxtra_result;

/* Expands every file entry and checks its CRC; writes nothing. The result
 * code is ARXTRA_OK when every entry is whole, ARXTRA_ERR_INCOMPLETE when
 * some entry failed, or the code that ended the walk. *result (when
 * `result` is not null) receives what was found, to be freed with
 * arxtra_result_free; it is null only when the code is
 * ARXTRA_ERR_ARGUMENT or ARXTRA_ERR_NO_MEMORY. */
ARXTRA_API int arxtra_test(arxtra_archive *a, arxtra_result **result);

/* Flags of arxtra_extract. The naming is one of arxtra_naming in the low
 * two bits. */
#define ARXTRA_EXTRACT_NAMING_MASK 0x3u
#define ARXTRA_EXTRACT_OVERWRITE 0x4u /* replace existing files (-f); without
                                         it they are left as they are */
#define ARXTRA_EXTRACT_NO_STAMP 0x8u  /* do not give files the archive's dates (-s) */
#define ARXTRA_EXTRACT_KEEP_GOING 0x10u /* a directory that cannot be made is
                                           passed over, not the end (-q) */

/* Extracts the selected entries into `directory` (made with its parents
 * when missing), as the program's -x -d does: nothing is written outside
 * it nor through a link, FIFO or device standing in it, each file is
 * written under a temporary name and renamed into place when whole, and
 * what cannot be kept on the host goes to the settypes log, `log_name`
 * (null: "settypes" in `directory`; otherwise a path as given). `names`
 * (`count` of them; none: every entry) select as the program's names do:
 * an entry's path selects it and what is inside it, '*', '?' and "[...]"
 * make a pattern, letter case is ignored. Results as arxtra_test. */
ARXTRA_API int arxtra_extract(arxtra_archive *a, const char *directory,
                              const char *const *names, size_t count,
                              unsigned flags, const char *log_name,
                              arxtra_result **result);

/* Flags of arxtra_to_zip and arxtra_zip_hostfs. */
#define ARXTRA_ZIP_HOSTFS_NAMES 0x1u /* HostFS names (",xxx"), no RISC OS
                                        extra field (--hostfs) */
#define ARXTRA_ZIP_OVERWRITE 0x2u    /* replace a file standing at the Zip's
                                        name; without it, ARXTRA_ERR_IN_THE_WAY */
/* Writes the selected entries into the Zip archive `zip_path`, as the
 * program's --to-zip does: entries with RISC OS information carry the
 * RISC OS extra field (load, exec, attributes), names are the archive's own
 * bytes, files are deflated unless stored is smaller, and an entry that
 * fails is left out (ARXTRA_ERR_INCOMPLETE, its problem recorded). The Zip
 * is written under a temporary name and renamed into place when complete;
 * a link, directory or special file at `zip_path`, or the archive itself,
 * is refused. `names` select as with arxtra_extract; results as
 * arxtra_test, ARXTRA_ERR_WRITE when the Zip could not be written. */
ARXTRA_API int arxtra_to_zip(arxtra_archive *a, const char *zip_path,
                             const char *const *names, size_t count,
                             unsigned flags, arxtra_result **result);
/* Packs `directory`, whose files are named as an emulator's HostFS keeps
 * them (",xxx" a file type, ",llllllll-eeeeeeee" load and execution
 * addresses, no suffix Text), into the Zip `zip_path` with their RISC OS
 * types, as --to-zip with --from-hostfs does: links, FIFOs and devices are
 * passed over, nothing outside `directory` is read, the Zip itself is
 * passed over when it lies inside. ARXTRA_ERR_OPEN when the directory
 * cannot be read, ARXTRA_ERR_INCOMPLETE when a file was left out (its
 * problem recorded), ARXTRA_ERR_WRITE when the Zip could not be written;
 * flags: ARXTRA_ZIP_OVERWRITE. */
ARXTRA_API int arxtra_zip_hostfs(const char *directory, const char *zip_path,
                                 unsigned flags, arxtra_result **result);
/* What a test or extraction found: the files it came to, their bytes, and
 * the problems, each with the path of the entry or directory it concerns
 * ("" for the archive itself), a code and a message. */
ARXTRA_API int arxtra_result_status(const arxtra_result *r);
ARXTRA_API uint64_t arxtra_result_files(const arxtra_result *r);
ARXTRA_API uint64_t arxtra_result_bytes(const arxtra_result *r);
ARXTRA_API size_t arxtra_result_problem_count(const arxtra_result *r);
ARXTRA_API const char *arxtra_result_problem_path(const arxtra_result *r,
                                                  size_t i);
ARXTRA_API int arxtra_result_problem_code(const arxtra_result *r, size_t i);
ARXTRA_API const char *arxtra_result_problem_message(const arxtra_result *r,
                                                     size_t i);
ARXTRA_API void arxtra_result_free(arxtra_result *r);

#ifdef __cplusplus
}
#endif

#endif /* ARXTRA_H */
