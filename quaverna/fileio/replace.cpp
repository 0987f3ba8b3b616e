#include "quaverna/fileio/replace.h"

#include "quaverna/fileio/fdio.h"

#include <dirent.h>
#include <fcntl.h>
#include <signal.h>
#include <sys/stat.h>
#include <sys/statvfs.h>
#include <unistd.h>

#include <cerrno>
#include <climits>
#include <cstdio>
#include <cstdlib>
#include <utility>

namespace quaverna {

namespace {

std::string folder_of(const std::string& name) {
    const size_t slash = name.rfind('/');
    if (slash == std::string::npos) return ".";
    return slash == 0 ? "/" : name.substr(0, slash);
}

// The file a chain of symbolic links leads to (the name itself when it is no
// link); 0, or the errno of the failure.
int follow_links(const std::string& name, std::string& out) {
    std::string at = name;
    for (int hops = 0;; ++hops) {
        struct stat st;
        if (::lstat(at.c_str(), &st) != 0 || !S_ISLNK(st.st_mode)) {
            out = at;
            return 0;
        }
        if (hops == 40) return ELOOP;
        char buf[PATH_MAX];
        const ssize_t n = ::readlink(at.c_str(), buf, sizeof buf);
        if (n < 0) return errno;
        if (size_t(n) == sizeof buf) return ENAMETOOLONG;
        std::string link(buf, size_t(n));
        if (link[0] != '/') {
            const size_t slash = at.rfind('/');
            if (slash != std::string::npos) link = at.substr(0, slash + 1) + link;
        }
        at = std::move(link);
    }
}

mode_t current_umask() {
    const mode_t mask = ::umask(0);
    ::umask(mask);
    return mask;
}

// Unnamed temporaries are put in place through /proc/self/fd, or directly by
// a process with the right to link any open file.
bool can_link_unnamed() { return ::geteuid() == 0 || ::access("/proc/self/fd", X_OK) == 0; }

std::string temporary_prefix(const std::string& folder, const std::string& tag) {
    return folder + "/." + tag + "-" + std::to_string(::getpid()) + "-";
}

void sync_folder(const std::string& folder) {
    const int d = ::open(folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (d < 0) return;
    ::fsync(d);  // the new name reaches the disk too; a folder that cannot be synced is no fault
    ::close(d);
}

}  // namespace

int remove_stale_temporaries(const std::string& folder, const std::string& tag) {
    DIR* d = ::opendir(folder.c_str());
    if (d == nullptr) return 0;
    const std::string prefix = "." + tag + "-";
    int removed = 0;
    while (const dirent* e = ::readdir(d)) {
        const std::string name = e->d_name;
        if (name.compare(0, prefix.size(), prefix) != 0) continue;
        char* end = nullptr;
        const long pid = std::strtol(name.c_str() + prefix.size(), &end, 10);
        if (pid <= 0 || end == name.c_str() + prefix.size() || *end != '-') continue;
        if (pid == long(::getpid())) continue;
        if (::kill(pid_t(pid), 0) == 0 || errno != ESRCH) continue;  // still running, or not ours to ask
        struct stat st;
        if (::fstatat(::dirfd(d), e->d_name, &st, AT_SYMLINK_NOFOLLOW) != 0) continue;
        if (!S_ISREG(st.st_mode) || st.st_uid != ::geteuid()) continue;
        if (::unlinkat(::dirfd(d), e->d_name, 0) == 0) ++removed;
    }
    ::closedir(d);
    return removed;
}

FileReplacement::FileReplacement(std::string tag) : tag_(std::move(tag)) {}

FileReplacement::~FileReplacement() {
    if (fd_ >= 0) ::close(fd_);
    if (!temp_.empty()) ::unlink(temp_.c_str());
}

Result FileReplacement::fail(int err) {
    if (fd_ >= 0) ::close(fd_);
    fd_ = -1;
    if (!temp_.empty()) ::unlink(temp_.c_str());
    temp_.clear();
    way_ = Way::none;
    return Result::from_errno(given_, err ? err : EIO);
}

void FileReplacement::keep_owner_and_mode() {
    // The owner first: a change of owner clears the set-id bits of the mode.
    if (::fchown(fd_, old_.st_uid, old_.st_gid) != 0) (void)::fchown(fd_, uid_t(-1), old_.st_gid);
    (void)::fchmod(fd_, old_.st_mode & 07777);
}

Result FileReplacement::begin(const std::string& path) {
    given_ = path;
    if (path.empty()) return Result::failure(path, "no file name");
    struct stat st;
    // A device or a pipe is opened by the name given: the links of
    // /dev/stdout end in a name such as "pipe:[N]" that is no path.
    const bool special = ::stat(path.c_str(), &st) == 0 && !S_ISREG(st.st_mode) && !S_ISDIR(st.st_mode);
    if (special) target_ = path;
    else if (const int err = follow_links(path, target_)) return Result::from_errno(path, err);
    if (special || ::stat(target_.c_str(), &st) == 0) {
        if (S_ISDIR(st.st_mode)) return Result::from_errno(path, EISDIR);
        if (!S_ISREG(st.st_mode)) {
            // Nothing can be renamed over a device or a pipe; without a
            // reader a pipe is refused rather than waited for.
            fd_ = ::open(target_.c_str(), O_WRONLY | O_TRUNC | O_NONBLOCK | O_CLOEXEC);
            if (fd_ < 0) return fail(errno);
            ::fcntl(fd_, F_SETFL, ::fcntl(fd_, F_GETFL) & ~O_NONBLOCK);
            way_ = Way::direct;
            return Result();
        }
        if (::faccessat(AT_FDCWD, target_.c_str(), W_OK, AT_EACCESS) != 0) return fail(errno);
        existing_ = true;
        old_ = st;
    } else if (errno != ENOENT) {
        return fail(errno);
    } else if (target_.back() == '/') {
        return fail(EISDIR);
    }

    folder_ = folder_of(target_);
    remove_stale_temporaries(folder_, tag_);
    int err = 0;
    if (unnamed_allowed_ && can_link_unnamed()) {
        fd_ = ::open(folder_.c_str(), O_TMPFILE | O_WRONLY | O_CLOEXEC, 0666);
        if (fd_ >= 0) way_ = Way::unnamed;
        else err = errno;
    }
    if (fd_ < 0 && err != EACCES && err != EROFS && err != ENOENT && err != ENOTDIR) {
        std::string name = temporary_prefix(folder_, tag_) + "XXXXXX";
        fd_ = ::mkostemp(name.data(), O_CLOEXEC);
        if (fd_ >= 0) {
            temp_ = name;
            way_ = Way::named;
            if (!existing_) (void)::fchmod(fd_, 0666 & ~current_umask());
        } else {
            err = errno;
        }
    }
    if (fd_ < 0 && existing_ && (err == EACCES || err == EPERM)) {
        // The file may be written but its folder not: make the contents
        // whole elsewhere, then copy them over the file.
        const char* tmp = std::getenv("TMPDIR");
        const std::string stage = tmp && *tmp ? tmp : "/tmp";
        fd_ = ::open(stage.c_str(), O_TMPFILE | O_RDWR | O_CLOEXEC, 0600);
        if (fd_ < 0) {
            std::string name = stage + "/." + tag_ + "-stage-XXXXXX";
            fd_ = ::mkostemp(name.data(), O_CLOEXEC);
            if (fd_ >= 0) ::unlink(name.c_str());
        }
        if (fd_ >= 0) way_ = Way::rewrite;
    }
    if (fd_ < 0) return fail(err);
    if (existing_ && way_ != Way::rewrite) keep_owner_and_mode();
    return Result();
}

Result FileReplacement::write(const void* data, size_t n) {
    if (fd_ < 0) return Result::from_errno(given_, EBADF);
    if (const int err = write_all(fd_, data, n)) return fail(err);
    size_ += n;
    return Result();
}

Result FileReplacement::link_into_place() {
    const std::string proc = "/proc/self/fd/" + std::to_string(fd_);
    auto link_to = [&](const std::string& name) {
        if (::linkat(fd_, "", AT_FDCWD, name.c_str(), AT_EMPTY_PATH) == 0) return 0;
        if (errno == EEXIST) return EEXIST;
        if (::linkat(AT_FDCWD, proc.c_str(), AT_FDCWD, name.c_str(), AT_SYMLINK_FOLLOW) == 0) return 0;
        return errno;
    };
    int err = existing_ ? EEXIST : link_to(target_);
    if (err == 0) return Result();
    if (err != EEXIST) return fail(err);
    // Over a file that is there: a name of our own beside it for the moment
    // of one rename.
    const std::string prefix = temporary_prefix(folder_, tag_);
    for (unsigned n = 0; err == EEXIST; ++n) {
        temp_ = prefix + std::to_string(n);
        err = link_to(temp_);
    }
    if (err != 0) {
        temp_.clear();
        return fail(err);
    }
    if (::rename(temp_.c_str(), target_.c_str()) != 0) return fail(errno);
    temp_.clear();
    return Result();
}

namespace {

// Copies bytes [from, to) of the staged contents to the same place in out;
// 0, or the errno of the failure.
int copy_range(int staged, int out, uint64_t from, uint64_t to) {
    static constexpr size_t kBlock = 256 * 1024;
    std::vector<uint8_t> block(kBlock);
    for (uint64_t at = from; at < to;) {
        const size_t want = size_t(to - at < kBlock ? to - at : kBlock);
        const ssize_t got = ::pread(staged, block.data(), want, off_t(at));
        if (got < 0 && errno == EINTR) continue;
        if (got <= 0) return got < 0 ? errno : EIO;
        if (const int err = pwrite_all(out, block.data(), size_t(got), off_t(at))) return err;
        at += uint64_t(got);
    }
    return 0;
}

// Where the file system cannot reserve space: the part of the new contents
// past the old end is written first, since a full disk can stop only that
// part (the old bytes are overwritten in blocks the file already has), and
// cutting the file back to its old length then undoes it. Holes in the old
// file would need new blocks too: the free space must hold them, or nothing
// is written. 0, or the errno that refuses the copy with the file as it was.
int reserve_by_writing(int staged, int out, uint64_t size) {
    struct stat st;
    if (::fstat(out, &st) != 0) return errno;
    const uint64_t old_size = uint64_t(st.st_size);
    const uint64_t allocated = uint64_t(st.st_blocks) * 512;
    const uint64_t kept = size < old_size ? size : old_size;
    if (allocated < kept) {
        struct statvfs fs;
        if (::fstatvfs(out, &fs) != 0) return errno;
        const uint64_t free_bytes = uint64_t(::geteuid() == 0 ? fs.f_bfree : fs.f_bavail) * fs.f_frsize;
        // The holes and, for the file system's own block lists, one block in
        // every 64 of the file.
        if (kept - allocated + kept / 64 + fs.f_frsize > free_bytes) return ENOSPC;
    }
    if (size <= old_size) return 0;
    if (const int err = copy_range(staged, out, old_size, size)) {
        if (::ftruncate(out, off_t(old_size)) == 0) (void)::fsync(out);
        return err;
    }
    return 0;
}

}  // namespace

Result FileReplacement::rewrite_in_place() {
    const int out = ::open(target_.c_str(), O_WRONLY | O_CLOEXEC);
    if (out < 0) return fail(errno);
    int err = 0;
    // Reserve the space first, so that a full disk stops the copy before it
    // starts.
    if (size_ > 0 && ::fallocate(out, 0, 0, off_t(size_)) != 0)
        err = errno == EOPNOTSUPP || errno == ENOSYS ? reserve_by_writing(fd_, out, size_) : errno;
    if (err == 0) err = copy_range(fd_, out, 0, size_);
    if (err == 0 && ::ftruncate(out, off_t(size_)) != 0) err = errno;
    if (err == 0 && ::fsync(out) != 0) err = errno;
    if (::close(out) != 0 && err == 0) err = errno;
    if (err != 0) return fail(err);
    return Result();
}

Result FileReplacement::commit() {
    if (fd_ < 0) return Result::from_errno(given_, EBADF);
    if (way_ == Way::direct) {
        const int fd = fd_;
        fd_ = -1;
        if (::close(fd) != 0) return Result::from_errno(given_, errno);
        return Result();
    }
    if (way_ != Way::rewrite && ::fsync(fd_) != 0) return fail(errno);
    Result placed;
    if (way_ == Way::unnamed) {
        placed = link_into_place();
    } else if (way_ == Way::rewrite) {
        placed = rewrite_in_place();
    } else {
        if (::close(fd_) != 0) return fail(errno);
        fd_ = -1;
        if (::rename(temp_.c_str(), target_.c_str()) != 0) return fail(errno);
        temp_.clear();
    }
    if (!placed) return placed;
    if (fd_ >= 0) {
        const int fd = fd_;
        fd_ = -1;
        ::close(fd);  // the contents are on the disk and in place
    }
    if (way_ != Way::rewrite) sync_folder(folder_);
    way_ = Way::none;
    return Result();
}

Result replace_file(const std::string& path, const void* data, size_t n, const std::string& tag) {
    FileReplacement r(tag);
    if (Result begun = r.begin(path); !begun) return begun;
    if (Result written = r.write(data, n); !written) return written;
    return r.commit();
}

}  // namespace quaverna
