#pragma once
// What the tests that run a program as a process need: its argument vector,
// and its output read to the end from several descriptors at once.
#include <poll.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <string>
#include <utility>
#include <vector>

namespace qvtest {

// The strings as execv takes them; valid while args lives.
inline std::vector<char*> argv_of(std::vector<std::string>& args) {
    std::vector<char*> v;
    for (std::string& a : args) v.push_back(a.data());
    v.push_back(nullptr);
    return v;
}

// Reads every fd to its end, at most `seconds` long (a guard: no test waits
// for a time to pass), closing each; false on timeout.
inline bool drain(std::vector<std::pair<int, std::string*>> fds, int seconds) {
    const auto until = std::chrono::steady_clock::now() + std::chrono::seconds(seconds);
    while (!fds.empty()) {
        if (std::chrono::steady_clock::now() > until) return false;
        std::vector<pollfd> p;
        for (auto& f : fds) p.push_back({f.first, POLLIN, 0});
        if (poll(p.data(), p.size(), 100) < 0 && errno != EINTR) return false;
        for (size_t i = fds.size(); i-- > 0;) {
            if (!(p[i].revents & (POLLIN | POLLHUP | POLLERR))) continue;
            char buf[4096];
            const ssize_t n = read(fds[i].first, buf, sizeof buf);
            if (n > 0) {
                fds[i].second->append(buf, size_t(n));
            } else {
                close(fds[i].first);
                fds.erase(fds.begin() + long(i));
            }
        }
    }
    return true;
}

}  // namespace qvtest
