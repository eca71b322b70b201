// The program's cleanup of the temporary file it is writing when a signal
// ends it: the one piece of process-wide state, which a signal handler
// (on Windows the console control handler) must be able to reach. It
// belongs to the program, not to the library: a caller of the library
// hands its own TemporaryWatch, or none, to the writer.
//
// temporary_cleanup() is the watch to give the writer (DiskWriterOptions).
// remove_temporary_on_signals() installs the handlers: on every signal
// whose default action ends the process and that is not ignored (SIGINT,
// SIGTERM, SIGHUP, SIGPIPE, SIGQUIT, SIGXCPU, SIGALRM, SIGUSR1, SIGUSR2,
// SIGVTALRM, SIGPROF) the temporary file, if any, is removed and the
// signal then ends the process as it would have; on Windows the same is
// done for the console's Ctrl-C, Ctrl-Break and close events. Call it
// once, before the first temporary file is made.
#pragma once
#include "platform/files.h"

TemporaryWatch& temporary_cleanup();
void remove_temporary_on_signals();
