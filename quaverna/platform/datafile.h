#pragma once
// Where fonts and scripts given by name are found: the data folders and their order.
#include "quaverna/fileio/language_level.h"
#include <string>
#include <vector>

namespace quaverna {

// Fonts and scripts are looked up by name in the current directory first,
// then in the folder named by the environment variable QUAVERNA_DATA_DIR,
// then in the folder the program named with set_data_folder, then in the
// toolkit's data directory: for a program run from the build
// tree, the source tree it was built from; for any other, share/quaverna
// beside the program's bin folder (so an install under any prefix works)
// and, for a program linked to the toolkit's shared libraries, share/quaverna
// beside the lib folder those libraries were loaded from (so a program of
// one's own finds the install it runs with, wherever that was moved); then
// the data directory of the configured install prefix. Inside a data
// directory, fonts/, scripts/ and scripts/examples/ are searched too.
//
// Returns the path to open, or the name unchanged when nothing is found
// (so the caller's open fails with the name the user gave).
std::string find_data_file(const std::string& name);

// Every folder find_data_file(name) looks in, in its order ("." for the
// current directory); empty for a name with a folder in it, which is taken
// as given. For messages that say where a file was looked for.
std::vector<std::string> data_search_folders(const std::string& name);

// Names the data folder of the program (the share/quaverna of an install,
// or any folder laid out like it: fonts/, scripts/ ...), searched after
// QUAVERNA_DATA_DIR and before the toolkit's own guesses. A program linked
// to the static archives and run away from the install it was built
// against finds its fonts this way. An empty folder forgets it.
void set_data_folder(const std::string& folder);
// The folder set_data_folder named; empty when none.
std::string data_folder();

// share/quaverna beside the running program's bin folder (empty when the
// program's own path is unknown).
std::string installed_data_dir();

// share/quaverna beside the lib folder of the shared library that holds
// this code (empty when the code is linked into the program itself).
std::string library_data_dir();

// The toolkit's version, for --version.
const char* quaverna_version();

}  // namespace quaverna
