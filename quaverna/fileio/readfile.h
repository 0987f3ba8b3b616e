#pragma once
// Opening a file that is to be read as data (a picture, a template): only a
// regular file will do. The open never blocks, so a named pipe with no
// writer or a device is refused at once instead of hanging or reading as
// empty or endless (and a terminal never becomes the controlling one).
#include "quaverna/fileio/language_level.h"
#include <string>

#include "quaverna/fileio/result.h"

namespace quaverna {

// A descriptor open for reading on the regular file at path, or -1 with
// why set: the system's reason, or "it is a folder", "it is a named pipe",
// "it is a device", "it is a socket" for what is not a regular file.
int open_regular_file(const std::string& path, Result& why);

// The reason above for a file of this st_mode that is not regular.
const char* not_regular_reason(unsigned mode);

}  // namespace quaverna
