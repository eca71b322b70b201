// The settypes log: one RISC OS BASIC statement per extracted file that
// sets its load and execution addresses and attributes through OS_File 1.
//
// The path is the RISC OS form of `path` (a host path in the archive's
// own name bytes, which RISC OS reads in Latin-1), inside a BASIC string
// literal (a double quote is written twice, so no name can end the
// string); load and exec in lowercase hexadecimal, the attributes' low
// 16 bits.
#pragma once
#include <string>

#include "formats/entry.h"

std::string settypes_line(const std::string& path, const EntryHeader& h);
