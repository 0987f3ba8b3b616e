// Scripts at and past the interpreter's limits, and hostile script text: each
// ends with its error or a normal end, never a crash or an endless run; an
// endless loop ends by a key in a terminal.
#include <gtest/gtest.h>

#include <poll.h>
#include <pty.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>
#include <string_view>
#include <iterator>
#include <sys/stat.h>
#include <thread>

#include "quaverna/platform/console.h"
#include "quaverna/platform/dosio.h"
#include "quaverna/script/slang.h"

#include "script_files.h"

using namespace quaverna;

namespace fs = std::filesystem;

namespace {

class ScriptLimits : public ScriptFiles {
protected:
    std::string run_path(const std::string& path) { return run(path); }
};

std::string nested_fors(int n) {
    std::string s;
    for (int k = 0; k < n; ++k) s += "for i" + std::to_string(k) + " = 1 to 1\r\n";
    s += "print \"in\"\r\n";
    for (int k = 0; k < n; ++k) s += "next\r\n";
    return s + "end\r\n";
}

// Calls nest to depth n: the n-th call returns without calling further.
std::string nested_calls(int n) {
    return "@f(1)\r\nprint \"back\"\r\nend\r\n@f(d)\r\nif d < " + std::to_string(n) +
           " then\r\n@f(d + 1)\r\nendif\r\nreturn\r\n";
}

const char kForNesting[] = "Number of nested FOR cycles too big";
const char kGosubNesting[] = "Number of nested GOSUB calls too big";

TEST_F(ScriptLimits, NestingAtAndPastEachLimit) {
    struct Case {
        const char* what;
        std::string text;
        const char* error;  // null: ends normally
    } const kCases[] = {
        {"25 open loops", nested_fors(25), nullptr},
        {"26 open loops", nested_fors(26), kForNesting},
        {"24 nested calls", nested_calls(24), nullptr},
        {"25 nested calls", nested_calls(25), kGosubNesting},
        {"endless recursion in a statement", "@f(1)\r\nend\r\n@f(n)\r\n@f(n + 1)\r\nreturn\r\n", kGosubNesting},
        {"endless recursion in an expression", "x = @f(1)\r\nend\r\n@f(n)\r\nreturn @f(n + 1)\r\n", kGosubNesting},
        {"a script that plays itself", "play(\"top.vec\")\r\nend\r\n", kGosubNesting},
    };
    for (const Case& c : kCases) {
        write("top.vec", c.text);
        const std::string got = run("top.vec");
        if (c.error == nullptr) EXPECT_EQ(got, "") << c.what;
        else EXPECT_NE(got.find(c.error), std::string::npos) << c.what << ": " << got;
    }
}

TEST_F(ScriptLimits, TwentyFourScriptsInAllPlayAndTheTwentyFifthIsRefused) {
    // The top script counts as the first; each nested one plays the next.
    write("s.vec", "d = d + 1\r\nif d < limit then\r\nplay(\"s.vec\")\r\nendif\r\nend\r\n");
    for (int limit : {24, 25}) {
        write("top.vec", "d = 1\r\nlimit = " + std::to_string(limit) + "\r\nplay(\"s.vec\")\r\nend\r\n");
        const std::string got = run("top.vec");
        if (limit == 24) EXPECT_EQ(got, "");
        else EXPECT_NE(got.find(kGosubNesting), std::string::npos) << got;
    }
}

TEST_F(ScriptLimits, AHugeArrayIsAnAllocationErrorAndThePlayerGoesOn) {
    write("big.vec", "a[1e12];\r\nend\r\n");
    write("next.vec", "a[3];\r\na[3] = 7\r\nprint a[3]\r\nend\r\n");
    CapturingSlang slang;
    EXPECT_FALSE(slang.run_file("big.vec"));
    EXPECT_NE(slang.messages.find("Memory allocation error"), std::string::npos) << slang.messages;
    slang.messages.clear();
    EXPECT_TRUE(slang.run_file("next.vec")) << slang.messages;
    EXPECT_NE(output.find('7'), std::string::npos) << output;
}

TEST_F(ScriptLimits, HostileTextEndsWithAnErrorOrNormally) {
    std::string high;
    for (int b = 0x80; b <= 0xFF; ++b) high += char(b);
    struct Case {
        const char* what;
        std::string text;
        const char* error;  // expected message; "" either way; null a normal end
    } const kCases[] = {
        {"one line of 31999 bytes", "' " + std::string(31995, 'x') + "\r\n", nullptr},
        {"32000 bytes", "' " + std::string(31996, 'x') + "\r\n", "File error"},
        {"bytes 0x80 to 0xFF", high + "\r\n", "Syntax error"},
        {"NUL bytes", std::string("print 1\0print 2\0\0\r\nx\0 = 3\r\nend\r\n", 26), "Syntax error"},
        {"a NUL alone", std::string(1, '\0'), "Syntax error"},
        {"lone CR line ends", "print 1\rprint 2\rend\r", ""},
        {"lone LF line ends", "print 1\nprint 2\nend\n", nullptr},
        {"an unterminated string", "print \"abc\r\nend\r\n", "Quote expected"},
        {"an unterminated comment", "/* abc\r\nprint 1\r\n", nullptr},
        {"a string to the end of the text", "print \"", "Quote expected"},
        {"an empty script", "", nullptr},
    };
    for (const Case& c : kCases) {
        write("hostile.vec", c.text);
        ASSERT_EQ(fs::file_size("hostile.vec"), c.text.size());
        const std::string got = run("hostile.vec");
        if (c.error == nullptr) {
            EXPECT_EQ(got, "") << c.what;
        } else if (*c.error != '\0') {
            EXPECT_NE(got.find(c.error), std::string::npos) << c.what << ": " << got;
        }
    }
}

// A NUL byte is no text: the script stops with "Syntax error" at its line
// before any statement runs, wherever the byte stands.
TEST_F(ScriptLimits, ANulByteIsASyntaxErrorAtItsLine) {
    const struct {
        const char* what;
        std::string text;
        int line;
    } kCases[] = {
        {"in a statement", std::string("print 1\r\nprint 2\0print 3\r\nend\r\n", 31), 2},
        {"in a string", std::string("print 1\r\nprint \"a\0b\"\r\n", 20), 2},
        {"in a comment", std::string("print 1\r\n' note \0 more\r\nprint 2\r\n", 33), 2},
        {"in a block comment", std::string("print 1\r\n/* a\r\n\0 */\r\n", 20), 3},
        {"in a subroutine", std::string("@f()\r\nend\r\n@f()\r\nprint \0\r\nreturn\r\n", 33), 4},
        {"after the end", std::string("print 1\r\nend\r\n\0", 15), 3},
    };
    for (const auto& c : kCases) {
        write("nul.vec", c.text);
        output.clear();
        EXPECT_EQ(run("nul.vec"),
                  "line: " + std::to_string(c.line) + "\nfile: nul.vec\nSyntax error\nnear: a NUL byte\n")
            << c.what;
        EXPECT_EQ(output, "") << c.what;
    }
}

// A script path that is no regular file is refused at once, by play, lplay
// and the loader alike; the open statement still opens what it opened.
TEST_F(ScriptLimits, AScriptThatIsNoFileIsRefused) {
    fs::create_directory("folder.vec");
    ASSERT_EQ(::mkfifo("fifo.vec", 0600), 0);  // no writer: opening it to read would wait
    for (const char* path : {"/dev/zero", "/dev/null", "folder.vec", "fifo.vec"}) {
        const std::string p = path;
        EXPECT_EQ(run_path(p), "line: 0\nfile: " + p + "\nIt is no file\n") << p;
        for (const char* stmt : {"play", "lplay"}) {
            write("caller.vec", "print 1\r\n" + std::string(stmt) + "(\"" + p + "\")\r\nprint 2\r\n");
            output.clear();
            EXPECT_EQ(run("caller.vec"), "line: 2\nfile: caller.vec\nIt is no file\nnear: \"" + p + "\"\n")
                << stmt << " " << p;
            EXPECT_EQ(output, "1.000000") << stmt << " " << p;
        }
    }
    write("open.vec", "open(f, \"/dev/zero\", 32769)\r\nread(f, s, 3)\r\nclose(f)\r\n");
    CapturingSlang opener;
    EXPECT_TRUE(opener.run_file("open.vec")) << opener.messages;
    EXPECT_GE(opener.variables().find("f")->number, 5);
    EXPECT_EQ(opener.variables().find("s")->text, std::string(3, '\0'));
}

// read's count stops at the longest string, and the bytes come in blocks:
// the same lines and positions as byte by byte, and a break acts inside
// one long read.
TEST_F(ScriptLimits, ReadIsCappedAndStopsAtABreak) {
    write("cap.vec", "open(f, \"/dev/zero\", 32769)\r\nread(f, s, 16777217)\r\nclose(f)\r\n");
    CapturingSlang capped;
    EXPECT_TRUE(capped.run_file("cap.vec")) << capped.messages;
    Variable* s = capped.variables().find("s");
    ASSERT_NE(s, nullptr);
    EXPECT_EQ(s->text.size(), size_t(1) << 24);

    // The hook is called before the open, the line end after it and the
    // long statement; a fourth call can only come from inside that
    // statement, which then stops with the file still partly unread.
    struct Breaker : CapturingSlang {
        int calls = 0;
        int64_t position = -1, length = -1;
        void terminate() override {
            if (++calls != 4) return;
            const int h = int(variables().find("f")->number);
            position = dos::tell(h);
            length = dos::filelength(h);
            serror(E_USER_BREAK);
        }
    };
    write("big.txt", std::string(size_t(1) << 21, 'x'));  // no line end
    write("long.vec", "open(f, \"big.txt\", 32769)\r\nread(f, s, 16777216)\r\nprint \"after\"\r\n");
    write("skip.vec", "open(f, \"big.txt\", 32769)\r\nnext_line(f)\r\nprint \"after\"\r\n");
    for (const char* name : {"long.vec", "skip.vec"}) {
        Breaker b;
        output.clear();
        EXPECT_FALSE(b.run_file(name));
        EXPECT_EQ(b.messages, "line: 2\nfile: " + std::string(name) + "\nUser break\n") << name;
        EXPECT_EQ(output, "") << name;
        EXPECT_GE(b.position, 0) << name;
        EXPECT_LT(b.position, b.length) << name;
    }

    // Lines, positions, end of file and writes as they were, in both modes,
    // across the end of a block.
    std::string data = std::string(65535, 'a') + "\r\nline two\r\n" + std::string(70000, 'b') + "\nend";
    write("data.txt", data);
    for (const char* mode : {"32772", "16388"}) {  // read-write, binary and text
        write("lines.vec", std::string("open(f, \"data.txt\", ") + mode + ")\r\n" +
                               "read(f, a, 70000)\r\np1 = getpos(f)\r\nread(f, b)\r\np2 = getpos(f)\r\n"
                               "next_line(f)\r\np3 = getpos(f)\r\ne1 = eof(f)\r\n"
                               "write(f, \"END\")\r\np4 = getpos(f)\r\ne2 = eof(f)\r\n"
                               "seek(f, 0-3, 1)\r\nread(f, c)\r\nclose(f)\r\n");
        CapturingSlang p;
        ASSERT_TRUE(p.run_file("lines.vec")) << mode << ": " << p.messages;
        auto num = [&](const char* n) { return p.variables().find(n)->number; };
        auto str = [&](const char* n) { return p.variables().find(n)->text; };
        EXPECT_EQ(str("a"), std::string(65535, 'a')) << mode;
        EXPECT_EQ(num("p1"), 65537) << mode;
        EXPECT_EQ(str("b"), "line two") << mode;
        EXPECT_EQ(num("p2"), 65547) << mode;
        EXPECT_EQ(num("p3"), 65547 + 70001) << mode;
        EXPECT_EQ(num("e1"), 0) << mode;
        EXPECT_EQ(num("p4"), 65547 + 70001 + 3) << mode;
        EXPECT_EQ(num("e2"), 1) << mode;
        EXPECT_EQ(str("c"), "END") << mode;
    }
    const std::string now = qvtest::slurp("data.txt");
    EXPECT_EQ(now, data.substr(0, data.size() - 3) + "END");
}

// Reads what the terminal shows until `want` appears or the time is up.
bool wait_for(int master, const std::string& want, std::string& seen, std::chrono::seconds limit) {
    const auto end = std::chrono::steady_clock::now() + limit;
    while (seen.find(want) == std::string::npos) {
        const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(end - std::chrono::steady_clock::now());
        if (left.count() <= 0) return false;
        pollfd p{master, POLLIN, 0};
        if (::poll(&p, 1, int(left.count())) <= 0) return false;
        char buf[256];
        const ssize_t n = ::read(master, buf, sizeof buf);
        if (n <= 0) return false;
        seen.append(buf, size_t(n));
    }
    return true;
}

TEST_F(ScriptLimits, AnEndlessLoopEndsByAKeyInATerminal) {
    write("endless.vec", "x = 0\r\nprint \"started\";\r\n#again\r\nx = x + 1\r\ngoto again\r\n");
    int master = -1;
    const pid_t pid = ::forkpty(&master, nullptr, nullptr, nullptr);
    if (pid < 0) GTEST_SKIP() << "no pseudo-terminal here";
    if (pid == 0) {
        if (BREAK_PLAYER_HEADLESS)
            ::execl(BREAK_PLAYER_EXE, BREAK_PLAYER_EXE, "--headless", "endless.vec", static_cast<char*>(nullptr));
        else ::execl(BREAK_PLAYER_EXE, BREAK_PLAYER_EXE, "endless.vec", static_cast<char*>(nullptr));
        ::_exit(127);
    }
    std::string seen;
    const bool started = wait_for(master, "started", seen, std::chrono::seconds(20));
    EXPECT_TRUE(started) << seen;
    if (started) {
        // Still running a while later: the loop is endless until the key.
        std::this_thread::sleep_for(std::chrono::milliseconds(200));
        int st = 0;
        EXPECT_EQ(::waitpid(pid, &st, WNOHANG), 0);
        EXPECT_EQ(::write(master, "q", 1), 1);
        EXPECT_TRUE(wait_for(master, "User break", seen, std::chrono::seconds(20))) << seen;
    }
    int st = 0;
    for (int i = 0; i < 200 && ::waitpid(pid, &st, WNOHANG) == 0; ++i)
        std::this_thread::sleep_for(std::chrono::milliseconds(50));
    if (::waitpid(pid, &st, WNOHANG) == 0) {
        ::kill(pid, SIGKILL);
        ::waitpid(pid, &st, 0);
        ADD_FAILURE() << "the player did not end after the key";
    } else {
        EXPECT_TRUE(WIFEXITED(st) && WEXITSTATUS(st) == 1) << st;
    }
    ::close(master);
}

}  // namespace
