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

// With --to-zip the action writes the selected entries into the Zip.
int run_archive(const CommandLine& cl, Decoder& decoder);
// --to-zip with --from-hostfs: packs the directory into the Zip; 0 when
// every file went in, 5 when some were left out or the Zip could not be
// written, 1 when the directory cannot be read or the Zip cannot be made
// where it is named.
int run_from_hostfs(const CommandLine& cl);
