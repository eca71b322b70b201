// One run of the command line on one archive: opening it (with the ".arc"
// fallback name), the size check, and the chosen action with the text
// reporter and the console questions.
//
// run_archive returns the exit status: the action's RunResult, or 1 when
// the archive cannot be opened or (without -q) its size is 0. `decoder` is
// the record allocated before the command line was read.
#pragma once
#include "decode/decoder.h"
#include "run/options.h"

int run_archive(const CommandLine& cl, Decoder& decoder);
