/*
 * Keeps one folder per process, made at the first call of scratch_dir and removed when its static
 * owner is destroyed at a normal exit. The process id in the folder's name lets a later process
 * tell leftovers from folders still in use. Writing a file or making a subfolder goes through
 * scratch_dir, so either may be the first call. Those two abort on failure, while reading returns
 * false and emptying drops its errors.
 */
#include "fuzz/scratch.h"

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <system_error>
#include <unistd.h>

namespace fs = std::filesystem;

namespace fuzzing {

namespace {

// Folders of processes that ended without cleaning up (killed, timed out,
// crashed) are removed by the next process that starts.
void remove_orphans(const std::string& base) {
    std::error_code ec;
    for (auto it = fs::directory_iterator(base, ec); !ec && it != fs::directory_iterator(); it.increment(ec)) {
        const std::string name = it->path().filename().string();
        if (name.rfind("qvfuzz-", 0) != 0) continue;
        const long pid = std::strtol(name.c_str() + 7, nullptr, 10);
        std::error_code ec2;
        // The number ends at the dash, so "qvfuzz-1234-abcdef" gives 1234; a name without a number
        // gives 0 and is left alone.
        if (pid > 0 && !fs::exists("/proc/" + std::to_string(pid), ec2)) fs::remove_all(it->path(), ec2);
    }
}

std::string make_dir() {
    std::error_code ec;
    std::string base = fs::is_directory("/dev/shm", ec) ? "/dev/shm" : fs::temp_directory_path(ec).string();
    remove_orphans(base);
    std::string pattern = base + "/qvfuzz-" + std::to_string(::getpid()) + "-XXXXXX";
    // mkdtemp replaces the X's in place, so pattern holds the real path afterwards.
    if (::mkdtemp(pattern.data()) == nullptr) {
        std::perror("fuzz: cannot make a scratch folder");
        std::abort();
    }
    return pattern;
}

struct Scratch {
    std::string dir = make_dir();
    pid_t owner = ::getpid();
    ~Scratch() {
        // A forked child (a fork server, a death test) leaves the folder to its parent.
        if (::getpid() != owner) return;
        std::error_code ec;
        fs::remove_all(dir, ec);
    }
};

}  // namespace

const std::string& scratch_dir() {
    static Scratch s;
    return s.dir;
}

std::string write_scratch(const std::string& name, const unsigned char* data, std::size_t size) {
    std::string path = scratch_dir() + "/" + name;
    std::FILE* f = std::fopen(path.c_str(), "wb");
    // Empty input skips fwrite. The result of fclose counts too, because buffered bytes may fail
    // to reach the file only then.
    if (f == nullptr || (size > 0 && std::fwrite(data, 1, size, f) != size) || std::fclose(f) != 0) {
        std::perror(path.c_str());
        std::abort();
    }
    return path;
}

bool read_file(const std::string& path, std::string& out) {
    std::ifstream in(path, std::ios::binary);
    if (!in) return false;
    out.assign(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
    return true;
}

void empty_dir(const std::string& folder) {
    std::error_code ec;
    for (const fs::directory_entry& e : fs::directory_iterator(folder, ec)) fs::remove_all(e.path(), ec);
}

std::string fresh_subdir() {
    std::string pattern = scratch_dir() + "/run-XXXXXX";
    if (::mkdtemp(pattern.data()) == nullptr) {
        std::perror("fuzz: cannot make a run folder");
        std::abort();
    }
    return pattern;
}

}  // namespace fuzzing
