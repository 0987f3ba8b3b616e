// Scripts that touch files: the file statements, nested scripts, loading
// limits; and the DOS file handles and the console underneath.
#include <gtest/gtest.h>

#include <cerrno>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <fcntl.h>
#include <unistd.h>

#include <cstdio>

#include "quaverna/platform/console.h"
#include "quaverna/platform/dosio.h"
#include "quaverna/platform/keys.h"
#include "tests/script/script_fixture.h"

using namespace quaverna;

namespace fs = std::filesystem;

namespace {

// Each test works in a fresh scratch folder, made the current directory.
class Files : public ::testing::Test {
protected:
    fs::path dir, old;
    void SetUp() override {
        old = fs::current_path();
        std::string tmpl = (fs::temp_directory_path() / "slang-XXXXXX").string();
        ASSERT_NE(mkdtemp(tmpl.data()), nullptr);
        dir = tmpl;
        fs::current_path(dir);
    }
    void TearDown() override {
        fs::current_path(old);
        fs::remove_all(dir);
    }
    static void put(const std::string& name, const std::string& bytes) {
        std::ofstream(name, std::ios::binary) << bytes;
    }
    static std::string get(const std::string& name) {
        std::ifstream in(name, std::ios::binary);
        std::stringstream ss;
        ss << in.rdbuf();
        return ss.str();
    }
    static ScriptRun run_file(const std::string& name) {
        Probe p;
        Capture c;
        ScriptRun r;
        r.ok = p.run_file(name);
        r.out = c.out;
        r.errors = p.errors;
        r.text_left = p.has_text();
        r.variables_left = p.variables().count();
        return r;
    }
};

TEST_F(Files, ReadLinesAndLongLinesInPieces) {
    put("data.txt", "first line\r\nsecond\n" + std::string(250, 'z') + "\r\nlast");
    ScriptRun r;
    r = run_script("open(f, \"data.txt\", 32769)\n"
                   "read(f, s)\nprint s;\nread(f, s)\nprint s;\n"
                   "read(f, a)\nread(f, b)\nread(f, c, 3)\nread(f, d)\n"
                   "print a, \"|\", b, \"|\", c, \"|\", d, \"|\";\n"
                   "print {\"%g\"} eof(f);\nclose(f)\n");
    EXPECT_EQ(r.errors, "");
    EXPECT_EQ(r.out, "first line\nsecond\n" + std::string(200, 'z') + "|" + std::string(50, 'z') + "|las|t|\n1\n");
}

TEST_F(Files, WriteWithAndWithoutLineEnd) {
    auto r = run_script("open(f, \"out.bin\", 33538)\n"  // write-only, create, truncate, binary
                        "write(f, \"abc\");\nwrite(f, \"abc\", 2)\ns = \"xyz\"\nwrite(f, s, 99);\nclose(f)\n"
                        "open(t, \"out.txt\", 770)\n"  // the same in text mode
                        "write(t, \"abc\");\nclose(t)\n"
                        "print retval;\n");
    EXPECT_EQ(r.errors, "");
    EXPECT_EQ(get("out.bin"), "abc\r\nabxyz\r\n");
    EXPECT_EQ(get("out.txt"), "abc\r\n");
    EXPECT_EQ(r.out, "abc\n");  // a literal written goes through retval
}

TEST_F(Files, TokensAndReals) {
    auto r = run_script("s = \"12, 7.5;x\"\n"
                        "gettoken(s, w)\nprint w, \"/\", s, \"/\";\nprint {\"%g\"} retval;\n"
                        "v = getreal(s)\nprint {\"%g\"} v, \"/\";\nprint s, \"/\";\nprint {\"%g\"} retval;\n"
                        "gettoken(s, w)\nprint w, \"/\", s, \"/\";\nprint {\"%g\"} retval;\n"
                        "puttoken(u, \"ab\")\nputtoken(u, w)\nprint u;\n"
                        "e = \" lead\"\ngettoken(e, w)\nprint \"[\", w, \"][\", e, \"]\";\n"
                        "b = \"1e999 2\"\nprint {\"%g\"} getreal(b);\n");
    EXPECT_EQ(r.errors, "");
    EXPECT_EQ(r.out, "12/7.5;x/\n1\n7.5/\nx/\n1\nx//\n0\nabx\n[][lead]\n0\n");
}

TEST_F(Files, SeekPositionLengthRenameRemove) {
    put("a.txt", "0123456789");
    auto r = run_script("open(f, \"a.txt\", 32772)\n"
                        "print {\"%g\"} filelen(f), getpos(f), \" \",\n"
                        "seek(f, 4, 0)\nread(f, s, 2)\nprint {\"%g\"} getpos(f), \" \", s, \" \",\n"
                        "seek(f, 0-3, 2)\nread(f, s)\nprint s, \" \",\nprint {\"%g\"} eof(f);\n"
                        "close(f)\n"
                        "old = \"a.txt\"\nnew = \"b.txt\"\nrename(old, new)\n"
                        "open(g, \"a.txt\", 32769)\nprint {\"%g\"} g;\n"
                        "remove(new)\n");
    EXPECT_EQ(r.errors, "");
    EXPECT_EQ(r.out, "100 6 45 789 1\n-1\n");
    EXPECT_FALSE(fs::exists("a.txt"));
    EXPECT_FALSE(fs::exists("b.txt"));
}

TEST_F(Files, SetmodeAndNextLine) {
    put("m.txt", "skip me\r\nab\r\ncd\r\n");
    auto r =
        run_script("open(f, \"m.txt\", 32769)\n"
                   "next_line(f)\nsetmode(f, 16384)\nread(f, s, 3)\nprint s, \"|\";\n"  // text mode: CR LF is one LF
                   "setmode(f, 32768)\nread(f, s, 3)\nprint s, \"|\";\n"
                   "close(f)\n");
    EXPECT_EQ(r.errors, "");
    EXPECT_EQ(r.out, "ab|\ncd\r|\n");
}

TEST_F(Files, ErrorsOfTheFileStatements) {
    const struct {
        const char* src;
        int line;
        const char* text;
        const char* near;
    } cases[] = {
        {"open f, \"x\", 1)\n", 1, "Symbol '(' or ')' expected", "f"},
        {"open(5, \"x\", 1)\n", 1, "Not an expression", "5"},
        {"open(f \"x\", 1)\n", 1, "Syntax error", "\"x\""},
        {"n = 5\nopen(f, n, 1)\n", 2, "Wrong argument type", "n"},
        {"e = \"\"\nopen(f, e, 1)\n", 2, "Not a variable", "e"},
        {"read(nosuch, s)\n", 1, "Not a variable", "nosuch"},
        {"f = 1 : t = \"n\"\nread(f, s, t)\n", 2, "Syntax error", "t"},
        {"write(nosuch, \"a\")\n", 1, "Not a variable", "nosuch"},
        {"filelen(nosuch)\n", 1, "File error", "nosuch"},
        {"seek(nosuch, 1, 0)\n", 1, "Not a variable", "nosuch"},
        {"f = 1\nseek(f, 1 0)\n", 2, "Syntax error", "0"},
        {"setmode(nosuch, 1)\n", 1, "Not a variable", "nosuch"},
        {"x = getpos(5)\n", 1, "Not an expression", "5"},
        {"remove(\"a\")\n", 1, "Not an expression", "\"a\""},
        {"gettoken(nosuch, w)\n", 1, "Not a variable", "nosuch"},
        {"s = \"a b\"\ngettoken(s, 5)\n", 2, "Not an expression", "5"},
        {"x = getreal(nosuch)\n", 1, "Not an expression", "nosuch"},
        {"a[2];\nputtoken(u, a)\n", 2, "Wrong argument type", "a"},  // numbers are taken, arrays not
        {"puttoken(u, 5 + \"a\")\n", 1, "Wrong argument type", "\"a\""},
        {"n = 1\nputtoken(u, nosuch)\n", 2, "Not a variable", "nosuch"},
        {"next_line(nosuch)\n", 1, "Not an expression", "nosuch"},
    };
    for (const auto& c : cases) EXPECT_EQ(run_script(c.src).errors, message(c.line, "t.vec", c.text, c.near)) << c.src;
}

TEST_F(Files, LoadingLimitsAndLineEnds) {
    put("ok.vec", "print \"ok\";\n" + std::string(31999 - 12, ' '));
    put("big.vec", "print \"no\";\n" + std::string(32000 - 12, ' '));
    put("lf.vec", "x = 1\ny = nothing\n");
    EXPECT_EQ(fs::file_size("ok.vec"), 31999u);
    EXPECT_EQ(run_file("ok.vec").out, "ok\n");
    auto big = run_file("big.vec");
    EXPECT_EQ(big.out, "");
    EXPECT_EQ(big.errors, message(0, "big.vec", "File error", "longer than 32000 bytes"));
    EXPECT_EQ(run_file("missing.vec").errors, message(0, "missing.vec", "It is no file", ""));
    EXPECT_EQ(run_file("lf.vec").errors, message(2, "lf.vec", "Not a variable", "nothing"));
}

TEST_F(Files, NestedScriptsResumeTheirCaller) {
    put("inner.vec", "print \"inner \", {\"%g\"} v;\nv = v + 1\nend\n");
    put("main.vec",
        "v = 1\n"
        "for i = 1 to 2\nplay(\"inner.vec\")\nnext\n"  // the loop survives the caller's reload
        "print \"main \", {\"%g\"} v;\n"
        "lplay(\"sub.vec\")\n"
        "print \"back\";\n"
        "end\n"
        "@twice(n)\nreturn n * 2\n");
    // lplay: the played file sees the caller's subroutines.
    put("sub.vec", "print {\"%g\"} @twice(21);\nend\n");
    auto r = run_file("main.vec");
    EXPECT_EQ(r.errors, "");
    EXPECT_EQ(r.out, "inner 1\ninner 2\nmain 3\n42\nback\n");

    // An error in a nested script names that script; back in the caller,
    // errors name the caller again.
    put("quiet.vec", "q = 1\nend\n");
    put("caller.vec", "play(\"quiet.vec\")\nx = nothing\n");
    EXPECT_EQ(run_file("caller.vec").errors, message(2, "caller.vec", "Not a variable", "nothing"));
    put("err.vec", "print \"e\";\nx = nothing\n");
    put("caller2.vec", "v = 0\nplay(\"err.vec\")\nprint \"never\";\n");
    auto e = run_file("caller2.vec");
    EXPECT_EQ(e.out, "e\n");
    EXPECT_EQ(e.errors, message(2, "err.vec", "Not a variable", "nothing"));
    EXPECT_FALSE(e.text_left);
    EXPECT_EQ(e.variables_left, 0);
}

TEST_F(Files, StringProgramsReturnAfterTheirError) {
    auto r = run_script("s = \"print 1;\"\nsplay(s)\nprint \"after\";\n"
                        "t = \"x = nothing\"\nsplay(t)\nprint \"still\";\n"
                        "splay(\"print @sq(4);\")\n"
                        "end\n@sq(v)\nreturn v*v\n");
    EXPECT_EQ(r.out, "1.000000\nafter\nstill\n16.000000\n");
    EXPECT_EQ(r.errors, "Not a variable\nnear: nothing\n");  // the short form: no line, no file
    EXPECT_TRUE(r.ok);
}

// An error in a subroutine that a string program called unwinds that call
// first; then the string program returns to its caller, which goes on
// after its splay and never runs its own subroutine section as main code.
TEST_F(Files, StringProgramErrorInsideACall) {
    const struct {
        const char* src;
        const char* out;
    } cases[] = {
        {"t = \"@bad(1)\"\nsplay(t)\nprint \"after\";\nend\n@bad(a)\nx = nothing\nreturn\n", "after\n"},
        {"@g()\nprint \"after\";\nend\n@g()\nsplay(\"@bad(1)\")\nprint \"in g\";\nreturn\n"
         "@bad(a)\nx = nothing\nreturn\n",
         "in g\nafter\n"},
    };
    for (const auto& c : cases) {
        auto r = run_script(c.src);
        EXPECT_EQ(r.errors, "Not a variable\nnear: nothing\n") << c.src;
        EXPECT_EQ(r.out, c.out) << c.src;
        EXPECT_TRUE(r.ok) << c.src;
    }
}

// A subroutine called inside an expression plays a longer script, which
// replaces the text while the statement waits for the value: the value
// still goes to the variable the statement names, and a call whose
// argument it was still runs its own subroutine.
TEST_F(Files, StatementsAcrossAPlayInsideTheirExpression) {
    std::string inner = "print \"inner\";\n";
    for (int i = 0; i < 100; ++i) inner += "' padding so that this text is longer than its caller\n";
    put("long.vec", inner + "end\n");
    const struct {
        const char* src;
        const char* out;
    } cases[] = {
        {"x = @f(1)\nprint {\"%g\"} x;\nend\n@f(q)\nplay(\"long.vec\")\nreturn 7\n", "inner\n7\n"},
        {"a[@f(1)];\nprint {\"%g\"} a[0];\nend\n@f(q)\nplay(\"long.vec\")\nreturn 3\n", "inner\n3\n"},
        {"a[2];\na[@f(1)] = @f(1)\nprint {\"%g\"} a[1];\nend\n@f(q)\nplay(\"long.vec\")\nreturn 1\n",
         "inner\ninner\n1\n"},
        {"x = 0\n@g(x + @f(1))\nprint {\"%g\"} retval;\nend\n@g(a)\nreturn a*2\n@f(q)\nplay(\"long.vec\")\nreturn 3\n",
         "inner\n6\n"},
    };
    for (const auto& c : cases) {
        auto r = run_script(c.src);
        EXPECT_EQ(r.errors, "") << c.src;
        EXPECT_EQ(r.out, c.out) << c.src;
    }
}

TEST_F(Files, SplayCallsTheCallersSubroutines) {
    auto r = run_script("u = \"@sq(5)\"\nsplay(u)\nprint {\"%g\"} retval;\nend\n@sq(v)\nreturn v*v\n");
    EXPECT_EQ(r.errors, "");
    EXPECT_EQ(r.out, "25\n");
}

// 23 scripts nested inside the top one work; the 24th (the 25th play
// record) is refused, and the message names the caller's play line.
TEST_F(Files, NestingDepthOfScripts) {
    auto depth = [&](int limit) {
        for (int i = 1; i < limit; ++i)
            put("n" + std::to_string(i) + ".vec",
                std::string(i == 1 ? "d = 1" : "d = d + 1") + "\nplay(\"n" + std::to_string(i + 1) + ".vec\")\n");
        put("n" + std::to_string(limit) + ".vec", "d = d + 1\nprint {\"%g\"} d;\n");
        return run_file("n1.vec");
    };
    EXPECT_EQ(depth(24).out, "24\n");
    auto over = depth(25);
    EXPECT_EQ(over.errors, message(2, "n24.vec", "Number of nested GOSUB calls too big", "\"n25.vec\""));
    EXPECT_FALSE(over.text_left);
}

// ------------------------------------------------------------ DOS handles

TEST_F(Files, TextModeTranslatesLineEnds) {
    int h = dos::open("t.txt", dos::kWriteOnly | dos::kCreate | dos::kTruncate);
    ASSERT_GE(h, 5);
    EXPECT_EQ(dos::write(h, "a\nb\n", 4), 4);
    dos::close(h);
    EXPECT_EQ(get("t.txt"), "a\r\nb\r\n");
    put("r.txt", std::string("x\r\ny\rz\r") + "\r\n");
    h = dos::open("r.txt", dos::kReadOnly);
    std::string got;
    char c;
    while (dos::read(h, &c, 1) == 1) got.push_back(c);  // one byte at a time: CRs at every boundary
    EXPECT_EQ(got, "x\ny\rz\r\n");
    EXPECT_EQ(dos::eof(h), 1);
    dos::close(h);
    h = dos::open("r.txt", dos::kReadOnly);
    char buf[32];
    long n = dos::read(h, buf, sizeof buf);
    EXPECT_EQ(std::string(buf, size_t(n)), "x\ny\rz\r\n");
    EXPECT_EQ(dos::close(h), 0);
    EXPECT_EQ(dos::close(h), -1);         // closed
    EXPECT_EQ(dos::read(1, buf, 1), -1);  // not one of ours
    EXPECT_EQ(dos::open("nothing/here", dos::kReadOnly), -1);
    EXPECT_EQ(dos::open("t.txt", dos::kWriteOnly | dos::kCreate | dos::kExclusive), -1);
}

// A host that runs scripts it does not trust checks every name the handles
// reach; a refused name is a file that cannot be reached, and nothing is
// touched. close_all then ends whatever a script left open.
TEST_F(Files, AHostsNameCheckAndCloseAll) {
    struct NoCheckAfter {
        ~NoCheckAfter() { dos::set_name_check(nullptr); }
    } restore;
    put("kept.txt", "k");
    dos::set_name_check([](const char* name) { return name != nullptr && std::string(name).rfind("ok", 0) == 0; });
    for (int flags : {dos::kReadOnly, dos::kReadOnly | dos::kRegularOnly, dos::kWriteOnly | dos::kTruncate}) {
        errno = 0;
        EXPECT_EQ(dos::open("kept.txt", flags), -1) << flags;
        EXPECT_EQ(errno, EACCES) << flags;
    }
    EXPECT_EQ(dos::rename("kept.txt", "ok.txt"), -1);
    EXPECT_EQ(dos::unlink("kept.txt"), -1);
    EXPECT_EQ(get("kept.txt"), "k");
    EXPECT_FALSE(fs::exists("ok.txt"));

    const int a = dos::open("ok-a.txt", dos::kWriteOnly | dos::kCreate);
    const int b = dos::open("ok-b.txt", dos::kWriteOnly | dos::kCreate);
    ASSERT_GE(a, 5);
    ASSERT_GE(b, 5);
    dos::close_all();
    EXPECT_EQ(dos::close(a), -1);
    EXPECT_EQ(dos::close(b), -1);

    dos::set_name_check(nullptr);
    EXPECT_EQ(dos::rename("kept.txt", "other.txt"), 0);
    // What is no regular file is refused as such.
    errno = 0;
    EXPECT_EQ(dos::open(".", dos::kReadOnly | dos::kRegularOnly), -1);
    EXPECT_EQ(errno, EINVAL);
}

// ---------------------------------------------------------------- console

// An input line without an end stops at the longest string: a device or a
// file of endless bytes given as standard input cannot fill the memory.
TEST_F(Files, AnEndlessInputLineStopsAtTheStringLimit) {
    const size_t limit = size_t(1) << 24;
    put("long.txt", std::string(limit + 100, 'x'));
    std::fflush(stdin);
    const int saved = ::dup(0);
    const int in = ::open("long.txt", O_RDONLY);
    ASSERT_GE(in, 0);
    ASSERT_EQ(::dup2(in, 0), 0);
    std::string line;
    const bool got = console_read_line(line);
    ::dup2(saved, 0);
    ::close(saved);
    ::close(in);
    std::clearerr(stdin);
    EXPECT_TRUE(got);
    EXPECT_EQ(line.size(), limit);
}

struct FakeKeys : KeySource {
    std::string keys;
    bool key_waiting() override { return !keys.empty(); }
    int read_key(bool) override {
        if (keys.empty()) return -1;
        int c = static_cast<unsigned char>(keys[0]);
        keys.erase(0, 1);
        return c;
    }
};

TEST(Console, KeysComeFromTheReplacedSource) {
    FakeKeys k;
    set_console_keys(&k);
    EXPECT_FALSE(console_kbhit());
    k.keys = "q";
    EXPECT_TRUE(console_kbhit());
    EXPECT_EQ(console_getch(), 'q');
    EXPECT_FALSE(console_kbhit());
    set_console_keys(nullptr);
}

}  // namespace
