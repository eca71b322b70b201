// The one relative open of the Windows platform files: NtCreateFile on a
// single name in an open directory (see platform/files_windows.cpp), for
// the other Windows files that reach names through a directory handle.
#pragma once
#include <windows.h>
// After windows.h.
#include <winternl.h>

#include <string>

#include "platform/files.h"

// Opens or creates `name` (UTF-8) in `dir`; NtCreateFile's access, share
// mode, disposition and create options, for synchronous calls.
NTSTATUS open_in_directory(DirHandle dir, const std::string& name,
                           ACCESS_MASK access, ULONG share, ULONG disposition,
                           ULONG options, HANDLE* out);
