// Reads a Zip archive with Python's zipfile module, a reader that is not
// ours, one line per entry in the archive's central order:
//   <name> sys=<host> m=<method> date=<y-m-d h:m:s> mode=<octal>
//     [x<id>=<hex> ...] size=<n> crc=<crc-32 of the bytes read, hex>
// (all on one line)
// <name> is the stored name bytes, non-ASCII ones as \xNN. zipfile checks
// each entry's CRC as it reads it; a failure gives a line "error: ...",
// and so does an archive it cannot open. A last line "entries=<n>" ends a
// good read.
#pragma once
#include <string>
#include <vector>

std::vector<std::string> zipfile_lines(const std::string& zip_path);
