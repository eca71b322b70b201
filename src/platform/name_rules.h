// Which names the host's file system refuses beyond those every host
// refuses: Windows refuses < > : " | ? *, control characters, a trailing
// dot or space, and treats the device names (CON, NUL, COM1, ...) as
// devices, with or without an extension; there '\' separates paths too.
#pragma once
#include <string>

#ifdef _WIN32
constexpr bool host_has_windows_names = true;
#else
constexpr bool host_has_windows_names = false;
#endif

// True when `base` (a name up to its first dot, without the spaces that
// end it) is a Windows device name: CON, PRN, AUX, NUL, COM1-COM9,
// LPT1-LPT9, in any case.
inline bool is_windows_device_name(const std::string& base) {
  std::string low;
  for (char c : base) {
    low += c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c;
  }
  if (low == "con" || low == "prn" || low == "aux" || low == "nul") {
    return true;
  }
  return low.size() == 4 &&
         (low.compare(0, 3, "com") == 0 || low.compare(0, 3, "lpt") == 0) &&
         low[3] >= '1' && low[3] <= '9';
}
