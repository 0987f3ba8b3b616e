#include "quaverna/fileio/fdio.h"

#include <unistd.h>

#include <cerrno>

namespace quaverna {

int write_all(int fd, const void* data, std::size_t n) {
    const char* p = static_cast<const char*>(data);
    while (n > 0) {
        const ssize_t put = ::write(fd, p, n);
        if (put < 0 && errno == EINTR) continue;
        if (put < 0) return errno;
        if (put == 0) return ENOSPC;
        p += put;
        n -= std::size_t(put);
    }
    return 0;
}

int pwrite_all(int fd, const void* data, std::size_t n, off_t at) {
    const char* p = static_cast<const char*>(data);
    while (n > 0) {
        const ssize_t put = ::pwrite(fd, p, n, at);
        if (put < 0 && errno == EINTR) continue;
        if (put < 0) return errno;
        if (put == 0) return ENOSPC;
        p += put;
        at += put;
        n -= std::size_t(put);
    }
    return 0;
}

ssize_t read_all(int fd, void* data, std::size_t n) {
    char* p = static_cast<char*>(data);
    std::size_t got = 0;
    while (got < n) {
        const ssize_t r = ::read(fd, p + got, n - got);
        if (r < 0 && errno == EINTR) continue;
        if (r < 0) return -1;
        if (r == 0) break;
        got += std::size_t(r);
    }
    return ssize_t(got);
}

ssize_t read_some(int fd, void* data, std::size_t n) {
    ssize_t r;
    do {
        r = ::read(fd, data, n);
    } while (r < 0 && errno == EINTR);
    return r;
}

bool read_whole(int fd, std::string& text, std::size_t limit) {
    text.clear();
    char buf[4096];
    for (;;) {
        const ssize_t n = read_some(fd, buf, sizeof buf);
        if (n < 0) return false;
        if (n == 0) return true;
        text.append(buf, std::size_t(n));
        if (text.size() > limit) return false;
    }
}

}  // namespace quaverna
