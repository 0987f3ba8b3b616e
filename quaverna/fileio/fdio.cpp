/*
 * Moves bytes through a descriptor in loops that carry on after signals and, for whole buffers,
 * after short transfers. The two writers share one loop and differ only in the system call they
 * pass in; read_whole collects read_some's pieces until the end.
 */
#include "quaverna/fileio/fdio.h"

#include <unistd.h>

#include <cerrno>

namespace quaverna {

namespace {

// The loop of write_all and pwrite_all: put(bytes, count, done) writes some
// of the count bytes that follow the done already written.
template <class Put>
int put_all(const void* data, std::size_t n, Put put) {
    const char* p = static_cast<const char*>(data);
    for (std::size_t done = 0; done < n;) {
        const ssize_t wrote = put(p + done, n - done, done);
        if (wrote < 0 && errno == EINTR) continue;
        if (wrote < 0) return errno;
        // done would not grow, so going round again could repeat forever.
        if (wrote == 0) return ENOSPC;
        done += std::size_t(wrote);
    }
    return 0;
}

}  // namespace

int write_all(int fd, const void* data, std::size_t n) {
    return put_all(data, n, [fd](const char* p, std::size_t count, std::size_t) { return ::write(fd, p, count); });
}

int pwrite_all(int fd, const void* data, std::size_t n, off_t at) {
    return put_all(data, n, [fd, at](const char* p, std::size_t count, std::size_t done) {
        // With at = 100 and 30 bytes done, the next piece goes to offset 130.
        return ::pwrite(fd, p, count, at + off_t(done));
    });
}

ssize_t read_all(int fd, void* data, std::size_t n) {
    char* p = static_cast<char*>(data);
    std::size_t got = 0;
    while (got < n) {
        const ssize_t r = ::read(fd, p + got, n - got);
        if (r < 0 && errno == EINTR) continue;
        if (r < 0) return -1;
        // The end of the file is no error: the count so far is returned, possibly below n.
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
        // Tested after the append: exactly limit bytes pass, and on false text keeps what was
        // read.
        if (text.size() > limit) return false;
    }
}

}  // namespace quaverna
