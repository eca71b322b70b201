// The questions of extraction, asked on the console.
//
// Each is written to standard output when that is a terminal, else to
// standard error (so that a run whose output goes to a file still shows
// them), and reads one line of at most 79 bytes from file descriptor 0
// (see host/console.h). At end of input or on a read error a newline ends
// the question's line; the overwrite question then answers no, or nobody
// when standard input is no terminal (every later overwrite question then
// answers nobody at once, unasked), and the new-name prompt gives up. An
// answer whose first letter is not y, n, a or r (either case), and an
// empty name, ask again.
#pragma once
#include <string>

#include "core/reporter.h"

class ConsoleQuestions final : public Questions {
 public:
  Answer ask_overwrite(const std::string& path) override;
  std::optional<std::string> ask_new_name() override;

 private:
  bool nobody_answers_ = false;
};
