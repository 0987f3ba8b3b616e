#include "quaverna/fileio/standard_output.h"

#include <fcntl.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstring>

namespace quaverna {

namespace {
bool g_was_closed = false;
}  // namespace

void guard_standard_output() {
    if (::fcntl(STDOUT_FILENO, F_GETFD) >= 0 || errno != EBADF) return;
    // /dev/full fails every write, so a lost write is seen; the reason
    // given is the closed stream.
    const int fd = ::open("/dev/full", O_WRONLY | O_CLOEXEC);
    if (fd < 0) return;
    if (fd != STDOUT_FILENO) {
        ::dup2(fd, STDOUT_FILENO);
        ::close(fd);
    }
    g_was_closed = true;
}

std::string standard_output_failure(const char* program) {
    errno = 0;
    const bool flushed = std::fflush(stdout) == 0;
    const int err = errno;
    if (flushed && !std::ferror(stdout)) return std::string();
    std::string m = std::string(program) + ": cannot write standard output";
    if (g_was_closed) m += std::string(": ") + std::strerror(EBADF);
    else if (!flushed && err != 0) m += std::string(": ") + std::strerror(err);
    // A write that failed earlier left no reason behind: the name says it
    // all the same.
    return m;
}

int finish_standard_output(const char* program, int status) {
    const std::string failure = standard_output_failure(program);
    if (failure.empty()) return status;
    std::fprintf(stderr, "%s\n", failure.c_str());
    return status != 0 ? status : 1;
}

}  // namespace quaverna
