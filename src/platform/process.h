// What the process sets up about itself before it opens anything.
//
// open_standard_descriptors opens /dev/null on each of descriptors 0, 1
// and 2 that is closed, so that no file the run opens becomes its input
// or output by accident; false when one cannot be had. settle_signals
// ignores SIGXFSZ (a file-size limit is then a write error like any other)
// and gives SIGPIPE its default action (a closed pipe on standard output
// ends the run quietly, even when the parent ignored the signal).
//
// On Windows files are held by handles, which never stand in for the
// standard ones, and neither signal exists: both do nothing there.
#pragma once

bool open_standard_descriptors();
void settle_signals();
