// The converter killed at any moment of a large in-place conversion, or
// short of disk, never costs the user the source.
#include <gtest/gtest.h>

#include <signal.h>
#include <sys/mount.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "../support/files.h"

namespace fs = std::filesystem;

namespace {

std::string read_all(const fs::path& p) { return qvtest::slurp(p); }

void write_all(const fs::path& p, const std::string& bytes) {
    std::ofstream out(p, std::ios::binary | std::ios::trunc);
    out.write(bytes.data(), std::streamsize(bytes.size()));
    ASSERT_TRUE(out.good()) << p;
}

void put16(std::string& s, size_t at, int v) {
    s[at] = char(v & 0xFF);
    s[at + 1] = char((v >> 8) & 0xFF);
}

// A 16-colour picture of pseudo-random colours with a few runs in each line,
// so that both the literal and the run paths of the decoder are busy.
std::string make_pcx(int width, int height, uint32_t seed) {
    const int bpl = (width + 15) / 16 * 2;
    std::string s(128, '\0');
    s[0] = 10, s[1] = 5, s[2] = 1, s[3] = 1;
    put16(s, 8, width - 1);
    put16(s, 10, height - 1);
    s[65] = 4;
    put16(s, 66, bpl);
    s.reserve(128 + size_t(height) * 4 * bpl * 5 / 4);
    uint32_t r = seed;
    for (int y = 0; y < height; ++y) {
        for (int i = 0; i < 4 * bpl;) {
            r = r * 1664525u + 1013904223u;
            const uint8_t v = uint8_t(r >> 24);
            if ((r & 0x1F) == 0 && i + 20 <= 4 * bpl) {
                s += char(0xC0 | 20);
                s += char(v);
                i += 20;
                continue;
            }
            if ((v & 0xC0) == 0xC0) s += char(0xC1);
            s += char(v);
            ++i;
        }
    }
    return s;
}

struct Finished {
    int status = -1;     // exit status, or -1 when killed
    std::string output;  // standard output and error together
};

// Runs the converter in dir with its output captured.
Finished run_monopix(const fs::path& dir, const std::string& args) {
    const std::string cmd = "cd '" + dir.string() + "' && '" MONOPIX_EXE "' " + args + " 2>&1";
    Finished r;
    FILE* p = ::popen(cmd.c_str(), "r");
    if (p == nullptr) return r;
    char buf[512];
    size_t n;
    while ((n = std::fread(buf, 1, sizeof buf, p)) > 0) r.output.append(buf, n);
    const int st = ::pclose(p);
    r.status = WIFEXITED(st) ? WEXITSTATUS(st) : -1;
    return r;
}

// Runs "monopix name name" in dir under strace, which delivers SIGKILL at
// the system call that `point` names (strace's -e inject syntax, such as
// "write:when=5"); or, with no point, only traces the calls of `trace` into
// log. Returns the wait status of strace, which ends as its tracee did.
int run_traced(const fs::path& dir, const std::string& name, const std::string& point, const std::string& trace = "",
               const fs::path& log = "/dev/null") {
    const pid_t pid = ::fork();
    if (pid == 0) {
        if (::chdir(dir.c_str()) != 0) ::_exit(127);
        std::freopen("/dev/null", "w", stdout);
        std::freopen("/dev/null", "w", stderr);
        // The leak checker of a sanitizer build traces the process itself,
        // which a process already traced cannot be.
        const char* asan = std::getenv("ASAN_OPTIONS");
        const std::string options = std::string(asan ? asan : "") + (asan && *asan ? ":" : "") + "detect_leaks=0";
        ::setenv("ASAN_OPTIONS", options.c_str(), 1);
        const std::string expr = point.empty() ? "trace=" + trace : "inject=" + point + ":signal=KILL";
        ::execlp("strace", "strace", "-f", "-qq", "-o", log.c_str(), "-e", expr.c_str(), MONOPIX_EXE, name.c_str(),
                 name.c_str(), static_cast<char*>(nullptr));
        ::_exit(127);
    }
    int st = 0;
    if (pid < 0 || ::waitpid(pid, &st, 0) != pid) return -1;
    return st;
}

bool killed(int st) {
    return (WIFSIGNALED(st) && WTERMSIG(st) == SIGKILL) || (WIFEXITED(st) && WEXITSTATUS(st) == 128 + SIGKILL);
}

bool strace_works() {
    return std::system("strace -qq -o /dev/null -e inject=getpid:error=EPERM true >/dev/null 2>&1") == 0;
}

// How many of the traced calls named `what` the process's first thread
// made: strace counts the calls for its injections thread by thread, and a
// sanitizer build makes calls of its own in other threads.
size_t count_first_thread_calls(const fs::path& log, const std::string& what) {
    std::ifstream in(log);
    std::string first;
    size_t n = 0;
    for (std::string line; std::getline(in, line);) {
        const std::string pid = line.substr(0, line.find(' '));
        if (first.empty()) first = pid;
        n += pid == first && line.find(what) != std::string::npos;
    }
    return n;
}

class MonopixFaults : public ::testing::Test {
protected:
    void SetUp() override { ASSERT_FALSE(dir.empty()); }
    qvtest::ScratchDir scratch{"qv-faults-"};
    fs::path dir = scratch.path();
};

// Killed at chosen system calls of an in-place conversion (reads, every
// write, the flush, the link and the rename, the flush of the folder), the
// converter leaves the source either as it was or the whole result, and no
// temporary that outlives the next run in the folder. The points are
// counted calls, not moments, so the test holds at any load.
TEST_F(MonopixFaults, KilledAnywhereInPlaceLeavesTheSourceWhole) {
    if (!strace_works()) GTEST_SKIP() << "strace cannot trace here (not installed, or no ptrace)";
    const std::string picture = make_pcx(1600, 1200, 7);
    write_all(dir / "pic.pcx", picture);
    ASSERT_EQ(run_monopix(dir, "pic.pcx done.pcx").status, 0);
    const std::string converted = read_all(dir / "done.pcx");
    ASSERT_GT(converted.size(), 128u);

    // How many writes a whole run makes in its first thread.
    const fs::path log = dir.string() + ".log";
    ASSERT_EQ(run_traced(dir, "pic.pcx", "", "write", log), 0);
    const size_t writes = count_first_thread_calls(log, " write(");
    fs::remove(log);
    ASSERT_GE(writes, 4u);
    ASSERT_EQ(read_all(dir / "pic.pcx"), converted);

    std::vector<std::string> points = {"read:when=1",   "read:when=3",     "fsync:when=1",
                                       "/^link:when=1", "/^rename:when=1", "fsync:when=2"};
    for (size_t n = 1; n <= writes; ++n) points.push_back("write:when=" + std::to_string(n));
    auto temporaries = [&] {
        std::vector<std::string> t;
        for (const auto& e : fs::directory_iterator(dir)) {
            const std::string f = e.path().filename().string();
            if (f != "pic.pcx" && f != "done.pcx") t.push_back(f);
        }
        return t;
    };
    int before_rename = 0, after_rename = 0;
    for (const std::string& point : points) {
        SCOPED_TRACE(point);
        write_all(dir / "pic.pcx", picture);
        const int st = run_traced(dir, "pic.pcx", point);
        ASSERT_TRUE(killed(st)) << "the run was not killed there: status " << st;
        const std::string now = read_all(dir / "pic.pcx");
        EXPECT_TRUE(now == picture || now == converted)
            << "the source is neither the original nor the result (" << now.size() << " bytes)";
        ++(now == picture ? before_rename : after_rename);
        // Only a kill between the link and the rename can leave a name
        // behind, and the next run in the folder removes it.
        const std::vector<std::string> left = temporaries();
        if (point.rfind("/^rename", 0) != 0) {
            EXPECT_TRUE(left.empty()) << "left " << left.front();
        }
        write_all(dir / "pic.pcx", picture);
        ASSERT_EQ(run_monopix(dir, "pic.pcx pic.pcx").status, 0);
        EXPECT_EQ(read_all(dir / "pic.pcx"), converted);
        const std::vector<std::string> after = temporaries();
        EXPECT_TRUE(after.empty()) << "the next run left " << after.front();
    }
    EXPECT_GT(before_rename, 0);
    EXPECT_GT(after_rename, 0);
}

TEST_F(MonopixFaults, ResultOnAFullDeviceFailsWithAMessage) {
    if (!fs::exists("/dev/full")) GTEST_SKIP() << "no /dev/full";
    const std::string picture = make_pcx(640, 480, 3);
    write_all(dir / "pic.pcx", picture);
    const Finished r = run_monopix(dir, "pic.pcx /dev/full");
    EXPECT_EQ(r.status, 1) << r.output;
    EXPECT_NE(r.output.find("cannot write the result"), std::string::npos) << r.output;
    EXPECT_EQ(read_all(dir / "pic.pcx"), picture);
}

// A small file system of its own, filled so that the source fits and the
// result does not. Needs the right to mount; skipped without it.
class FullFileSystem : public MonopixFaults {
protected:
    void SetUp() override {
        MonopixFaults::SetUp();
        mnt = dir / "small";
        fs::create_directory(mnt);
        if (::mount("tmpfs", mnt.c_str(), "tmpfs", MS_NOSUID | MS_NODEV, "size=1m") != 0)
            GTEST_SKIP() << "cannot mount a small tmpfs here";
        mounted = true;
    }
    void TearDown() override {
        if (mounted) ::umount2(mnt.c_str(), MNT_DETACH);
        MonopixFaults::TearDown();
    }
    // Takes all but about `spare` bytes of the file system.
    void fill_leaving(uintmax_t spare) {
        const fs::space_info sp = fs::space(mnt);
        ASSERT_GT(sp.available, spare);
        write_all(mnt / "filler", std::string(size_t(sp.available - spare), 'x'));
    }
    fs::path mnt;
    bool mounted = false;
};

TEST_F(FullFileSystem, InPlaceAndBesideFailWithAMessageAndKeepTheSource) {
    const std::string picture = make_pcx(1600, 300, 11);
    write_all(mnt / "pic.pcx", picture);
    fill_leaving(16 * 1024);
    struct Case {
        const char* args;
        const char* result;  // must not exist afterwards; null for in place
    } const kCases[] = {{"pic.pcx pic.pcx", nullptr}, {"pic.pcx out.pcx", "out.pcx"}};
    for (const Case& c : kCases) {
        const Finished r = run_monopix(mnt, c.args);
        EXPECT_EQ(r.status, 1) << c.args << ": " << r.output;
        EXPECT_NE(r.output.find("cannot write the result"), std::string::npos) << c.args << ": " << r.output;
        EXPECT_EQ(read_all(mnt / "pic.pcx"), picture) << c.args;
        if (c.result) {
            EXPECT_FALSE(fs::exists(mnt / c.result)) << c.args;
        }
        for (const auto& e : fs::directory_iterator(mnt)) {
            EXPECT_TRUE(e.path().filename() == "pic.pcx" || e.path().filename() == "filler")
                << c.args << " left " << e.path();
        }
    }
}

}  // namespace
