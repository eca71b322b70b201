// Making the directories of an extraction.
#pragma once
#include <string>

// Makes one directory (its parent must exist): 0 on success, -1 on failure,
// also when something already stands there.
int make_dir(const std::string& path);
// True when files can be made in the directory `path`.
bool can_write_in(const std::string& path);
