#include "run/prompts.h"

#include <algorithm>

#include "formats/ascii.h"
#include "host/console.h"
#include "run/messages.h"

Answer ConsoleQuestions::ask_overwrite(const std::string& path) {
  for (;;) {
    out_overwrite_question(path);
    const std::optional<std::string> answer = read_console_line();
    if (!answer) {
      out_newline();  // no typed answer ended the line
      return Answer::no;
    }
    switch (answer->empty() ? '\0' : ascii_lower((*answer)[0])) {
    case 'y':
      return Answer::yes;
    case 'n':
      return Answer::no;
    case 'a':
      return Answer::all;
    case 'r':
      return Answer::rename;
    default:
      break;
    }
  }
}

std::optional<std::string> ConsoleQuestions::ask_new_name() {
  for (;;) {
    out_new_name_prompt();
    std::optional<std::string> line = read_console_line();
    if (!line) {
      out_newline();
      return std::nullopt;
    }
    if (!line->empty()) {
      line->pop_back();  // the line end, or the 79th byte
    }
    // The name ends at a NUL typed in it.
    line->resize(std::min(line->size(), line->find('\0')));
    if (line->empty()) {
      continue;
    }
    for (const char c : *line) {
      if (c == '\\' || c == '/') {
        out_new_name_warning_line();
      }
    }
    return line;
  }
}
