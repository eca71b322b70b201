// The questions of extraction, asked on the console.
//
// Each reads one line of at most 79 bytes from file descriptor 0 (see
// host/console.h). At end of input or on a read error a newline ends the
// question's line; the overwrite question then answers no and the
// new-name prompt gives up. An answer whose first letter is not y, n, a or
// r (either case), and an empty name, ask again.
#pragma once
#include <string>

#include "core/reporter.h"

class ConsoleQuestions final : public Questions {
 public:
  Answer ask_overwrite(const std::string& path) override;
  std::optional<std::string> ask_new_name() override;
};
