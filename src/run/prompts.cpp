#include "run/prompts.h"

#include <cstdio>

#include "formats/ascii.h"
#include "host/console.h"
#include "platform/console_line.h"
#include "run/messages.h"

namespace {

std::FILE* question_stream() {
  return output_is_terminal() ? stdout : stderr;
}

}  // namespace

char ConsoleQuestions::ask_overwrite(const std::string& path) {
  if (nobody_answers_) {
    return 'e';
  }
  char answer[console_read_max + 1];
  std::FILE* const to = question_stream();
  for (;;) {
    out_overwrite_question(to, path);
    if (read_console_line(answer) < 0) {
      out_question_end(to);  // no typed answer ended the line
      if (!input_is_terminal()) {
        nobody_answers_ = true;
        return 'e';
      }
      return 'n';
    }
    const char c = ascii_lower(answer[0]);
    if (c == 'y' || c == 'n' || c == 'a' || c == 'r') {
      return c;
    }
  }
}

bool ConsoleQuestions::ask_new_name(std::string& name) {
  char line[console_read_max + 1];
  std::FILE* const to = question_stream();
  for (;;) {
    out_new_name_prompt(to);
    const long n = read_console_line(line);
    if (n < 0) {
      out_question_end(to);
      return false;
    }
    if (n >= 1) {
      line[n - 1] = '\0';  // the line end, or the 79th byte
    }
    if (line[0] == '\0') {
      continue;
    }
    for (const char* p = line; *p != '\0'; ++p) {
      if (*p == '\\' || *p == '/') {
        out_new_name_warning_line(to);
      }
    }
    name = line;
    return true;
  }
}
