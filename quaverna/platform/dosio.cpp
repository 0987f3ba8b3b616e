/*
 * Maps small handle numbers to POSIX descriptors through one process-wide table, each entry with a
 * text or binary flag. open runs the name check, turns the flag bits into POSIX ones and stores
 * the descriptor with add_handle; later calls reach it through find, which yields null for a
 * closed or unknown number. Line ends are translated in read and write alone, so positions and
 * lengths count raw file bytes. The table and the name check are globals without a lock, so calls
 * must not overlap between threads.
 */
#include "quaverna/platform/dosio.h"

#include "quaverna/fileio/fdio.h"
#include "quaverna/fileio/readfile.h"
#include "quaverna/platform/console.h"

#include <cerrno>
#include <cstdint>
#include <cstdio>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>
#include <string_view>
#include <vector>

namespace quaverna {

namespace dos {
namespace {

constexpr int kFirstHandle = 5;

// An fd of -1 marks a free slot.
struct Handle {
    int fd = -1;
    bool text = true;
};
// Slots are reused but not erased, so the numbers of other open handles stay put.
std::vector<Handle> g_handles;  // index = handle - kFirstHandle
NameCheck g_name_check = nullptr;

// False, with errno set, for a name the host's check refuses.
bool reachable(const char* name) {
    if (g_name_check == nullptr || g_name_check(name)) return true;
    errno = EACCES;
    return false;
}

// Handle 7 is slot 2. The pointer holds only until add_handle grows the vector.
Handle* find(int handle) {
    int i = handle - kFirstHandle;
    if (i < 0 || i >= int(g_handles.size()) || g_handles[size_t(i)].fd < 0) return nullptr;
    return &g_handles[size_t(i)];
}

ssize_t raw_read(int fd, void* buffer, size_t count) { return read_some(fd, buffer, count); }

bool raw_write(int fd, const char* data, size_t count) { return write_all(fd, data, count) == 0; }

// A handle for the descriptor fd (-1 passed on).
int add_handle(int fd, int flags) {
    if (fd < 0) return -1;
    Handle h{fd, !(flags & kBinary)};
    // The lowest free slot wins: with 5, 6 and 7 open, closing 6 makes the next open return 6.
    for (size_t i = 0; i < g_handles.size(); ++i)
        if (g_handles[i].fd < 0) {
            g_handles[i] = h;
            return int(i) + kFirstHandle;
        }
    g_handles.push_back(h);
    return int(g_handles.size()) - 1 + kFirstHandle;
}

// The regular file at path open to read, or -1 with errno set (EINVAL for
// what is no regular file).
int open_regular(const char* path) {
    if (path == nullptr) {
        errno = EFAULT;
        return -1;
    }
    Result why;
    const int fd = open_regular_file(path, why);
    if (fd < 0) errno = why.code() != 0 ? why.code() : EINVAL;
    return fd;
}

}  // namespace

int open(const char* path, int flags) {
    if (!reachable(path)) return -1;
    // Of the other flags only kBinary still counts here, read by add_handle.
    if (flags & kRegularOnly) return add_handle(open_regular(path), flags);
    // No access bit means read only; kReadOnly and kWriteOnly together mean both.
    int access = O_RDONLY;
    if (flags & kReadWrite) access = O_RDWR;
    else if ((flags & kWriteOnly) && (flags & kReadOnly)) access = O_RDWR;
    else if (flags & kWriteOnly) access = O_WRONLY;
    int pflags = access | O_CLOEXEC;
    if (flags & kCreate) pflags |= O_CREAT;
    if (flags & kTruncate) pflags |= O_TRUNC;
    if (flags & kExclusive) pflags |= O_EXCL;
    if (flags & kAppend) pflags |= O_APPEND;
    // A FIFO opened to read waits for a writer; where the wait may be
    // broken (a player's key or close), it waits with the console, for the
    // first bytes or the writer's end.
    struct stat named {};
    const bool breakable_fifo =
        access == O_RDONLY && console_wait_can_break() && ::stat(path, &named) == 0 && S_ISFIFO(named.st_mode);
    // With O_NONBLOCK, opening a FIFO to read returns at once instead of blocking for a writer.
    int fd = ::open(path, pflags | (breakable_fifo ? O_NONBLOCK : 0), 0666);
    if (fd < 0) return -1;
    if (breakable_fifo) {
        if (!console_wait_readable(fd)) {
            ::close(fd);
            // Set after ::close, which may change errno itself.
            errno = EINTR;
            return -1;
        }
        // Back to blocking, or a read from a FIFO that is empty for the moment would fail with
        // EAGAIN.
        fcntl(fd, F_SETFL, fcntl(fd, F_GETFL) & ~O_NONBLOCK);
    }
    struct stat kind {};
    // POSIX lets a folder be opened read-only, so success above does not rule one out.
    if (fstat(fd, &kind) == 0 && S_ISDIR(kind.st_mode)) {
        ::close(fd);
        errno = EISDIR;
        return -1;
    }
    return add_handle(fd, flags);
}

int close(int handle) {
    Handle* h = find(handle);
    if (!h) return -1;
    // Without the :: this would call dos::close again, with a descriptor taken for a handle.
    int r = ::close(h->fd);
    h->fd = -1;
    return r == 0 ? 0 : -1;
}

long read(int handle, void* buffer, unsigned long count) {
    Handle* h = find(handle);
    if (!h) return -1;
    char* out = static_cast<char*>(buffer);
    if (!h->text) return long(raw_read(h->fd, out, count));
    // Text mode: a CR is dropped when an LF follows it; a CR that ends the
    // bytes read needs a look at the next byte.
    unsigned long done = 0;
    std::vector<char> chunk(count < 4096 ? count : 4096);
    // Each raw byte yields at most one output byte, so out cannot overrun; dropped CRs leave room
    // that another pass fills. For "a", CR, LF, "b" and count 2, the CR ends the chunk, the look
    // ahead finds LF, and "a", LF is returned with the file at position 3.
    while (done < count) {
        size_t want = size_t(count - done) < chunk.size() ? size_t(count - done) : chunk.size();
        ssize_t n = raw_read(h->fd, chunk.data(), want);
        // Bytes already delivered are reported before the error.
        if (n < 0) return done ? long(done) : -1;
        if (n == 0) break;
        for (ssize_t i = 0; i < n; ++i) {
            char c = chunk[size_t(i)];
            if (c == '\r') {
                if (i + 1 < n) {
                    if (chunk[size_t(i) + 1] == '\n') continue;
                } else {
                    char next = 0;
                    if (raw_read(h->fd, &next, 1) == 1) {
                        if (next == '\n') c = '\n';
                        else ::lseek(h->fd, -1, SEEK_CUR);
                    }
                }
            }
            out[done++] = c;
        }
        // A short read ends the call, so a pipe or terminal is not made to wait for more.
        if (size_t(n) < want) break;
    }
    return long(done);
}

// Writing "a", LF, "b" in text mode puts 4 bytes in the file and returns 3.
long write(int handle, const void* buffer, unsigned long count) {
    Handle* h = find(handle);
    if (!h) return -1;
    const char* in = static_cast<const char*>(buffer);
    if (!h->text) return raw_write(h->fd, in, count) ? long(count) : -1;
    std::string_view rest(in, count);
    std::vector<char> out;
    out.reserve(count + count / 8 + 2);
    for (char c : rest) {
        if (c == '\n') out.push_back('\r');
        out.push_back(c);
    }
    return raw_write(h->fd, out.data(), out.size()) ? long(count) : -1;
}

int64_t lseek(int handle, int64_t offset, int whence) {
    Handle* h = find(handle);
    if (!h || whence < 0 || whence > 2) return -1;
    static const int kWhence[] = {SEEK_SET, SEEK_CUR, SEEK_END};
    off_t r = ::lseek(h->fd, off_t(offset), kWhence[whence]);
    return r < 0 ? -1 : int64_t(r);
}

int64_t tell(int handle) { return lseek(handle, 0, 1); }

int64_t filelength(int handle) {
    Handle* h = find(handle);
    struct stat st {};
    if (!h || fstat(h->fd, &st) != 0) return -1;
    return int64_t(st.st_size);
}

// Gives -1 also where the descriptor cannot seek, such as a pipe, because tell fails.
int eof(int handle) {
    Handle* h = find(handle);
    if (!h) return -1;
    int64_t pos = tell(handle), len = filelength(handle);
    if (pos < 0 || len < 0) return -1;
    return pos >= len ? 1 : 0;
}

// Nothing is buffered between calls, so the mode may change in mid-file.
int setmode(int handle, int mode) {
    Handle* h = find(handle);
    if (!h || (mode != kText && mode != kBinary)) return -1;
    int old = h->text ? kText : kBinary;
    h->text = mode == kText;
    return old;
}

int getmode(int handle) {
    Handle* h = find(handle);
    return h ? (h->text ? kText : kBinary) : -1;
}

// The table still owns the descriptor; end it through close, so that its slot is freed too.
int descriptor(int handle) {
    Handle* h = find(handle);
    return h ? h->fd : -1;
}

int rename(const char* old_name, const char* new_name) {
    if (!reachable(old_name) || !reachable(new_name)) return -1;
    return std::rename(old_name, new_name) == 0 ? 0 : -1;
}

int unlink(const char* name) {
    if (!reachable(name)) return -1;
    return ::unlink(name) == 0 ? 0 : -1;
}

void set_name_check(NameCheck check) { g_name_check = check; }

// The slots stay but are all free, so the next handle is 5 again if the table was ever used, as it
// is at the start.
void close_all() {
    for (Handle& h : g_handles)
        if (h.fd >= 0) {
            ::close(h.fd);
            h.fd = -1;
        }
}

}  // namespace dos

}  // namespace quaverna
