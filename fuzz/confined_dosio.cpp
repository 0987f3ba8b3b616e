#include "fuzz/confined_dosio.h"

#include <set>

#include "quaverna/platform/dosio.h"

using namespace quaverna;

namespace quaverna::real_dos {
int open(const char* path, int flags);
int close(int handle);
long read(int handle, void* buffer, unsigned long count);
long write(int handle, const void* buffer, unsigned long count);
int64_t lseek(int handle, int64_t offset, int whence);
int64_t tell(int handle);
int64_t filelength(int handle);
int eof(int handle);
int setmode(int handle, int mode);
int getmode(int handle);
int descriptor(int handle);
int rename(const char* old_name, const char* new_name);
int unlink(const char* name);
}  // namespace quaverna::real_dos

namespace fuzzing {

namespace {
std::set<int>& open_handles() {
    static std::set<int> h;
    return h;
}
}  // namespace

bool confined_name(const std::string& name) {
    if (name.empty() || name[0] == '/' || name.find('\0') != std::string::npos) return false;
    size_t start = 0;
    for (;;) {
        const size_t end = name.find('/', start);
        if (name.compare(start, end == std::string::npos ? std::string::npos : end - start, "..") == 0)
            return false;
        if (end == std::string::npos) return true;
        start = end + 1;
    }
}

void close_all_handles() {
    for (int h : open_handles()) real_dos::close(h);
    open_handles().clear();
}

}  // namespace fuzzing

namespace quaverna::dos {

int open(const char* path, int flags) {
    if (path == nullptr || !fuzzing::confined_name(path)) return -1;
    const int h = real_dos::open(path, flags);
    if (h >= 0) fuzzing::open_handles().insert(h);
    return h;
}
int close(int handle) {
    fuzzing::open_handles().erase(handle);
    return real_dos::close(handle);
}
long read(int handle, void* buffer, unsigned long count) { return real_dos::read(handle, buffer, count); }
long write(int handle, const void* buffer, unsigned long count) { return real_dos::write(handle, buffer, count); }
int64_t lseek(int handle, int64_t offset, int whence) { return real_dos::lseek(handle, offset, whence); }
int64_t tell(int handle) { return real_dos::tell(handle); }
int64_t filelength(int handle) { return real_dos::filelength(handle); }
int eof(int handle) { return real_dos::eof(handle); }
int setmode(int handle, int mode) { return real_dos::setmode(handle, mode); }
int getmode(int handle) { return real_dos::getmode(handle); }
int descriptor(int handle) { return real_dos::descriptor(handle); }
int rename(const char* old_name, const char* new_name) {
    if (old_name == nullptr || new_name == nullptr || !fuzzing::confined_name(old_name) ||
        !fuzzing::confined_name(new_name))
        return -1;
    return real_dos::rename(old_name, new_name);
}
int unlink(const char* name) {
    if (name == nullptr || !fuzzing::confined_name(name)) return -1;
    return real_dos::unlink(name);
}

}  // namespace quaverna::dos
