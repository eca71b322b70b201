// End-to-end smoke: a small RISC OS archive lists, tests and extracts.
#include <gtest/gtest.h>

#include "support/archive_builder.h"
#include "support/cli_runner.h"

namespace {

std::string sample_archive() {
  // The first arc_end() closes "Docs" and the second ends the archive, so "Top" lands at the root
  // only if the walk steps back out of the directory.
  return arc_directory("Docs") + arc_entry(riscos_file("ReadMe/txt", "hello\n")) +
         arc_end() + arc_entry(riscos_file("Top", "top", 0xFEB)) + arc_end();
}

TEST(Smoke, ExtractsDirectoryTreeAndLog) {
  CliResult r = run_cli({"-x", "a.arc"}, {.files = {{"a.arc", sample_archive()}}});
  EXPECT_EQ(r.status, 0) << r.err;
  EXPECT_EQ(r.out,
            "Docs/ReadMe.txt                unstored\n"
            "Top                            unstored\n");
  EXPECT_EQ(r.file("Docs/ReadMe.txt"), "hello\n");
  EXPECT_EQ(r.file("Top"), "top");
  // The log keeps RISC OS names, so "." and "/" are swapped against the host path. The file type
  // sits in bits 8 to 19 of the load address: 0xFEB gives &ffffeb46.
  EXPECT_EQ(r.file("settypes"),
            "SYS \"OS_File\", 1, \"Docs.ReadMe/txt\", &ffffff46, &12345678,, &33\n"
            "SYS \"OS_File\", 1, \"Top\", &ffffeb46, &12345678,, &33\n");
  EXPECT_TRUE(r.outside.empty());
}

}  // namespace
