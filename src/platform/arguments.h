// The command line's arguments as UTF-8 (argv[0] first). On Windows they are
// taken from the wide command line, so that names in any script reach the
// program whole; elsewhere they are argv as it is.
#pragma once
#include <string>
#include <vector>

std::vector<std::string> program_arguments(int argc, char** argv);
