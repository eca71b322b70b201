// Which names the host's file system refuses beyond those every host
// refuses: Windows refuses < > : " | ? *, control characters, a trailing
// dot or space, and treats the device names (CON, NUL, COM1, COM¹, ...) as
// devices, with or without an extension; there '\' separates paths too.
#pragma once
#include <string>

#ifdef _WIN32
constexpr bool host_has_windows_names = true;
#else
constexpr bool host_has_windows_names = false;
#endif

// True when `base` (a UTF-8 name up to its first dot, without the spaces
// that end it) is a Windows device name: CON, PRN, AUX, NUL, CONIN$,
// CONOUT$, COM1-COM9, LPT1-LPT9 and COM or LPT with a superscript 1, 2 or
// 3, in any case.
inline bool is_windows_device_name(const std::string& base) {
  std::string low;
  for (char c : base) {
    low += c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c;
  }
  if (low == "con" || low == "prn" || low == "aux" || low == "nul" ||
      low == "conin$" || low == "conout$") {
    return true;
  }
  if (low.size() < 4 ||
      (low.compare(0, 3, "com") != 0 && low.compare(0, 3, "lpt") != 0)) {
    return false;
  }
  const std::string digit = low.substr(3);
  // U+00B9, U+00B2 and U+00B3 in UTF-8.
  return (digit.size() == 1 && digit[0] >= '1' && digit[0] <= '9') ||
         digit == "\xC2\xB9" || digit == "\xC2\xB2" || digit == "\xC2\xB3";
}
