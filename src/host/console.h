// The console: one line of input for the questions the run asks.
//
// read_console_line reads at most 79 bytes straight from standard input
// and returns the bytes it kept (carriage returns dropped), or none when
// input has ended or failed before any byte came. A terminal hands over one line per read. Any other
// input (a pipe, a file) is read a byte at a time up to and including its
// newline, so that it too gives one line per call and nothing after the
// line is taken from it.
#pragma once
#include <cstddef>
#include <optional>
#include <string>

constexpr size_t console_read_max = 79;

std::optional<std::string> read_console_line();

