#pragma once
// Where a player gets a script from: a file, which must be a regular file
// (a device, a FIFO or a folder would be read as empty, endless or never),
// or standard input, read whole before the script starts.
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <string>

#include "quaverna/fileio/fdio.h"
#include "quaverna/fileio/readfile.h"

namespace quaverna {

// True when path names something that exists and is no regular file. Opened
// without blocking, so a FIFO with no writer cannot hang the program; what
// cannot be opened at all is left to the loader, which reports it.
inline bool exists_but_is_no_file(const std::string& path) {
    Result why;
    const int fd = open_regular_file(path, why);
    if (fd >= 0) close(fd);
    return fd < 0 && why.code() == 0;
}

}  // namespace quaverna
