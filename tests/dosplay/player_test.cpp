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

#include <chrono>
#include <filesystem>
#include <fstream>
#include <cstdio>
#include <cstring>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

namespace fs = std::filesystem;

namespace {

constexpr char kMenu[] =
    " QUAVERNA.GRAPHICS demo ......................... 1\r\n"
    " QUAVERNA.GRAF demo ............................. 2\r\n"
    " Play User-defined file ......................... 3\r\n"
    " Exit ........................................... 4\r\n"
    "\r\n"
    " Input your choice: ";

struct Outcome {
    int status = -1;  // exit status, or -1 when it did not exit by itself
    std::string out, err;
};

std::vector<char*> argv_of(std::vector<std::string>& args) {
    std::vector<char*> v;
    for (std::string& a : args) v.push_back(a.data());
    v.push_back(nullptr);
    return v;
}

int wait_status(pid_t pid) {
    int st = 0;
    waitpid(pid, &st, 0);
    return WIFEXITED(st) ? WEXITSTATUS(st) : -1;
}

// Reads every fd to its end, at most `seconds` long; false on timeout.
bool drain(std::vector<std::pair<int, std::string*>> fds, int seconds) {
    const auto until = std::chrono::steady_clock::now() + std::chrono::seconds(seconds);
    while (!fds.empty()) {
        if (std::chrono::steady_clock::now() > until) return false;
        std::vector<pollfd> p;
        for (auto& f : fds) p.push_back({f.first, POLLIN, 0});
        if (poll(p.data(), p.size(), 100) < 0) return false;
        for (size_t i = fds.size(); i-- > 0;) {
            if (!(p[i].revents & (POLLIN | POLLHUP | POLLERR))) continue;
            char buf[4096];
            ssize_t n = read(fds[i].first, buf, sizeof buf);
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
    if (!input.empty() && write(in[1], input.data(), input.size()) < 0) {
    }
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
    ASSERT_EQ(std::sscanf(err.c_str(), "before:%lu,after:%lu\r\nheapcheck:%d%c", &before, &after,
                          &status, &end),
              4)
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
    EXPECT_EQ(r.out, menu + "1\r\n" + menu + "2\r\n" + menu + "3\r\n" + "\r\n Input file name: " +
                         "user.vec\r\n" + "from the user\n" + menu + "4\r\n");
    expect_clean_heap_report(r.err);
    // The picture is the last run's: one yellow diagonal on black.
    EXPECT_FALSE(slurp(dir / "last.png").empty());
    EXPECT_NE(slurp(dir / "last.png"), slurp(fs::path(TEST_DATA_DIR) / "graf.png"));
}

TEST_F(Player, DemoScriptsFromTheMenuAndByName) {
    struct Case { std::vector<std::string> args; const char* input; const char* reference; } cases[] = {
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
    EXPECT_EQ(r.out, menu + "3\r\n\r\n Input file name: nosuch.vec\r\n" +
                         "line: 0\nfile: nosuch.vec\nIt is no file\n" + menu + "4\r\n");
    expect_clean_heap_report(r.err);
}

TEST_F(Player, MenuAnswers) {
    const std::string menu = kMenu;
    struct Case { const char* input; std::string out; } cases[] = {
        {"x\n4\n", menu + "x\r\n" + menu + "4\r\n"},    // not a number: the menu again
        {"\n0\n", menu + "\r\n" + menu + "0\r\n"},      // any other number ends it
        {"99999\n", menu + "99999\r\n"},
        {"", menu + "\r\n"},                            // end of the input ends it too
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
    struct Case { const char* name; std::string start; } cases[] = {
        {"a.png", "\x89PNG"}, {"a.PCX", "\x0a\x05"}, {"a.txt", "moveto 0 0\nlineto 10 0 colour=4"},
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
