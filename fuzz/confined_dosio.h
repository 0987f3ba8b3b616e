#pragma once
// The file handles of the script interpreter, confined for fuzzing: a name
// must be relative and may not climb out with "..", so a script run inside a
// scratch folder touches no file outside it. Refused names fail as a file
// that cannot be opened, renamed or removed.
#include <string>

namespace fuzzing {

bool confined_name(const std::string& name);
// Makes the file statements refuse every name that is not confined.
void confine_file_names();
// Closes every handle a run left open.
void close_all_handles();

}  // namespace fuzzing
