// The usage text the program prints, as the tests expect it byte for byte:
// its lines after the first (which names the program), and the whole text
// for the program name "arxtra".
#pragma once
#include <string>

inline const std::string usage_rest =
    "       where options are:\n"
    "       -u or -x unarchive           -t test archive integrity\n"
    "       -l list archive contents     -q quiet\n"
    "       -f force file overwrite      -s no filestamp\n"
    "       -v verbose                   -V display version number\n"
    "       -R retry if archive corrupt  -L<name> set logfile name\n"
    "       -T append filetype to name   -C create lowercase filenames\n";
inline const std::string usage_text =
    "usage: arxtra [options] archive [file ... file]\n" + usage_rest;
