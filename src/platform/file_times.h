// Setting a file's access and modification times.
#pragma once
#include <cstdint>
#include <string>

// Sets both times of the file at `path` to `t` (seconds since 1970-01-01
// UTC, whole seconds): 0 on success, -1 on failure.
int set_file_times(const std::string& path, int64_t t);
