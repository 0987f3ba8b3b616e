#pragma once
// dosplay's command line: its usage text and what the one parser of the
// programs (apps/common/options.h) read from it.
#include <string>
#include <vector>

#include "apps/common/options.h"

namespace quaverna::dosplay {

struct Options {
    bool headless = false;
    bool watch = false;
    bool real_time = false;
    bool trace = false;
    int scale = 1;
    std::vector<std::string> saves;
    std::string script;  // play this once, without the menu; "-": standard input
    PlotOptions plot;
    unsigned long memory = kDefaultMemoryMiB << 20;  // bytes a run may take
};

// Reads the options; 0 to go on, -1 when done (help, version), else the
// exit status of a usage error. --check checks the scripts and ends the
// program here.
int parse_options(int argc, char** argv, Options& o);

}  // namespace quaverna::dosplay
