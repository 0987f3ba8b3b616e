#pragma once
// A program's standard output as part of its work: a write that did not
// arrive (a full disk under "> out.txt", /dev/full, a stream closed with
// ">&-") makes the program fail, with a message on standard error, instead
// of ending with success and half its output lost.
#include "quaverna/fileio/language_level.h"
#include <string>

namespace quaverna {

// Called first in main: while standard output is closed its descriptor is
// held by a device that takes no bytes, so that no file the program opens
// later becomes standard output and every write to it is seen to fail.
void guard_standard_output();

// Flushes standard output; empty when every byte written arrived, else the
// message "PROGRAM: cannot write standard output: REASON", which the caller
// writes to standard error before it ends with status 1.
std::string standard_output_failure(const char* program);

// standard_output_failure written to standard error; the exit status:
// status when nothing was lost, else 1 (or status when that is not 0).
int finish_standard_output(const char* program, int status);

}  // namespace quaverna
