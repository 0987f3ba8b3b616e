/*
 * Opens first and checks the type on the descriptor with fstat, so the file tested is the file
 * returned, even if the path is renamed meanwhile. A refusal after the open closes the descriptor.
 */
#include "quaverna/fileio/readfile.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>

namespace quaverna {

const char* not_regular_reason(unsigned mode) {
    if (S_ISDIR(mode)) return "it is a folder, not a file";
    if (S_ISFIFO(mode)) return "it is a named pipe, not a file";
    if (S_ISCHR(mode) || S_ISBLK(mode)) return "it is a device, not a file";
    if (S_ISSOCK(mode)) return "it is a socket, not a file";
    // A regular file's mode would end here too, so open_regular_file tests S_ISREG first.
    return "it is not a regular file";
}

int open_regular_file(const std::string& path, Result& why) {
    const int fd = ::open(path.c_str(), O_RDONLY | O_NONBLOCK | O_CLOEXEC | O_NOCTTY);
    if (fd < 0) {
        why = Result::from_errno(path, errno);
        return -1;
    }
    struct stat st;
    if (::fstat(fd, &st) != 0) {
        // Taken before close, which may change errno.
        why = Result::from_errno(path, errno);
        ::close(fd);
        return -1;
    }
    if (!S_ISREG(st.st_mode)) {
        why = Result::failure(path, not_regular_reason(st.st_mode));
        ::close(fd);
        return -1;
    }
    // Reads of a regular file never wait anyway; the flag only kept the
    // open from waiting for a pipe's writer.
    ::fcntl(fd, F_SETFL, ::fcntl(fd, F_GETFL) & ~O_NONBLOCK);
    // Replaces whatever why held from an earlier call.
    why = Result();
    return fd;
}

}  // namespace quaverna
