// The programs under planted conditions: standard output that takes no
// bytes (/dev/full, a closed stream, a full file system), standard output
// as a pipe named /dev/stdout, a --save over the script being played, a
// background job's terminal, options mistyped, an empty menu line.
#include <gtest/gtest.h>

#include <fcntl.h>
#include <poll.h>
#include <pty.h>
#include <signal.h>
#include <sys/mount.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <termios.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "../support/files.h"
#include "../support/process.h"

namespace fs = std::filesystem;

namespace {

struct Finished {
    int status = -1;  // exit status; -1 when it did not exit by itself
    std::string out, err;
};

// Where the child's standard output goes.
enum class Out { pipe, closed, file };

using qvtest::argv_of;
using qvtest::drain;

// The address space a child may take; 0: no limit.
rlim_t g_address_limit = 0;
// When set, standard input is this file instead of the pipe.
std::string g_stdin_path;

// Runs args in dir in a session of its own (no terminal), with input on
// standard input and standard output as asked (out_file for Out::file).
Finished run(std::vector<std::string> args, const fs::path& dir, Out out = Out::pipe, const std::string& out_file = "",
             const std::string& input = "") {
    int in[2], o[2], e[2];
    if (pipe(in) || pipe(o) || pipe(e)) return {};
    const pid_t pid = fork();
    if (pid == 0) {
        setsid();
        if (g_address_limit) {
            const struct rlimit l { g_address_limit, g_address_limit };
            setrlimit(RLIMIT_AS, &l);
        }
        dup2(in[0], 0);
        if (!g_stdin_path.empty()) {
            const int fd = open(g_stdin_path.c_str(), O_RDONLY);
            if (fd < 0) _exit(125);
            dup2(fd, 0);
            close(fd);
        }
        dup2(e[1], 2);
        if (out == Out::pipe) {
            dup2(o[1], 1);
        } else if (out == Out::closed) {
            close(1);
        } else {
            const int fd = open(out_file.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
            if (fd < 0) _exit(126);
            dup2(fd, 1);
            close(fd);
        }
        for (int fd : {in[0], in[1], o[0], o[1], e[0], e[1]}) close(fd);
        if (chdir(dir.c_str()) != 0) _exit(127);
        execv(args[0].c_str(), argv_of(args).data());
        _exit(127);
    }
    close(in[0]);
    close(o[1]);
    close(e[1]);
    signal(SIGPIPE, SIG_IGN);
    if (!input.empty() && write(in[1], input.data(), input.size()) < 0) {}
    close(in[1]);
    Finished r;
    if (!drain({{o[0], &r.out}, {e[0], &r.err}}, 60)) kill(pid, SIGKILL);
    int st = 0;
    waitpid(pid, &st, 0);
    r.status = WIFEXITED(st) ? WEXITSTATUS(st) : -1;
    return r;
}

void write_file(const fs::path& p, const std::string& bytes) {
    std::ofstream(p, std::ios::binary | std::ios::trunc) << bytes;
}

class ProgramFaults : public ::testing::Test {
protected:
    void SetUp() override { ASSERT_FALSE(dir.empty()); }
    qvtest::ScratchDir scratch{"qv-pfaults-"};
    fs::path dir = scratch.path();
};

const char kLost[] = "cannot write standard output";

}  // namespace

TEST_F(ProgramFaults, AWriteToStandardOutputThatIsLostFailsWithAMessage) {
    write_file(dir / "p.vec", "print \"some words\";\r\nend\r\n");
    struct Case {
        std::vector<std::string> args;
        Out out;
        const char* reason;  // after kLost: ": reason"; null for none given
    } const kCases[] = {
        {{DOSPLAY, "--headless", "p.vec"}, Out::file, "No space left on device"},
        {{DOSPLAY, "--headless", "p.vec"}, Out::closed, "Bad file descriptor"},
        {{DOSPLAY, "--help"}, Out::file, "No space left on device"},
        {{DOSDEMO, "--help"}, Out::file, "No space left on device"},
        {{DOSDEMO, "--version"}, Out::closed, "Bad file descriptor"},
        {{MONOPIX}, Out::file, "No space left on device"},
        {{MONOPIX, "a.pcx", "b.pcx", "0101"}, Out::closed, "Bad file descriptor"},
    };
    for (const Case& c : kCases) {
        const Finished r = run(c.args, dir, c.out, "/dev/full");
        const std::string what = c.args[1 % c.args.size()] + (c.out == Out::closed ? " >&-" : " > /dev/full");
        EXPECT_EQ(r.status, 1) << what << ": " << r.err;
        EXPECT_NE(r.err.find(std::string(kLost) + ": " + c.reason), std::string::npos) << what << ": " << r.err;
    }
    // The same programs into a pipe: nothing lost, nothing said.
    for (const Case& c : kCases) {
        if (c.args.size() > 2) continue;
        const Finished r = run(c.args, dir);
        EXPECT_EQ(r.err.find(kLost), std::string::npos) << c.args[0] << ": " << r.err;
    }
}

TEST_F(ProgramFaults, StandardOutputOnAFullFileSystemFails) {
    const fs::path mnt = dir / "small";
    fs::create_directory(mnt);
    if (::mount("tmpfs", mnt.c_str(), "tmpfs", MS_NOSUID | MS_NODEV, "size=64k") != 0)
        GTEST_SKIP() << "cannot mount a small tmpfs here (needs root)";
    struct Unmount {
        fs::path at;
        ~Unmount() { ::umount2(at.c_str(), MNT_DETACH); }
    } unmount{mnt};
    // 256 KiB of output, four times the file system.
    write_file(dir / "much.vec", "for i = 1 to 8192\r\nprint \"0123456789012345678901234567890\";\r\nnext\r\nend\r\n");
    const Finished r = run({DOSPLAY, "--headless", "much.vec"}, dir, Out::file, (mnt / "out.txt").string());
    EXPECT_EQ(r.status, 1) << r.err;
    EXPECT_NE(r.err.find(kLost), std::string::npos) << r.err;
}

TEST_F(ProgramFaults, PicturesGoToStandardOutputThroughAPipe) {
    write_file(dir / "t.vec", "line(0, 0, 639, 479)\r\nend\r\n");
    ASSERT_EQ(run({DOSPLAY, "--headless", "--save", "pic.pcx", "--save", "calls.txt", "t.vec"}, dir).status, 0);
    const std::string calls = qvtest::slurp(dir / "calls.txt");
    ASSERT_FALSE(calls.empty());
    // monopix: the picture alone on standard output, the product list on
    // standard error.
    Finished r = run({MONOPIX, "pic.pcx", "/dev/stdout"}, dir);
    EXPECT_EQ(r.status, 0) << r.err;
    ASSERT_GE(r.out.size(), 128u) << r.err;
    EXPECT_EQ(r.out[0], '\x0A') << "no PCX picture on standard output";
    EXPECT_EQ(r.out.find("Also in the QUAVERNA"), std::string::npos);
    EXPECT_NE(r.err.find("Also in the QUAVERNA"), std::string::npos) << r.err;
    // Written to a file, the same picture.
    ASSERT_EQ(run({MONOPIX, "pic.pcx", "bw.pcx"}, dir).status, 0);
    EXPECT_EQ(r.out, qvtest::slurp(dir / "bw.pcx"));
    // dosplay's --save through a link to /dev/stdout.
    fs::create_symlink("/dev/stdout", dir / "out.txt");
    r = run({DOSPLAY, "--headless", "--save", "out.txt", "t.vec"}, dir);
    EXPECT_EQ(r.status, 0) << r.err;
    EXPECT_EQ(r.out, calls);
}

TEST_F(ProgramFaults, ASaveOverTheScriptOrAFileItPlaysIsRefused) {
    const std::string top = "play(\"part.txt\")\r\nline(0, 0, 9, 9)\r\nend\r\n";
    const std::string part = "line(5, 5, 20, 20)\r\nend\r\n";
    write_file(dir / "top.txt", top);
    write_file(dir / "part.txt", part);
    fs::create_symlink("top.txt", dir / "link.txt");
    for (const char* save : {"top.txt", "part.txt", "link.txt", "./top.txt"}) {
        const Finished r = run({DOSPLAY, "--headless", "--save", save, "--save", "pic.png", "top.txt"}, dir);
        EXPECT_EQ(r.status, 1) << save;
        EXPECT_NE(r.err.find(std::string("cannot write ") + save + ": it is the script played or a file it plays"),
                  std::string::npos)
            << save << ": " << r.err;
        EXPECT_EQ(qvtest::slurp(dir / "top.txt"), top) << save;
        EXPECT_EQ(qvtest::slurp(dir / "part.txt"), part) << save;
        EXPECT_TRUE(fs::exists(dir / "pic.png")) << "the other files are written: " << save;
        fs::remove(dir / "pic.png");
    }
    // In the menu too.
    const Finished r = run({DOSPLAY, "--headless", "--save", "top.txt"}, dir, Out::pipe, "", "3\ntop.txt\n4\n");
    EXPECT_EQ(r.status, 1);
    EXPECT_EQ(qvtest::slurp(dir / "top.txt"), top);
}

TEST_F(ProgramFaults, MistypedOptionsAreUsageErrors) {
    for (const char* program : {DOSPLAY, DOSDEMO}) {
        for (const char* option : {"-headless", "--headles", "--head", "-save=x.png", "--sav=x.png", "-hx"}) {
            const Finished r = run({program, option}, dir, Out::pipe, "", "4\n3\n");
            EXPECT_EQ(r.status, 2) << program << " " << option;
            EXPECT_EQ(r.out, "") << program << " " << option;
            EXPECT_NE(r.err.find("unknown argument"), std::string::npos) << program << " " << option << ": " << r.err;
        }
        // What is right goes on working.
        EXPECT_EQ(run({program, "-h"}, dir).status, 0) << program;
        EXPECT_EQ(run({program, "--help"}, dir).status, 0) << program;
    }
}

TEST_F(ProgramFaults, AnEmptyFileNameLineInTheMenuNamesNoFile) {
    write_file(dir / "t.vec", "print \"played\";\r\nend\r\n");
    // Before, the empty line was skipped and t.vec taken as the name.
    const Finished r = run({DOSPLAY, "--headless"}, dir, Out::pipe, "", "3\n\nt.vec\n4\n");
    EXPECT_EQ(r.status, 0) << r.err;
    EXPECT_EQ(r.out.find("played"), std::string::npos) << r.out;
}

namespace {

// The player on a pseudo-terminal that is its controlling terminal: in the
// foreground process group, or as a background job of it. Returns what the
// terminal showed; status as for run, and stopped when a signal stopped it.
struct OnTerminal {
    int status = -1;
    bool stopped = false;
    std::string shown;
};

OnTerminal on_terminal(std::vector<std::string> args, const fs::path& dir, bool background) {
    OnTerminal t;
    int master = -1;
    const pid_t leader = forkpty(&master, nullptr, nullptr, nullptr);
    if (leader < 0) return t;
    if (leader == 0) {
        // The session leader: the shell of the terminal.
        if (chdir(dir.c_str()) != 0) _exit(127);
        const int null = open("/dev/null", O_RDWR);
        const pid_t job = fork();
        if (job == 0) {
            if (background) setpgid(0, 0);  // a job of its own, not the foreground one
            dup2(null, 0);
            dup2(null, 1);
            dup2(null, 2);
            signal(SIGTTOU, SIG_DFL);
            signal(SIGTTIN, SIG_DFL);
            execv(args[0].c_str(), argv_of(args).data());
            _exit(127);
        }
        int st = 0;
        waitpid(job, &st, WUNTRACED);
        if (WIFSTOPPED(st)) {
            kill(job, SIGKILL);
            waitpid(job, &st, 0);
            _exit(100);
        }
        _exit(WIFEXITED(st) ? WEXITSTATUS(st) : 101);
    }
    const auto until = std::chrono::steady_clock::now() + std::chrono::seconds(60);
    for (;;) {
        pollfd p{master, POLLIN, 0};
        if (std::chrono::steady_clock::now() > until) {
            kill(leader, SIGKILL);
            break;
        }
        if (poll(&p, 1, 100) <= 0) continue;
        char buf[4096];
        const ssize_t n = read(master, buf, sizeof buf);
        if (n <= 0) break;  // EIO once the terminal has no process left
        t.shown.append(buf, size_t(n));
    }
    int st = 0;
    waitpid(leader, &st, 0);
    close(master);
    const int code = WIFEXITED(st) ? WEXITSTATUS(st) : -1;
    t.stopped = code == 100;
    t.status = code == 100 || code == 101 ? -1 : code;
    return t;
}

}  // namespace

TEST_F(ProgramFaults, ABackgroundJobLeavesTheTerminalAlone) {
    // More statements than the player runs between two looks for a key.
    write_file(dir / "a.vec", "for i = 1 to 500\r\nline(0, 0, i, 479)\r\nnext\r\nend\r\n");
    const OnTerminal t = on_terminal({DOSPLAY, "--headless", "--save", "a.png", "a.vec"}, dir, true);
    EXPECT_FALSE(t.stopped) << "the job was stopped for taking the terminal";
    EXPECT_EQ(t.status, 0);
    EXPECT_TRUE(fs::exists(dir / "a.png"));
}

TEST_F(ProgramFaults, TheHeapReportEndsItsLinesOnceOnATerminal) {
    write_file(dir / "a.vec", "line(0, 0, 9, 9)\r\nend\r\n");
    const OnTerminal t = on_terminal({DOSPLAY, "--headless", "a.vec"}, dir, false);
    EXPECT_EQ(t.status, 0);
    const size_t at = t.shown.find("before:");
    ASSERT_NE(at, std::string::npos) << t.shown;
    EXPECT_EQ(t.shown.find("\r\r\n"), std::string::npos) << t.shown;
    EXPECT_NE(t.shown.find("\r\nheapcheck:1\r\n", at), std::string::npos) << t.shown;
}

#if defined(__SANITIZE_ADDRESS__)
#define QV_UNDER_ASAN 1
#elif defined(__has_feature)
#if __has_feature(address_sanitizer)
#define QV_UNDER_ASAN 1
#endif
#endif

TEST_F(ProgramFaults, OrvaneKeepsItsCallsOnlyForAVectorSaveAndRunsOutOfMemoryWithAMessage) {
#ifdef QV_UNDER_ASAN
    GTEST_SKIP() << "the sanitizer's shadow memory takes no limit of the address space";
#endif
    std::vector<std::string> args = {ORVANE, "--headless"};
    for (int i = 0; i < 150; ++i) args.push_back("--click=left");
    // Every click's calls kept would take more than 300 MB.
    g_address_limit = rlim_t(256) << 20;
    std::vector<std::string> png = args;
    png.push_back("--save=pic.png");
    Finished r = run(png, dir);
    EXPECT_EQ(r.status, 0) << r.err;
    EXPECT_TRUE(fs::exists(dir / "pic.png"));
    // Kept for an SVG, the calls run out of memory: a message, not an abort.
    std::vector<std::string> svg = args;
    svg.push_back("--save=pic.svg");
    r = run(svg, dir);
    g_address_limit = 0;
    EXPECT_EQ(r.status, 1) << r.err;
    EXPECT_NE(r.err.find("orvane: out of memory"), std::string::npos) << r.err;
}

TEST_F(ProgramFaults, AScriptTakesNoMoreMemoryThanItsBudget) {
    std::string arrays;
    for (int i = 0; i < 300; ++i) arrays += "a" + std::to_string(i) + "[16777216];\r\n";
    const std::string twelve_mb = "s = \"x = 1:\"\r\nfor i = 1 to 21\r\nputtoken(s, s)\r\nnext\r\n";
    struct Case {
        const char* what;
        std::string script;
        std::vector<std::string> options;
        const char* message;  // the start of what it says
    } const kCases[] = {
        {"kept calls of an endless drawing",
         "#top\r\nline(0, 0, 639, 479)\r\ngoto top\r\n",
         {"--memory", "16", "--save", "calls.txt"},
         "line: 2\nfile: t.vec\nMemory allocation error\n"},
        {"300 arrays of 2^24", arrays, {"--memory", "16"}, "line: 1\nfile: t.vec\nMemory allocation error\n"},
        {"doubling a string",
         "s = \"x\"\r\nfor i = 1 to 40\r\nputtoken(s, s)\r\nnext\r\n",
         {"--memory", "16"},
         "line: 3\nfile: t.vec\nMemory allocation error\n"},
        // Its token memo is 64 bytes a character: 800 MB for 12.6 MB.
        {"splay of a 12.6 MB string", twelve_mb + "splay(s)\r\n", {"--memory", "64"}, "Memory allocation error\n"},
    };
    for (const Case& c : kCases) {
        write_file(dir / "t.vec", c.script);
        std::vector<std::string> args = {DOSPLAY, "--headless"};
        args.insert(args.end(), c.options.begin(), c.options.end());
        args.push_back("t.vec");
        const Finished r = run(args, dir);
        EXPECT_EQ(r.status, 1) << c.what << ": " << r.err;
        EXPECT_EQ(r.out.substr(0, std::string(c.message).size()), c.message) << c.what << ": " << r.out.substr(0, 300);
        EXPECT_NE(r.err.find("before:0,after:0\r\nheapcheck:1"), std::string::npos) << c.what << ": " << r.err;
    }
    // In the menu the player goes on, with the same budget for each run.
    write_file(dir / "small.vec", "a[1000];\r\nprint \"small\";\r\n");
    write_file(dir / "t.vec", arrays);
    const Finished r =
        run({DOSPLAY, "--headless", "--memory", "16"}, dir, Out::pipe, "", "3\nt.vec\n3\nsmall.vec\n3\nt.vec\n4\n");
    EXPECT_EQ(r.status, 0) << r.err;
    size_t errors = 0;
    for (size_t at = r.out.find("Memory allocation error"); at != std::string::npos;
         at = r.out.find("Memory allocation error", at + 1))
        ++errors;
    EXPECT_EQ(errors, 2u) << r.out;
    EXPECT_NE(r.out.find("small\n"), std::string::npos) << r.out;
    // Out of range, a usage error.
    for (const char* bad : {"0", "-5", "x", "1048577"})
        EXPECT_EQ(run({DOSPLAY, "--memory", bad, "t.vec"}, dir).status, 2) << bad;
}

TEST_F(ProgramFaults, AnUnreadableStandardInputNamesTheReason) {
    g_stdin_path = dir.string();  // a folder: read gives "Is a directory"
    const Finished r = run({DOSPLAY, "--headless", "-"}, dir);
    g_stdin_path.clear();
    EXPECT_EQ(r.status, 1);
    EXPECT_EQ(r.out.substr(0, r.out.find("before:")), "line: 0\nfile: -\nFile error\nreason: Is a directory\n");
}

TEST_F(ProgramFaults, OutOfDescriptorsAScriptIsRefusedForThatReason) {
    if (std::system("strace -qq -o /dev/null -e inject=getpid:error=EPERM true >/dev/null 2>&1") != 0)
        GTEST_SKIP() << "strace cannot trace here (not installed, or no ptrace)";
    write_file(dir / "t.vec", "print 1;\r\nend\r\n");
    // Every open of the script fails as it does when no descriptor is left.
    const Finished r = run({"/bin/sh", "-c",
                            "exec strace -qq -f -o /dev/null -P t.vec -e trace=openat -e inject=openat:error=EMFILE "
                            "\"$0\" --headless t.vec 2>/dev/null",
                            DOSPLAY},
                           dir);
    EXPECT_EQ(r.status, 1);
    EXPECT_EQ(r.out, "line: 0\nfile: t.vec\nFile error\nreason: Too many open files\n");
}
