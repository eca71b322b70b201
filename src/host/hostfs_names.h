// A file's name in a directory as an emulator's HostFS keeps it, read back
// as RISC OS sees the file: its name, file type or load and execution
// addresses.
//
// The suffix ",xxx" (three hexadecimal digits, either case) is a file type,
// dated by the file's modification time; ",llllllll-eeeeeeee" (one to
// eight hexadecimal digits each) is a load and an execution address; a
// name without either is Text (&FFF), as HostFS shows it. The characters
// HostFS keeps for others are given back: '#' '?', '$' '<', '^' '>', a
// space a hard space (0xA0). A '.' (RISC OS's '/') stays '.', as it does
// in the names archives hold. Names from a host with Windows names are
// UTF-8 and become RISC OS's Latin-1 alphabet; elsewhere they are the
// alphabet's bytes already. Nothing here keeps state.
#pragma once
#include <cstdint>
#include <string>

struct HostfsFile {
  std::string name;  // in RISC OS's alphabet, without its suffix
  uint32_t load = 0;
  uint32_t exec = 0;
};

// A file's name (one component) and modification time (seconds since
// 1970); every file comes back with attributes read/write (&03), which
// HostFS does not keep.
HostfsFile hostfs_file(const std::string& host_name, int64_t mtime);
// A directory's name: the characters given back, no suffix read.
std::string hostfs_directory_name(const std::string& host_name);

constexpr uint32_t hostfs_attributes = 0x03;

// A date-stamped load and execution address of type `type` for a time in
// seconds since 1970 (before 1900: 1900, after 2248: the last stamp).
void riscos_stamp(unsigned type, int64_t time, uint32_t& load, uint32_t& exec);
