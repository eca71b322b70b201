// The console: one line of input for the questions the run asks.
//
// read_console_line reads at most 79 bytes straight from standard input
// into `buf` (80 bytes: the line is NUL-terminated), drops carriage returns
// and returns how many bytes it kept, or -1 when input has ended or failed
// before any byte came. A terminal hands over one line per read. Any other
// input (a pipe, a file) is read a byte at a time up to and including its
// newline, so that it too gives one line per call and nothing after the
// line is taken from it.
#pragma once
#include <cstddef>

constexpr size_t console_read_max = 79;

long read_console_line(char* buf);

