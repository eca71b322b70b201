/*
 * Asks the questions of extraction in loops that end with a usable answer or the end of input.
 * Each call chooses its output stream once, so repeated questions stay on it. nobody_answers_
 * links one overwrite question to the next; ask_new_name neither reads nor sets it.
 */
#include "run/prompts.h"

#include <algorithm>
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

Answer ConsoleQuestions::ask_overwrite(const std::string& path) {
  if (nobody_answers_) {
    return Answer::nobody;
  }
  std::FILE* const to = question_stream();
  for (;;) {
    out_overwrite_question(to, path);
    const std::optional<std::string> answer = read_console_line();
    if (!answer) {
      out_question_end(to);  // no typed answer ended the line
      if (!input_is_terminal()) {
        nobody_answers_ = true;
        return Answer::nobody;
      }
      return Answer::no;
    }
    // Only the first character decides, so "yes" and "Y" are the same answer.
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
  std::FILE* const to = question_stream();
  for (;;) {
    out_new_name_prompt(to);
    std::optional<std::string> line = read_console_line();
    if (!line) {
      out_question_end(to);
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
    // Warns once for each separator, so a/b/c gives two warnings, and still returns the name
    // unchanged.
    for (const char c : *line) {
      if (c == '\\' || c == '/') {
        out_new_name_warning_line(to);
      }
    }
    return line;
  }
}
