// Runs Debian's `arc` (the MS-DOS ARC archiver ported to Unix) as a black
// box in a scratch directory: to make archives with its own choice of
// method, and to read back archives that the test-side encoders made.
#pragma once
#include <string>

bool have_arc();

// The archive `arc a` makes of one file `name` holding `content`; empty on
// failure.
std::string arc_add(const std::string& name, const std::string& content);

struct ArcExtracted {
  bool ran = false;      // arc ran and exited
  std::string file;      // the bytes it wrote as `name` (empty if none)
  std::string output;    // what it printed
};

// `arc x` of `archive`, reading back the file `name`.
ArcExtracted arc_extract(const std::string& archive, const std::string& name);
