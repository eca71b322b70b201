// The walk of one archive, from opening it to its totals line.
//
// process_archive reads the run's options, archive name and selection and
// returns the run result: 0 the walk ended normally, 1 the archive cannot
// be opened (or, without -q, its size is 0), 2 a bad header that no
// resynchronising scan overcame, 3 a read error on the archive, 4 a
// directory that exists as a file or cannot be made. Damaged entries,
// write errors and unsupported methods are reported on their own lines and
// leave the result alone. In extract mode it writes the settypes log.
#pragma once

int process_archive();
