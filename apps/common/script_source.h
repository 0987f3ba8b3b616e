#pragma once
// Where a player gets a script from: a file, which must be a regular file
// (a device, a FIFO or a folder would be read as empty, endless or never),
// or standard input, read whole before the script starts.
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <string>

namespace quaverna {

// True when path names something that exists and is no regular file. Opened
// without blocking, so a FIFO with no writer cannot hang the program; what
// cannot be opened at all is left to the loader, which reports it.
inline bool exists_but_is_no_file(const std::string& path) {
    const int fd = open(path.c_str(), O_RDONLY | O_NONBLOCK | O_CLOEXEC | O_NOCTTY);
    if (fd < 0) return false;
    struct stat st{};
    const bool regular = fstat(fd, &st) == 0 && S_ISREG(st.st_mode);
    close(fd);
    return !regular;
}

// The whole of fd up to limit bytes; false when it holds more or cannot be
// read.
inline bool read_whole(int fd, std::string& text, size_t limit) {
    text.clear();
    char buf[4096];
    for (;;) {
        const ssize_t n = read(fd, buf, sizeof buf);
        if (n < 0 && errno == EINTR) continue;
        if (n < 0) return false;
        if (n == 0) return true;
        text.append(buf, size_t(n));
        if (text.size() > limit) return false;
    }
}

}  // namespace quaverna
