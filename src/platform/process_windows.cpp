/*
 * On Windows both calls do nothing, and the first reports success.
 */
#include "platform/process.h"

bool open_standard_descriptors() { return true; }

void settle_signals() {}
