#pragma once
#include <string>

// Fonts, scripts and the converter's template are looked up by name in the
// current directory first, then in the toolkit's data directory: the
// installed one (share/quaverna beside the program's bin folder, so any
// install prefix works), then the source tree the program was built from.
// Inside a data directory, fonts/ and scripts/ are searched too.
//
// Returns the path to open, or the name unchanged when nothing is found
// (so the caller's open fails with the name the user gave).
std::string find_data_file(const std::string& name);

// The data directories in search order, after the current directory.
std::string installed_data_dir();

// The toolkit's version, for --version.
const char* quaverna_version();
