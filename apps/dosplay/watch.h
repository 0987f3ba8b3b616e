#pragma once
// dosplay --watch: the files a script depends on, a watch that tells when
// one of them was written, and the loop that plays the script again then.
#include <poll.h>
#include <sys/inotify.h>
#include <sys/stat.h>
#include <unistd.h>

#include <map>
#include <set>
#include <string>
#include <tuple>
#include <vector>

namespace quaverna {

// Tells when one of a set of files was written: inotify on the folders
// that hold them (editors often write a new file and rename it over the
// old one, which a watch on the file itself would miss), or, where inotify
// is missing, a look at each file's time and size.
class FileWatch {
public:
    FileWatch() { fd_ = inotify_init1(IN_NONBLOCK | IN_CLOEXEC); }
    ~FileWatch() {
        if (fd_ >= 0) close(fd_);
    }
    FileWatch(const FileWatch&) = delete;
    FileWatch& operator=(const FileWatch&) = delete;

    // The files to watch from now on, replacing the earlier set.
    void watch(const std::vector<std::string>& paths) {
        for (const auto& [wd, dir] : dirs_) inotify_rm_watch(fd_, wd);
        dirs_.clear();
        files_.clear();
        stamps_.clear();
        for (const std::string& path : paths) {
            const size_t slash = path.find_last_of('/');
            const std::string dir = slash == std::string::npos ? "." : path.substr(0, slash + 1);
            const std::string name = slash == std::string::npos ? path : path.substr(slash + 1);
            files_.insert({dir, name});
            stamps_[path] = stamp(path);
            if (fd_ >= 0 && !watched(dir)) {
                const int wd = inotify_add_watch(fd_, dir.c_str(), IN_CLOSE_WRITE | IN_MOVED_TO);
                if (wd >= 0) dirs_[wd] = dir;
            }
        }
    }

    // True when a watched file was written since the last call; waits at
    // most timeout_ms for it.
    bool changed(int timeout_ms) {
        if (fd_ < 0 || dirs_.empty()) return poll_stamps(timeout_ms);
        pollfd p{fd_, POLLIN, 0};
        if (poll(&p, 1, timeout_ms) <= 0) return false;
        bool hit = false;
        alignas(inotify_event) char buf[8192];
        ssize_t n;
        while ((n = read(fd_, buf, sizeof buf)) > 0) {
            for (char* at = buf; at < buf + n;) {
                const auto* e = reinterpret_cast<const inotify_event*>(at);
                auto dir = dirs_.find(e->wd);
                if (dir != dirs_.end() && e->len > 0 && files_.count({dir->second, e->name})) hit = true;
                at += sizeof(inotify_event) + e->len;
            }
        }
        return hit;
    }

private:
    using Stamp = std::tuple<long long, long long, long long, long long>;

    static Stamp stamp(const std::string& path) {
        struct stat st {};
        if (stat(path.c_str(), &st) != 0) return {};
        return {st.st_mtim.tv_sec, st.st_mtim.tv_nsec, st.st_size, st.st_ino};
    }

    bool watched(const std::string& dir) const {
        for (const auto& [wd, d] : dirs_)
            if (d == dir) return true;
        return false;
    }

    bool poll_stamps(int timeout_ms) {
        const int step = 50;
        for (int waited = 0;; waited += step) {
            bool hit = false;
            for (auto& [path, old] : stamps_) {
                const Stamp now = stamp(path);
                if (now != old) hit = true;
                old = now;
            }
            if (hit || waited >= timeout_ms) return hit;
            usleep(useconds_t(std::min(step, timeout_ms - waited)) * 1000);
        }
    }

    int fd_ = -1;
    std::map<int, std::string> dirs_;
    std::set<std::pair<std::string, std::string>> files_;
    std::map<std::string, Stamp> stamps_;
};

namespace dosplay {

struct Session;

// The script and the files whose names its text holds in quotes (scripts
// it plays or loads, fonts) and that exist, with the ones they name in
// turn; at most 64.
std::vector<std::string> script_files(const std::string& script);

// Plays the script, then again on a fresh screen whenever it or a file it
// names is written (a script still running is stopped for it), until a key
// or the window's close. The exit status.
int watch(const Session& s);

}  // namespace dosplay

}  // namespace quaverna
