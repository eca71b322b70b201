// Standard input and output as the questions and the report use them.
//
// prepare_console makes the console (when there is one) show UTF-8 and
// standard output and error pass bytes unchanged; restore_console puts the
// console's own setting back (it outlives the program). read_input reads
// up to `n` bytes from standard input: one line as typed when it is a
// terminal (console), else what one read gives; retried when a signal
// interrupts it. It returns the bytes read, 0 at end of input, -1 on error.
#pragma once
#include <cstddef>

#include "platform/file_io.h"

// What prepare_console changed, for restore_console.
struct ConsoleSettings {
  unsigned output_code_page = 0;  // 0: nothing to put back
};
ConsoleSettings prepare_console();
void restore_console(const ConsoleSettings& saved);
bool input_is_terminal();
bool output_is_terminal();  // standard output
long long read_input(char* buf, size_t n);

// Sends what is written to standard output from now on to standard error,
// and returns a new handle for where standard output went (no_file when
// that cannot be had; nothing is changed then).
FileHandle divert_standard_output();
