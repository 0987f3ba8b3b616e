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
#include <thread>

#include "quaverna/platform/console.h"
#include "quaverna/script/slang.h"

using namespace quaverna;

namespace fs = std::filesystem;

namespace {

class CapturingSlang : public Slang {
public:
    void error_report(const char* message) override { messages += message; }
    std::string messages;
};

class ScriptLimits : public ::testing::Test {
protected:
    void SetUp() override {
        std::string pattern = (fs::temp_directory_path() / "qv-limits-XXXXXX").string();
        ASSERT_NE(::mkdtemp(pattern.data()), nullptr);
        dir = pattern;
        home = fs::current_path();
        fs::current_path(dir);
        set_console_sink([this](std::string_view s) { output += s; });
        set_console_input([](std::string& line) {
            line.clear();
            return false;
        });
    }
    void TearDown() override {
        set_console_sink(nullptr);
        set_console_input(nullptr);
        fs::current_path(home);
        std::error_code ec;
        fs::remove_all(dir, ec);
    }
    static void write(const std::string& name, const std::string& bytes) {
        std::ofstream(name, std::ios::binary | std::ios::trunc) << bytes;
    }
    // Runs the file; returns the messages raised (empty for a normal end).
    std::string run(const std::string& name) {
        CapturingSlang slang;
        slang.run_file(name);
        return slang.messages;
    }
    fs::path dir, home;
    std::string output;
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
        if (c.error == nullptr)
            EXPECT_EQ(got, "") << c.what;
        else
            EXPECT_NE(got.find(c.error), std::string::npos) << c.what << ": " << got;
    }
}

TEST_F(ScriptLimits, TwentyFourScriptsInAllPlayAndTheTwentyFifthIsRefused) {
    // The top script counts as the first; each nested one plays the next.
    write("s.vec", "d = d + 1\r\nif d < limit then\r\nplay(\"s.vec\")\r\nendif\r\nend\r\n");
    for (int limit : {24, 25}) {
        write("top.vec", "d = 1\r\nlimit = " + std::to_string(limit) + "\r\nplay(\"s.vec\")\r\nend\r\n");
        const std::string got = run("top.vec");
        if (limit == 24)
            EXPECT_EQ(got, "");
        else
            EXPECT_NE(got.find(kGosubNesting), std::string::npos) << got;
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
        {"NUL bytes", std::string("print 1\0print 2\0\0\r\nx\0 = 3\r\nend\r\n", 26), ""},
        {"a NUL alone", std::string(1, '\0'), ""},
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
        else
            ::execl(BREAK_PLAYER_EXE, BREAK_PLAYER_EXE, "endless.vec", static_cast<char*>(nullptr));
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
