#pragma once
// A private folder for the files a fuzz target writes, made once per process
// (in /dev/shm when there is one, so each run costs no disk) and removed
// with everything in it when the process ends.
#include <string>

namespace fuzzing {

// The folder, without a trailing slash.
const std::string& scratch_dir();
// Writes the bytes as scratch_dir()/name and returns the path; aborts when
// that fails, as a target cannot run without it.
std::string write_scratch(const std::string& name, const unsigned char* data, std::size_t size);
// Reads a whole file; false when it cannot be opened.
bool read_file(const std::string& path, std::string& out);
// Removes everything inside folder (not the folder).
void empty_dir(const std::string& folder);
// A new empty folder inside the scratch folder.
std::string fresh_subdir();

}  // namespace fuzzing
