// The script player as a user runs it: a separate process, its menu fed
// through a pipe, its pictures compared with references that were looked
// at, and a key sent through a pseudo-terminal to stop a running script.
#include <gtest/gtest.h>

#include <fcntl.h>
#include <poll.h>
#include <pty.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <sys/stat.h>
#include <zlib.h>

#include <algorithm>
#include <chrono>
#include <climits>
#include <cmath>
#include <cstdint>
#include <filesystem>
#include <fstream>
#include <cstdio>
#include <cstring>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "../support/process.h"

namespace fs = std::filesystem;

namespace {

constexpr char kMenu[] = " QUAVERNA.GRAPHICS demo ......................... 1\r\n"
                         " QUAVERNA.GRAF demo ............................. 2\r\n"
                         " Play User-defined file ......................... 3\r\n"
                         " Exit ........................................... 4\r\n"
                         "\r\n"
                         " Input your choice: ";

struct Outcome {
    int status = -1;  // exit status, or -1 when it did not exit by itself
    std::string out, err;
};

using qvtest::argv_of;
using qvtest::drain;

int wait_status(pid_t pid) {
    int st = 0;
    waitpid(pid, &st, 0);
    return WIFEXITED(st) ? WEXITSTATUS(st) : -1;
}

// The player in dir, in a session of its own: no terminal, so its key
// waits return at once and its heap report goes to standard error.
Outcome dosplay(std::vector<std::string> args, const std::string& input, const fs::path& dir) {
    args.insert(args.begin(), DOSPLAY);
    int in[2], out[2], err[2];
    if (pipe(in) || pipe(out) || pipe(err)) return {};
    pid_t pid = fork();
    if (pid == 0) {
        setsid();
        dup2(in[0], 0);
        dup2(out[1], 1);
        dup2(err[1], 2);
        for (int fd : {in[0], in[1], out[0], out[1], err[0], err[1]}) close(fd);
        if (chdir(dir.c_str()) != 0) _exit(127);
        execv(DOSPLAY, argv_of(args).data());
        _exit(127);
    }
    close(in[0]);
    close(out[1]);
    close(err[1]);
    signal(SIGPIPE, SIG_IGN);
    if (!input.empty() && write(in[1], input.data(), input.size()) < 0) {}
    close(in[1]);
    Outcome r;
    if (!drain({{out[0], &r.out}, {err[0], &r.err}}, 60)) kill(pid, SIGKILL);
    r.status = wait_status(pid);
    return r;
}

std::string slurp(const fs::path& p) {
    std::ifstream f(p, std::ios::binary);
    std::ostringstream s;
    s << f.rdbuf();
    return s.str();
}

struct Player : ::testing::Test {
    fs::path dir;
    void SetUp() override {
        char name[] = "/tmp/dosplay_test_XXXXXX";
        ASSERT_NE(mkdtemp(name), nullptr);
        dir = name;
    }
    void TearDown() override {
        if (!HasFailure()) fs::remove_all(dir);
    }
    void file(const char* name, const std::string& text) { std::ofstream(dir / name, std::ios::binary) << text; }
    // The saved picture equals the reference; a differing one stays in dir.
    void expect_picture(const char* saved, const char* reference) {
        EXPECT_TRUE(slurp(dir / saved) == slurp(fs::path(TEST_DATA_DIR) / reference))
            << "compare " << (dir / saved) << " with the reference " << reference;
    }
};

// The heap report: the figures must be equal and the heap intact.
void expect_clean_heap_report(const std::string& err) {
    unsigned long before = 0, after = 0;
    int status = 0;
    char end = 0;
    ASSERT_EQ(std::sscanf(err.c_str(), "before:%lu,after:%lu\r\nheapcheck:%d%c", &before, &after, &status, &end), 4)
        << err;
    EXPECT_EQ(err, "before:" + std::to_string(before) + ",after:" + std::to_string(after) +
                       "\r\nheapcheck:" + std::to_string(status) + "\r\n");
    EXPECT_EQ(before, after);
    EXPECT_GT(status, 0);
}

}  // namespace

TEST_F(Player, PipedMenuPlaysEveryChoiceInTurn) {
    file("user.vec", "print \"from the user\";\ncolor(14)\nline(0, 0, 639, 479)\n");
    Outcome r = dosplay({"--headless", "--save", "last.png"}, "1\n2\n3\nuser.vec\n4\n", dir);
    EXPECT_EQ(r.status, 0);
    const std::string menu = kMenu;
    EXPECT_EQ(r.out, menu + "1\r\n" + menu + "2\r\n" + menu + "3\r\n" + "\r\n Input file name: " + "user.vec\r\n" +
                         "from the user\n" + menu + "4\r\n");
    expect_clean_heap_report(r.err);
    // The picture is the last run's: one yellow diagonal on black.
    EXPECT_FALSE(slurp(dir / "last.png").empty());
    EXPECT_NE(slurp(dir / "last.png"), slurp(fs::path(TEST_DATA_DIR) / "graf.png"));
}

TEST_F(Player, DemoScriptsFromTheMenuAndByName) {
    struct Case {
        std::vector<std::string> args;
        const char* input;
        const char* reference;
    } cases[] = {
        {{}, "1\n4\n", "calendar.png"},
        {{}, "2\n4\n", "graf.png"},
        {{"calendar.vec"}, "", "calendar.png"},
        {{"graf.vec"}, "", "graf.png"},
    };
    int run = 0;
    for (const Case& c : cases) {
        const std::string shot = "shot" + std::to_string(++run) + ".png";
        std::vector<std::string> args = {"--headless", "--save", shot};
        args.insert(args.end(), c.args.begin(), c.args.end());
        Outcome r = dosplay(args, c.input, dir);
        EXPECT_EQ(r.status, 0) << c.reference << r.out;
        if (!c.args.empty()) {
            EXPECT_EQ(r.out, "");  // by name: only the script's own output
        }
        expect_picture(shot.c_str(), c.reference);
        expect_clean_heap_report(r.err);
    }
}

TEST_F(Player, MissingFileIsReportedAndTheMenuComesBack) {
    Outcome r = dosplay({"--headless", "nosuch.vec"}, "", dir);
    EXPECT_EQ(r.status, 1);
    EXPECT_EQ(r.out, "line: 0\nfile: nosuch.vec\nIt is no file\n");

    r = dosplay({"--headless"}, "3\nnosuch.vec\n4\n", dir);
    EXPECT_EQ(r.status, 0);
    const std::string menu = kMenu;
    EXPECT_EQ(r.out, menu + "3\r\n\r\n Input file name: nosuch.vec\r\n" + "line: 0\nfile: nosuch.vec\nIt is no file\n" +
                         menu + "4\r\n");
    expect_clean_heap_report(r.err);
}

TEST_F(Player, MenuAnswers) {
    const std::string menu = kMenu;
    struct Case {
        const char* input;
        std::string out;
    } cases[] = {
        {"x\n4\n", menu + "x\r\n" + menu + "4\r\n"},  // not a number: the menu again
        {"\n0\n", menu + "\r\n" + menu + "0\r\n"},    // any other number ends it
        {"99999\n", menu + "99999\r\n"},
        {"", menu + "\r\n"},  // end of the input ends it too
        {"3\n", menu + "3\r\n\r\n Input file name: "},
    };
    for (const Case& c : cases) {
        Outcome r = dosplay({"--headless"}, c.input, dir);
        EXPECT_EQ(r.status, 0) << c.input;
        EXPECT_EQ(r.out, c.out) << c.input;
    }
}

TEST_F(Player, ScriptErrorsGiveStatusOneAndTheirMessage) {
    file("bad.vec", "line(0, 0, 5, 5)\nsetline(1, -1)\nline(9, 9, 20, 20)\n");
    Outcome r = dosplay({"--headless", "--save", "bad.txt", "bad.vec"}, "", dir);
    EXPECT_EQ(r.status, 1);
    EXPECT_EQ(r.out, "line: 2\nfile: bad.vec\nSyntax error\nnear: -1\n");
    // The call list holds what was drawn before the error, and nothing after.
    const std::string drawn = "moveto 0 0\nlineto 5 5 colour=0";
    EXPECT_EQ(slurp(dir / "bad.txt").substr(0, drawn.size()), drawn);
    EXPECT_EQ(slurp(dir / "bad.txt").find("20 20"), std::string::npos);
    expect_clean_heap_report(r.err);
}

TEST_F(Player, SaveKinds) {
    file("dot.vec", "color(4)\nline(0, 0, 10, 0)\n");
    struct Case {
        const char* name;
        std::string start;
    } cases[] = {
        {"a.png", "\x89PNG"},
        {"a.PCX", "\x0a\x05"},
        {"a.txt", "moveto 0 0\nlineto 10 0 colour=4"},
    };
    for (const Case& c : cases) {
        Outcome r = dosplay({"--headless", "--save", c.name, "dot.vec"}, "", dir);
        EXPECT_EQ(r.status, 0) << c.name;
        EXPECT_EQ(slurp(dir / c.name).substr(0, c.start.size()), c.start) << c.name;
    }
    Outcome r = dosplay({"--headless", "--save", "a.gif", "dot.vec"}, "", dir);
    EXPECT_EQ(r.status, 2);
    EXPECT_FALSE(fs::exists(dir / "a.gif"));
    r = dosplay({"--headless", "--save", "nodir/a.png", "dot.vec"}, "", dir);
    EXPECT_EQ(r.status, 1);
    EXPECT_NE(r.err.find("cannot write nodir/a.png"), std::string::npos);
}

TEST_F(Player, EveryExampleScriptPlays) {
    for (const auto& e : fs::directory_iterator(fs::path(SCRIPTS_DIR) / "examples")) {
        if (e.path().extension() != ".vec") continue;
        Outcome r = dosplay({"--headless", e.path().string()}, "", dir);
        EXPECT_EQ(r.status, 0) << e.path() << "\n" << r.out;
        expect_clean_heap_report(r.err);
    }
}

// Without a window pause(ms) waits only when --real-time asks for it, so
// pictures and tests stay fast; a key ends the wait at once.
TEST_F(Player, PauseWaitsWithRealTime) {
    file("pause.vec", "pause(400)\nprint \"done\";\n");
    file("long.vec", "pause(60000)\nprint \"after\";\n");
    using clock = std::chrono::steady_clock;
    auto t0 = clock::now();
    Outcome r = dosplay({"--headless", "long.vec"}, "", dir);
    EXPECT_LT(clock::now() - t0, std::chrono::seconds(30)) << "a headless pause waited";
    EXPECT_EQ(r.status, 0);
    EXPECT_EQ(r.out.substr(0, 6), "after\n");
    t0 = clock::now();
    r = dosplay({"--headless", "--real-time", "pause.vec"}, "", dir);
    EXPECT_GE(clock::now() - t0, std::chrono::milliseconds(400));
    EXPECT_EQ(r.status, 0);

    int master = -1;
    pid_t pid = forkpty(&master, nullptr, nullptr, nullptr);
    ASSERT_GE(pid, 0);
    if (pid == 0) {
        if (chdir(dir.c_str()) != 0) _exit(127);
        execl(DOSPLAY, DOSPLAY, "--headless", "--real-time", "long.vec", static_cast<char*>(nullptr));
        _exit(127);
    }
    std::this_thread::sleep_for(std::chrono::milliseconds(300));
    ASSERT_EQ(write(master, "q", 1), 1);
    std::string out;
    const bool ended = drain({{master, &out}}, 20);
    if (!ended) kill(pid, SIGKILL);
    EXPECT_TRUE(ended) << "the pause was not stopped";
    EXPECT_EQ(wait_status(pid), 1);
    EXPECT_NE(out.find("User break"), std::string::npos) << out;
}

// A key pressed on the terminal while a script loops for ever ends it.
TEST_F(Player, AKeyStopsARunningScript) {
    file("forever.vec", "#top\nline(0, 0, 10, 10)\ngoto top\n");
    int master = -1;
    pid_t pid = forkpty(&master, nullptr, nullptr, nullptr);
    ASSERT_GE(pid, 0);
    if (pid == 0) {
        if (chdir(dir.c_str()) != 0) _exit(127);
        execl(DOSPLAY, DOSPLAY, "--headless", "forever.vec", static_cast<char*>(nullptr));
        _exit(127);
    }
    std::this_thread::sleep_for(std::chrono::milliseconds(300));
    ASSERT_EQ(write(master, "q", 1), 1);
    std::string out;
    // A pseudo-terminal reports the end of its child as an error on read.
    const bool ended = drain({{master, &out}}, 20);
    if (!ended) kill(pid, SIGKILL);
    EXPECT_TRUE(ended) << "the script was not stopped";
    EXPECT_EQ(wait_status(pid), 1);
    EXPECT_NE(out.find("file: forever.vec\r\nUser break\r\n"), std::string::npos) << out;
    EXPECT_NE(out.find("heapcheck:1"), std::string::npos) << out;
}

int occurrences(const std::string& text, const std::string& needle) {
    int n = 0;
    for (size_t at = text.find(needle); at != std::string::npos; at = text.find(needle, at + 1)) ++n;
    return n;
}

// Reads from fd into out until it holds `want` times the needle; false when
// the child ends or the time runs out first.
bool read_until(int fd, std::string& out, const std::string& needle, int want, int seconds) {
    const auto until = std::chrono::steady_clock::now() + std::chrono::seconds(seconds);
    while (occurrences(out, needle) < want) {
        if (std::chrono::steady_clock::now() > until) return false;
        pollfd p{fd, POLLIN, 0};
        if (poll(&p, 1, 100) < 0) return false;
        if (!(p.revents & (POLLIN | POLLHUP | POLLERR))) continue;
        char buf[4096];
        const ssize_t n = read(fd, buf, sizeof buf);
        if (n <= 0) return false;
        out.append(buf, size_t(n));
    }
    return true;
}

// From the menu on a terminal: the key that stops the script is taken
// whole, however many bytes the terminal sends for it, and the player then
// waits for another key before the menu comes back.
TEST_F(Player, TheBreakKeyIsTakenWholeAndTheWaitFollows) {
    file("forever.vec", "#top\nline(0, 0, 10, 10)\ngoto top\n");
    const char* const keys[] = {"q", "\x1b[D" /* an arrow */, "\x1b[15~" /* F5 */};
    for (const char* key : keys) {
        int master = -1;
        pid_t pid = forkpty(&master, nullptr, nullptr, nullptr);
        ASSERT_GE(pid, 0);
        if (pid == 0) {
            if (chdir(dir.c_str()) != 0) _exit(127);
            execl(DOSPLAY, DOSPLAY, "--headless", static_cast<char*>(nullptr));
            _exit(127);
        }
        std::string out;
        const std::string shown = std::string("key ") + (key[0] == '\x1b' ? key + 1 : key);
        bool ok = read_until(master, out, "Input your choice: ", 1, 20);
        ok = ok && write(master, "3\n", 2) == 2 && read_until(master, out, "Input file name: ", 1, 20);
        ok = ok && write(master, "forever.vec\n", 12) == 12;
        std::this_thread::sleep_for(std::chrono::milliseconds(300));
        ok = ok && write(master, key, strlen(key)) == ssize_t(strlen(key));
        ok = ok && read_until(master, out, "User break", 1, 20);
        EXPECT_TRUE(ok) << shown << ": " << out;
        // Nothing of the key may be left for the wait that follows.
        EXPECT_FALSE(read_until(master, out, "Input your choice: ", 2, 1)) << shown << ": " << out;
        ok = ok && write(master, "x", 1) == 1 && read_until(master, out, "Input your choice: ", 2, 20);
        ok = ok && write(master, "4\n", 2) == 2;
        std::string rest;
        drain({{master, &rest}}, 20);
        kill(pid, SIGKILL);
        EXPECT_EQ(wait_status(pid), 0) << shown << ": " << out << rest;
        // Had the wait taken a leftover byte, "x" would have reached the menu.
        EXPECT_EQ(occurrences(out + rest, "Input your choice: "), 2) << shown << ": " << out << rest;
    }
}

// ---------------------------------------------------------------- the command line

// Usage errors: status 2, one line on standard error, no heap report (the
// program never started); --help and --version answer on standard output.
TEST_F(Player, UsageCases) {
    file("dot.vec", "line(0, 0, 10, 0)\n");
    struct Case {
        std::vector<std::string> args;
        int status;
        std::string err;
    } cases[] = {
        {{"--frobnicate"}, 2, "dosplay: unknown argument '--frobnicate' (see dosplay --help)\n"},
        {{"-x"}, 2, "dosplay: unknown argument '-x' (see dosplay --help)\n"},
        {{"--save"}, 2, "dosplay: --save needs a value (see dosplay --help)\n"},
        {{"--save=a.gif", "dot.vec"},
         2,
         "dosplay: cannot tell how to write 'a.gif': name it .png, .pcx, .svg, .pdf or .txt (or .hpgl, .plt, "
         ".gcode, .nc, -plot.svg, -plot.png for a pen plotter) (see dosplay --help)\n"},
        {{"--scale", "0", "dot.vec"},
         2,
         "dosplay: --scale takes a whole number from 1 to 16, not '0' (see dosplay --help)\n"},
        {{"--scale=2x", "dot.vec"},
         2,
         "dosplay: --scale takes a whole number from 1 to 16, not '2x' (see dosplay --help)\n"},
        {{"dot.vec", "dot.vec"}, 2, "dosplay: one script at a time: 'dot.vec' (see dosplay --help)\n"},
        {{"--watch"}, 2, "dosplay: --watch needs a script file (see dosplay --help)\n"},
        {{"--help"}, 0, ""},
        {{"--version"}, 0, ""},
    };
    for (const Case& c : cases) {
        std::vector<std::string> args = c.args;
        Outcome r = dosplay(args, "", dir);
        std::string what;
        for (const std::string& a : c.args) what += a + " ";
        EXPECT_EQ(r.status, c.status) << what;
        EXPECT_EQ(r.err, c.err) << what;
        if (c.status == 0) {
            EXPECT_TRUE(r.out.rfind("usage: dosplay", 0) == 0 || r.out.rfind("dosplay ", 0) == 0) << what << r.out;
        } else {
            EXPECT_EQ(r.out, "") << what;
        }
    }
    EXPECT_FALSE(fs::exists(dir / "a.gif"));
}

// --save=FILE, several --save, "--" before a name that starts with "-", and
// "-" for a script read from standard input.
TEST_F(Player, SaveFormsAndScriptSources) {
    file("-dash.vec", "color(4)\nline(0, 0, 10, 0)\n");
    const std::string calls = "moveto 0 0\nlineto 10 0 colour=4 line=1,0\nmoveto 10 0\n";
    Outcome r = dosplay({"--headless", "--save=a.txt", "--save", "b.txt", "--", "-dash.vec"}, "", dir);
    EXPECT_EQ(r.status, 0) << r.out;
    EXPECT_EQ(slurp(dir / "a.txt"), calls);
    EXPECT_EQ(slurp(dir / "b.txt"), calls);
    expect_clean_heap_report(r.err);

    r = dosplay({"--headless", "--save", "c.txt", "-"}, "color(4)\nline(0, 0, 10, 0)\n", dir);
    EXPECT_EQ(r.status, 0) << r.out;
    EXPECT_EQ(slurp(dir / "c.txt"), calls);
    // An error names the script as "-".
    r = dosplay({"--headless", "-"}, "line(0, 0)\n", dir);
    EXPECT_EQ(r.status, 1);
    EXPECT_EQ(r.out, "line: 1\nfile: -\nWrong arguments number\nnear: )\n");
}

// Each save failure names the file and the system's reason.
TEST_F(Player, SaveFailuresNameTheirCause) {
    file("dot.vec", "line(0, 0, 10, 0)\n");
    fs::create_directory(dir / "folder.png");
    Outcome r = dosplay({"--headless", "--save", "nodir/a.svg", "--save", "folder.png", "--save", "ok.txt", "dot.vec"},
                        "", dir);
    EXPECT_EQ(r.status, 1);
    EXPECT_NE(r.err.find("dosplay: cannot write nodir/a.svg: No such file or directory\n"), std::string::npos) << r.err;
    EXPECT_NE(r.err.find("dosplay: cannot write folder.png: Is a directory\n"), std::string::npos) << r.err;
    EXPECT_TRUE(fs::is_directory(dir / "folder.png"));
    EXPECT_FALSE(slurp(dir / "ok.txt").empty());  // the others are still written
}

// A script must be a regular file: a device, a FIFO or a folder is refused
// at once with the loader's message, never read as empty or waited on.
TEST_F(Player, SpecialFilesAreNoScripts) {
    ASSERT_EQ(mkfifo((dir / "fifo.vec").c_str(), 0600), 0);
    fs::create_directory(dir / "folder.vec");
    for (const std::string name : {"/dev/null", "/dev/zero", "fifo.vec", "folder.vec"}) {
        Outcome r = dosplay({"--headless", name}, "", dir);
        EXPECT_EQ(r.status, 1) << name;
        EXPECT_EQ(r.out, "line: 0\nfile: " + name + "\nIt is no file\n") << name;
        expect_clean_heap_report(r.err);
    }
}

// An error reported inside a string program also makes the play fail.
TEST_F(Player, AnErrorInsideSplayGivesStatusOne) {
    file("s.vec", "splay(\"line(1, 2)\")\nline(0, 0, 5, 5)\n");
    Outcome r = dosplay({"--headless", "s.vec"}, "", dir);
    EXPECT_EQ(r.out, "Wrong arguments number\nnear: )\n");
    EXPECT_EQ(r.status, 1);
}

// ---------------------------------------------------------------- vectors

// The SVG holds the screen's calls in its colours, on its black ground: a
// line and the lineto after it are one path (the writer joins connected
// segments), the wide outline is the screen's band, and every colour the
// calls paint is there. (tests/apps/same_picture.sh renders the SVG and the
// PDF and compares them with the screen pixel by pixel.)
TEST_F(Player, VectorsHoldTheScreensCalls) {
    file("shapes.vec", "color(4)\nline(0, 0, 100, 50)\nlineto(120, 80)\nstyle(1, 9)\nfill(1)\ncolor(14)\n"
                       "rectangle(10, 10, 90, 60)\nsetline(3, 0)\ncolor(2)\npoly(3, 200, 100, 250, 100, 225, 140)\n"
                       "fill(0)\nsetline(1, 0)\ncolor(15)\npoly(3, 300, 300, 400, 300, 350, 400)\n");
    Outcome r = dosplay(
        {"--headless", "--save", "s.txt", "--save", "s.svg", "--save", "s.pdf", "--save", "s.png", "shapes.vec"}, "",
        dir);
    ASSERT_EQ(r.status, 0) << r.out << r.err;
    const std::string svg = slurp(dir / "s.svg");
    EXPECT_NE(svg.find("width=\"640\" height=\"480\" viewBox=\"0 0 640 480\""), std::string::npos) << svg;
    EXPECT_NE(svg.find("<rect width=\"640\" height=\"480\" fill=\"#000000\"/>"), std::string::npos) << svg;
    EXPECT_NE(svg.find("<path d=\"M0.5 0.5l100 50 20 30\" fill=\"none\" stroke=\"#aa0000\""), std::string::npos) << svg;
    // The triangle's outline 3 wide: three bands, the screen's parallel lines.
    EXPECT_NE(svg.find("fill=\"#00aa00\"/>"), std::string::npos) << svg;
    for (const char* c : {"#aa0000", "#5555ff", "#ffff55", "#00aa00", "#ffffff"})
        EXPECT_NE(svg.find(c), std::string::npos) << c;
    EXPECT_NE(slurp(dir / "s.pdf").find("/MediaBox [ 0 0 640 480 ]"), std::string::npos);
    // The screen itself is still saved pixel for pixel, not from the vectors.
    EXPECT_EQ(slurp(dir / "s.png").substr(0, 4), "\x89PNG");
}

// ---------------------------------------------------------------- the terminal

// A program on a pseudo-terminal of its own, in dir, without a display.
pid_t on_terminal(const char* exe, std::vector<std::string> args, const fs::path& dir, int& master) {
    args.insert(args.begin(), exe);
    const pid_t pid = forkpty(&master, nullptr, nullptr, nullptr);
    if (pid == 0) {
        unsetenv("DISPLAY");
        unsetenv("WAYLAND_DISPLAY");
        if (chdir(dir.c_str()) != 0) _exit(127);
        execv(exe, argv_of(args).data());
        _exit(127);
    }
    return pid;
}

// What is typed while a picture shows, a newline after the key included,
// never reaches the next prompt: the menu comes back once and takes the
// next answer.
TEST_F(Player, StrayBytesAreDroppedBeforeTheNextPrompt) {
    file("quick.vec", "line(0, 0, 10, 10)\nprint \"drawn\";\n");
    int master = -1;
    const pid_t pid = on_terminal(DOSPLAY, {"--headless"}, dir, master);
    ASSERT_GE(pid, 0);
    std::string out;
    bool ok = read_until(master, out, "Input your choice: ", 1, 20);
    ok = ok && write(master, "3\n", 2) == 2 && read_until(master, out, "Input file name: ", 1, 20);
    ok = ok && write(master, "quick.vec\n", 10) == 10 && read_until(master, out, "drawn", 1, 20);
    // The key that ends the wait and the Enter after it, in one piece.
    ok = ok && write(master, "k\n", 2) == 2 && read_until(master, out, "Input your choice: ", 2, 20);
    ok = ok && write(master, "4\n", 2) == 2;
    std::string rest;
    drain({{master, &rest}}, 20);
    EXPECT_TRUE(ok) << out;
    EXPECT_EQ(wait_status(pid), 0) << out << rest;
    EXPECT_EQ(occurrences(out + rest, "Input your choice: "), 2) << out << rest;
}

// With no display the menus say why nothing shows, and still wait for the
// key after each picture (dosdemo too, as it does in a window).
TEST_F(Player, WithoutADisplayThePictureIsAnnouncedAndTheKeyAwaited) {
    const std::string said = "no display: picture drawn, not shown; press a key, or use --save";
    struct Case {
        const char* exe;
        const char* first_key;
        const char* choice;
        const char* exit;
    } cases[] = {
        {DOSPLAY, nullptr, "2\n", "4\n"},
        {DOSDEMO, " ", "1\n", "3\n"},
    };
    for (const Case& c : cases) {
        int master = -1;
        const pid_t pid = on_terminal(c.exe, {}, dir, master);
        ASSERT_GE(pid, 0);
        std::string out;
        bool ok = !c.first_key || write(master, c.first_key, 1) == 1;  // dosdemo's opening screen
        ok = ok && read_until(master, out, "Input your choice: ", 1, 20);
        ok = ok && write(master, c.choice, 2) == 2 && read_until(master, out, said, 1, 20);
        EXPECT_TRUE(ok) << c.exe << ": " << out;
        // Still waiting: no prompt until the key.
        EXPECT_FALSE(read_until(master, out, "Input your choice: ", 2, 1)) << c.exe << ": " << out;
        ok = ok && write(master, "x", 1) == 1 && read_until(master, out, "Input your choice: ", 2, 20);
        ok = ok && write(master, c.exit, 2) == 2 && write(master, "  ", 2) == 2;  // dosdemo's closing screens
        std::string rest;
        drain({{master, &rest}}, 20);
        kill(pid, SIGKILL);
        EXPECT_TRUE(ok) << c.exe << ": " << out << rest;
        EXPECT_EQ(wait_status(pid), 0) << c.exe << ": " << out << rest;
        EXPECT_EQ(occurrences(out + rest, said), 1) << c.exe << ": " << out << rest;
    }
}

// ---------------------------------------------------------------- --watch

// Rewrites a file in one step, as editors do.
void rewrite(const fs::path& p, const std::string& text) {
    const fs::path tmp = p.string() + ".new";
    std::ofstream(tmp, std::ios::binary) << text;
    fs::rename(tmp, p);
}

// Polls until the file holds text, at most 20 s.
bool becomes(const fs::path& p, const std::string& text) {
    for (int i = 0; i < 400; ++i) {
        if (slurp(p) == text) return true;
        std::this_thread::sleep_for(std::chrono::milliseconds(50));
    }
    return false;
}

// The script is played again on a fresh screen each time it, or a script it
// plays, is saved; each replay rewrites the saved files; an error does not
// end the watch.
// Run through prefix (a command that runs the player), when given.
void watch_replays_on_every_save(Player& t, std::vector<std::string> prefix) {
    const fs::path& dir = t.dir;
    auto file = [&](const char* name, const std::string& text) { t.file(name, text); };
    file("main.vec", "color(4)\nline(0, 0, 10, 0)\nplay(\"part.vec\")\n");
    file("part.vec", "color(2)\nline(0, 5, 10, 5)\n");
    int in[2], out[2];
    ASSERT_EQ(pipe(in), 0);
    ASSERT_EQ(pipe(out), 0);
    const pid_t pid = fork();
    if (pid == 0) {
        setsid();
        dup2(in[0], 0);
        dup2(out[1], 1);
        dup2(out[1], 2);
        if (chdir(dir.c_str()) != 0) _exit(127);
        std::vector<std::string> args = prefix;
        for (const char* a : {DOSPLAY, "--headless", "--watch", "--save", "w.txt", "main.vec"}) args.push_back(a);
        execvp(args[0].c_str(), argv_of(args).data());
        _exit(127);
    }
    close(in[0]);
    close(out[1]);
    const fs::path w = dir / "w.txt";
    const std::string first = "moveto 0 0\nlineto 10 0 colour=4 line=1,0\nmoveto 10 0\n";
    const std::string part = "moveto 0 5\nlineto 10 5 colour=2 line=1,0\nmoveto 10 5\n";
    EXPECT_TRUE(becomes(w, first + part)) << slurp(w);
    rewrite(dir / "part.vec", "color(1)\nline(0, 7, 10, 7)\n");
    const std::string part2 = "moveto 0 7\nlineto 10 7 colour=1 line=1,0\nmoveto 10 7\n";
    EXPECT_TRUE(becomes(w, first + part2)) << slurp(w);
    rewrite(dir / "main.vec", "color(3)\nline(0, 0, 20, 0)\nline(0)\n");
    EXPECT_TRUE(becomes(w, "moveto 0 0\nlineto 20 0 colour=3 line=1,0\nmoveto 20 0\n")) << slurp(w);
    rewrite(dir / "main.vec", "color(4)\nline(0, 0, 10, 0)\n");
    EXPECT_TRUE(becomes(w, first)) << slurp(w);
    // A script that never ends is stopped by the next save and played anew.
    // It leaves a mark (under a name the script does not quote) once it runs.
    rewrite(dir / "main.vec", "h = 0\nn = \"start\"\nputtoken(n, \"ed\")\nopen(h, n, 33538)\nclose(h)\n"
                              "#top\nline(0, 0, 1, 1)\ngoto top\n");
    bool started = false;
    for (int i = 0; i < 400 && !(started = fs::exists(dir / "started")); ++i)
        std::this_thread::sleep_for(std::chrono::milliseconds(50));
    EXPECT_TRUE(started) << "the endless script did not start";
    rewrite(dir / "main.vec", "color(5)\nline(0, 0, 30, 0)\n");
    EXPECT_TRUE(becomes(w, "moveto 0 0\nlineto 30 0 colour=5 line=1,0\nmoveto 30 0\n")) << slurp(w);
    kill(-pid, SIGTERM);  // its session: the player, and strace when it runs through it
    std::string said;
    drain({{out[0], &said}}, 20);
    close(in[1]);
    kill(-pid, SIGKILL);  // nothing may outlive the test
    waitpid(pid, nullptr, 0);
    EXPECT_NE(said.find("line: 3\nfile: main.vec\nWrong arguments number\n"), std::string::npos) << said;
}

TEST_F(Player, WatchReplaysOnEverySave) { watch_replays_on_every_save(*this, {}); }

// Where inotify is missing, the files' times and sizes are looked at.
TEST_F(Player, WatchWithoutInotifyLooksAtTheFiles) {
    if (std::system("strace -qq -o /dev/null true >/dev/null 2>&1") != 0)
        GTEST_SKIP() << "strace is missing or may not trace here";
    watch_replays_on_every_save(*this,
                                {"strace", "-f", "-qq", "-o", "/dev/null", "-e", "inject=inotify_init1:error=ENOSYS"});
}

// A script read from standard input takes its input lines from the terminal.
TEST_F(Player, AScriptFromStandardInputReadsTheTerminal) {
    int in[2];
    ASSERT_EQ(pipe(in), 0);
    int master = -1;
    const pid_t pid = forkpty(&master, nullptr, nullptr, nullptr);
    ASSERT_GE(pid, 0);
    if (pid == 0) {
        dup2(in[0], 0);
        close(in[0]);
        close(in[1]);
        if (chdir(dir.c_str()) != 0) _exit(127);
        execl(DOSPLAY, DOSPLAY, "--headless", "-", static_cast<char*>(nullptr));
        _exit(127);
    }
    close(in[0]);
    const std::string script = "s = \"\"\ninput \"name? \", s\nprint \"got \", s;\n";
    ASSERT_EQ(write(in[1], script.data(), script.size()), ssize_t(script.size()));
    close(in[1]);
    std::string out;
    bool ok = read_until(master, out, "name? ", 1, 20);
    ok = ok && write(master, "tty\n", 4) == 4 && read_until(master, out, "got tty", 1, 20);
    EXPECT_TRUE(ok) << out;
    drain({{master, &out}}, 20);
    EXPECT_EQ(wait_status(pid), 0) << out;
}
