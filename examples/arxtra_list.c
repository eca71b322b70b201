/* Lists an archive's entries with their RISC OS file types, checks each
 * file's bytes against its CRC while it counts them, then extracts the
 * archive into a directory:
 *
 *     arxtra_list ARCHIVE [DIRECTORY]
 *
 * Built against an installed libarxtra:
 *     cc arxtra_list.c $(pkg-config --cflags --libs arxtra) -o arxtra_list
 */
#include <arxtra.h>
#include <stdio.h>

int main(int argc, char **argv) {
  arxtra_archive *a;
  const arxtra_entry *e;
  int status;
  if (argc < 2) {
    fprintf(stderr, "usage: %s ARCHIVE [DIRECTORY]\n", argv[0]);
    return 2;
  }
  status = arxtra_open_file(argv[1], 0, &a);
  if (status != ARXTRA_OK) {
    fprintf(stderr, "%s: %s\n", argv[1], arxtra_status_text(status));
    return 1;
  }
  printf("arxtra %s\n", arxtra_version());
  while ((status = arxtra_next_entry(a, &e)) == ARXTRA_OK && e != NULL) {
    char buffer[512];
    size_t got;
    unsigned long long bytes = 0;
    if (arxtra_entry_kind(e) == ARXTRA_ENTRY_DIRECTORY) {
      printf("%-24s directory\n", arxtra_entry_path(e));
      continue;
    }
    while ((status = arxtra_read(a, buffer, sizeof buffer, &got)) == ARXTRA_OK &&
           got > 0) {
      bytes += got;
    }
    printf("%-24s &%03x %6llu bytes %s\n", arxtra_entry_path(e),
           arxtra_entry_file_type(e), bytes, arxtra_status_text(status));
  }
  if (status != ARXTRA_OK) {
    fprintf(stderr, "%s\n", arxtra_error_message(a));
  }
  if (argc > 2) {
    arxtra_result *r;
    size_t i;
    status = arxtra_extract(a, argv[2], NULL, 0, ARXTRA_NAMING_HOSTFS, NULL, &r);
    printf("extracted %llu files: %s\n",
           (unsigned long long)arxtra_result_files(r), arxtra_status_text(status));
    for (i = 0; i < arxtra_result_problem_count(r); ++i) {
      printf("  %s: %s\n", arxtra_result_problem_path(r, i),
             arxtra_result_problem_message(r, i));
    }
    arxtra_result_free(r);
  }
  arxtra_close(a);
  return status == ARXTRA_OK ? 0 : 1;
}
