// Which names the host's file system refuses beyond those every host
// refuses: Windows refuses < > : " | ? *, control characters, a trailing
// dot or space, and treats the device names (CON, NUL, COM1, ...) as
// devices, with or without an extension; there '\' separates paths too.
#pragma once

#ifdef _WIN32
constexpr bool host_has_windows_names = true;
#else
constexpr bool host_has_windows_names = false;
#endif
