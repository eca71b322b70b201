// The Zip entry record (host/zip_writer.h) of an archive entry or of a
// file read from a HostFS directory: its name, RISC OS information and
// times.
//
// An archive entry keeps its load, exec and attributes when it carries
// RISC OS information (as the listing shows them); its MS-DOS date
// and time are the entry's (formats/stamps.h), and its exact time is its
// RISC OS time stamp when its load address holds one, else the time its
// extracted file is stamped with. A HostFS file or directory is dated by
// its modification time, read as local time for the MS-DOS fields.
#pragma once
#include <cstdint>
#include <string>

#include "formats/entry.h"
#include "host/hostfs_names.h"
#include "host/zip_writer.h"

// `name` is the entry's Zip name; `riscos` false writes no RISC OS
// information whatever the header holds (HostFS names carry it instead).
ZipMember zip_entry_from_header(const EntryHeader& h, const std::string& name,
                               bool riscos);
// A HostFS file (its RISC OS name, load and exec) or directory.
ZipMember zip_entry_from_hostfs(const std::string& name, uint32_t load,
                               uint32_t exec, int64_t mtime, uint64_t size);
