/*
 * Asks on the console, repeating a question until the answer is usable or the input ends. Both
 * methods print through the message functions and read into a local buffer, so no state passes
 * between questions.
 */
#include "run/prompts.h"

#include "formats/ascii.h"
#include "host/console.h"
#include "run/messages.h"

// Only the first byte counts, so "Yes" gives 'y'; callers receive it in lowercase.
char ConsoleQuestions::ask_overwrite(const std::string& path) {
  char answer[console_read_max + 1];
  for (;;) {
    out_overwrite_question(path);
    if (read_console_line(answer) < 0) {
      out_newline();  // no typed answer ended the line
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
  for (;;) {
    out_new_name_prompt();
    const long n = read_console_line(line);
    if (n < 0) {
      out_newline();
      return false;
    }
    if (n >= 1) {
      line[n - 1] = '\0';  // the line end, or the 79th byte
    }
    if (line[0] == '\0') {
      continue;
    }
    // A separator only draws the warning, once for each one; the name is still returned.
    for (const char* p = line; *p != '\0'; ++p) {
      if (*p == '\\' || *p == '/') {
        out_new_name_warning_line();
      }
    }
    name = line;
    return true;
  }
}
