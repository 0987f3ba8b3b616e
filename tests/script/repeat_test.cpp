// A statement read again (in a loop) is not read from its text again: its
// tokens, its variables and its expressions are taken from what the first
// reading decoded. Each case runs the same statements three times in a
// loop and three times written out one after the other (so every
// statement is read once) and must print the same.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>
#include <string>
#include <vector>

#include "tests/script/script_fixture.h"

namespace {

struct Case {
    const char* what;
    const char* setup;
    const char* body;  // run for k = 1, 2, 3
    const char* subs;  // after the end
    bool fails;        // in a later pass: the message, line aside, must be the same
};

// A message without its line number, which differs between the two layouts.
std::string without_line(const std::string& m) { return m.rfind("line: ", 0) == 0 ? m.substr(m.find('\n') + 1) : m; }

const Case kCases[] = {
    {"flat expressions, the variables changing between passes", "a = 3 : b = 2.5 : c = 0\n",
     "r = a + b * c - a / b % 2 < a & b | c\nprint {\"%.17g\"} r, \" \", a - b - c * a * b / 7, \" \";\n"
     "print {\"%.17g\"} a <= b, a => c, a <> b, a == b, a << b, 1 + 2 * 3 - 4 / 5 % 6, \" \";\n"
     "a = a * 3 - 1 : b = b / 2 : c = c + k\n",
     "", false},
    {"a variable that becomes a string", "y = 1\n", "x = y + 1\nprint x, \" \";\ny = \"text\"\n", "", true},
    {"a variable deleted and made again", "y = 5\n", "x = y * 2 + k\nprint x, \" \";\ndelete y\ny = k * 10\n", "",
     false},
    {"expressions ended by then, to and brackets", "a = 2\nv[9];\n",
     "if a <= k then\nprint \"le \"\nendif\nfor j = a - 1 to k + 1\nnext\nv[k + 1] = j * 2\nprint j, v[a + k - 1], \" \";\n",
     "", false},
    {"elements and calls beside flat expressions", "v[5];\n",
     "v[k] = k * k + v[k - 1]\nprint v[k] + @sq(k) - 1, \" \", retval, \" \";\n", "@sq(n)\nreturn n * n\n", false},
    {"appends in place", "s = \"\"\nn = 4\n",
     "puttoken(s, \"ab\")\nputtoken(s, s)\nprint s, \" \";\nputtoken(n, \"x\")\nprint n, \" \";\nn = k\n", "", false},
    {"arguments and parameters changing kind", "w = \"str\"\n",
     "@f(k, w, k * 2)\nprint p, q, r, \" \";\nw = k\n@g(\"t\")\nprint p, \" \";\n",
     "@f(p, q, r)\nreturn\n@g(p)\nreturn\n", false},
    // A line end or a comment is read on past the blank lines and comment
    // lines after it: what follows must be read as before.
    {"comments and blank lines between statements", "x = 0\n",
     "' a comment\n\n   ' indented\n\t \n  \nx = x + k ' after a statement\n\n\n"
     "print x, \" \"; : ' after a colon\n' two\n' in a row\n/* a block */ print \"b \";\n\\\n' c\n",
     "", false},
    {"a comment before the line that fails", "",
     "' c\n\nprint k, \" \";\n' c2\n\n  ' c3\nif k = 2 then\n' c4\n\nprint nosuch + 1\nendif\n", "", true},
    {"comments in a skipped branch and a subroutine", "",
     "if k = 2 then\n' skipped\n\nprint \"two \";\n' x\nelse\n' y\n\nprint @f(k), \" \";\nendif\n",
     "@f(n)\n' in the body\n\nreturn n * 3 ' the value\n' after\n", false},
    // Statements run from their records after the first pass: what a
    // record was made under changes between passes.
    {"records whose variables are deleted and made again", "x = 0 : y = 0\n",
     "for j = 1 to 2\nx = x + j * k\nif x > 4 then y = y + x : endif\nnext\nprint x, y, \" \";\n"
     "delete x\ndelete y\nx = k : y = 1\n",
     "", false},
    {"a record's variable becoming a string and a number again", "x = 0\n",
     "x = k * 2 - 1\nif x = 3 then x = \"three\" : endif\nprint x, \" \";\n", "", false},
    {"a loop variable deleted inside its loop", "",
     "for j = 1 to 2\nif k = 3 then\ndelete j\nendif\nnext\nprint j, \" \";\n", "", true},
    {"a condition's variable becoming a string", "y = 0\n",
     "if y > 1 then\nprint \"big \";\nelse\nprint \"small \";\nendif\ny = k\nif k = 2 then y = \"s\" : endif\n", "",
     true},
    {"a string program played between records, its statements where the caller's are",
     "x = 1\np = \"x = x * 10 : if x > 50 then x = x - 7 : endif\"\n",
     "x = x + k\nsplay(p)\nif x > 20 then\nx = x / 2\nendif\nprint x, \" \";\n", "", false},
    {"while loops, one left by break", "",
     "w = 0\nwhile w < k * 2\nw = w + 1\nif w = 3 then\nbreak\nendif\nwend\nprint w, \" \";\n"
     "v = 0\nwhile v < k\nv = v + 1\nwend\nprint v, \" \";\n",
     "", false},
    {"a while's condition becoming a string", "w = 0\n",
     "while w < 2\nw = w + 1\nwend\nprint w, \" \";\nw = 0\nif k = 2 then w = \"s\" : endif\n", "", true},
    {"appends of a literal to a string that turns into a number and is deleted", "s = \"\"\n",
     "puttoken(s, \"ab\")\nprint s, \" \";\nif k = 1 then s = 5 : endif\nif k = 2 then\ndelete s\ns = \"x\"\nendif\n",
     "", false},
    {"a putback inside a statement read again", "x = 0\n",
     "x = k * 2\ny = sin( x) + lg( x) + cos(x)\nprint y, \" \";\n", "", false},
    {"a subroutine's locals renewing the variables between records", "t = 5\n", "s = @f(k) + t\nprint s, \" \";\n",
     "@f(n)\nlocal t\nt = n * 2\nfor i = 1 to 2\nt = t + i\nnext\nreturn t\n", false},
    // A call decoded once: its arguments' variables, the parameters and
    // the text it was decoded in may all change between passes.
    {"an argument that becomes a string", "y = 4\n", "print @f(y), \" \", x, \" \";\ny = \"s\"\n", "@f(x)\nreturn x\n",
     false},
    {"arguments deleted and made again", "v[3];\ny = 1\n",
     "print @f(v[1] + k, y * k), \" \";\ndelete v\ndelete y\nz = 98\nw[k];\nw[1] = 99\nv[k];\nv[1] = k\ny = k * 10\n"
     "delete w\ndelete z\n",
     "@f(a, b)\nreturn a * 100 + b\n", false},
    {"an element index that leaves the array", "v[2];\nv[1] = 5 : v[2] = 6\n", "print @f(v[k] + 1), \" \";\n",
     "@f(x)\nreturn x * 2\n", true},
    {"a parameter deleted or made an array by the body", "p = 1\n", "print @f(k, k + 1), \" \";\n@f(k, 0)\n",
     "@f(p, q)\nif q = 3 then\ndelete p\nendif\nif q = 4 then\np[2];\nendif\nreturn q\n", false},
    {"a parameter list over two lines", "", "print @f(k, 2), \" \";\n", "@f(p, ' the first\n  q)\nreturn p * 10 + q\n",
     false},
    {"recursion with local names", "moves = 0 : n = 7 : t = 9\n",
     "@h(k, 1, 3, 2)\nprint moves, \" \", n, \" \", t, \" \";\n",
     "@h(n, a, b, c)\nlocal t\nt = n\nif t > 0 then\n@h(t - 1, a, c, b)\nmoves = moves + 1\n"
     "@h(t - 1, c, b, a)\nendif\nreturn\n",
     false},
    {"a call in a string program, which replaces the text", "s = \"print @f(k + 10), @g(k);\"\n",
     "print @f(k), \" \";\nsplay(s)\nprint @g(k), \" \";\n", "@g(m)\nreturn m + 0.5\n@f(n)\nreturn n * 3\n", false},
};

TEST(Repeat, LoopsPrintWhatTheStatementsWrittenOutPrint) {
    for (const Case& c : kCases) {
        std::string looped = std::string(c.setup) + "for k = 1 to 3\n" + c.body + "next\nend\n" + c.subs;
        std::string written = c.setup;
        for (int k = 1; k <= 3; ++k) written += "k = " + std::to_string(k) + "\n" + c.body;
        written += "k = 4\nend\n" + std::string(c.subs);
        ScriptRun a = run_script(looped);
        ScriptRun b = run_script(written);
        EXPECT_EQ(a.ok, !c.fails) << c.what << "\n" << a.errors;
        EXPECT_EQ(without_line(a.errors), without_line(b.errors)) << c.what;
        EXPECT_EQ(a.out, b.out) << c.what;
        EXPECT_FALSE(a.out.empty()) << c.what;
    }
}

// A run told of its statements reads each of them from the text (an
// observer sees them read); one that is not runs them from their records
// after the first pass. Both print the same, raise the same message with
// the same line, and stop at the same place for a break raised from the
// n-th call of terminate, for every n up to the end of the run.
class Counted : public Probe {
public:
    explicit Counted(bool read_from_text, int break_at = 0) : break_at_(break_at) {
        if (read_from_text) observe_statements(&observer_);
    }
    void terminate() override {
        if (++calls == break_at_) serror(E_USER_BREAK);
    }
    int calls = 0;

private:
    struct Quiet : StatementObserver {
        void statement_starts(std::string_view, int, int) override {}
    } observer_;
    int break_at_;
};

ScriptRun run_counted(const std::string& src, bool read_from_text, int break_at = 0, int* calls = nullptr) {
    Counted p(read_from_text, break_at);
    Capture c;
    ScriptRun r;
    r.ok = p.run_text(src, "t.vec");
    r.out = c.out;
    r.errors = p.errors;
    if (calls) *calls = p.calls;
    return r;
}

TEST(Repeat, RecordsDoWhatTheTextSays) {
    std::vector<std::string> programs;
    for (const Case& c : kCases)
        programs.push_back(std::string(c.setup) + "for k = 1 to 3\n" + c.body + "next\nend\n" + c.subs);
    // goto and labels, which a written-out copy could not hold twice.
    programs.push_back("n = 0\n#top\nn = n + 1\nif n % 3 = 0 then goto skip\nprint n, \" \";\n#skip\n"
                       "if n < 8 then goto top\nprint \"end\";\n");
    programs.push_back("for k = 1 to 4\ngoto odd\n#back\nnext\nend\n#odd\nif k % 2 = 1 then\nprint k;\nelse\n"
                       "goto back\nendif\ngoto back\n");
    programs.push_back("for k = 1 to 3\nif k = 3 then goto nosuch\nprint k;\nnext\n");
    for (const std::string& src : programs) {
        int calls = 0;
        const ScriptRun text = run_counted(src, true, 0, &calls);
        const ScriptRun records = run_counted(src, false);
        EXPECT_EQ(records.out, text.out) << src;
        EXPECT_EQ(records.errors, text.errors) << src;
        EXPECT_EQ(records.ok, text.ok) << src;
        for (int n = 1; n <= calls; ++n) {
            const ScriptRun a = run_counted(src, true, n);
            const ScriptRun b = run_counted(src, false, n);
            ASSERT_EQ(b.out, a.out) << src << "\nbroken at " << n;
            ASSERT_EQ(b.errors, a.errors) << src << "\nbroken at " << n;
        }
    }
}

// Arguments are evaluated at the operand depth of the call, where the
// evaluator stops. A subroutine's body is read once by the label scan, so
// its calls are decoded at their first run: here at the statement level,
// then run again inside parentheses nested up to the limit, where an
// argument with brackets stops sooner.
TEST(Repeat, CallsNestedInParenthesesStopAtTheSameDepth) {
    struct Argument {
        const char* text;
        int stops_at;      // the parentheses around the call that stop it
        const char* near;  // what the message names then
    };
    for (const Argument& a : {Argument{"k", 198, "k"}, Argument{"v[k]", 197, "k"}, Argument{"v[v[1]]", 196, "1"}}) {
        for (int depth = a.stops_at - 1; depth <= a.stops_at; ++depth) {
            const std::string nested = std::string(size_t(depth), '(') + "@g(1)" + std::string(size_t(depth), ')');
            ScriptRun r = run_script("v[3];\nv[1] = 1 : v[2] = 2 : v[3] = 3 : k = 1\n@g(0)\nx = " + nested +
                                     "\nprint x;\nend\n@g(d)\ny = @f(" + a.text + ")\nreturn y\n@f(n)\nreturn n + 1\n");
            if (depth < a.stops_at) {
                EXPECT_EQ(r.errors, "") << a.text << " in " << depth;
                EXPECT_EQ(r.out, "2.000000\n") << a.text << " in " << depth;
            } else {
                EXPECT_EQ(r.errors, message(8, "t.vec", "Out of range", a.near)) << a.text << " in " << depth;
            }
        }
    }
}

// A break raised before the first statement of a body names the line of
// the definition, whether the call was read or taken from its decoded form.
TEST(Repeat, ABreakAtTheStartOfABodyNamesTheDefinition) {
    struct Breaker : Probe {
        int inside = 0, at = 0;
        void terminate() override {
            if (call_depth() > 0 && ++inside == at) serror(E_USER_BREAK);
        }
    };
    // The body is one statement: the at-th call breaks.
    for (int at : {1, 2, 3}) {
        Breaker b;
        b.at = at;
        Capture c;
        EXPECT_FALSE(b.run_text(
            "v[2];\nfor k = 1 to 5\n@f(v[1], k)\nnext\nend\n' the subroutine\n@f(a, ' the first\n b)\nreturn a + b\n",
            "t.vec"));
        EXPECT_EQ(b.errors, message(8, "t.vec", "User break", "")) << at;
    }
}

// An expression of numbers, variables and operators is computed from its
// flat form; in parentheses it goes through the evaluator. Both must give
// the same bits, for each operator and for operands of either sign, whole,
// fractional and zero.
TEST(Repeat, FlatFormsComputeWhatTheEvaluatorDoes) {
    const char* const kExpressions[] = {
        "a % b",
        "b % a",
        "a % c",
        "c % a",
        "a % b % 0.75",
        "a = b",
        "a = a",
        "a < b",
        "b < a",
        "a > b",
        "b > a",
        "a < a",
        "a > c",
        "b > a = c",
        "a % b < c",
        "a = b < c",
        "a + b * c - a / b",
        "a <= b",
        "a => c",
        "a <> b",
        "a == b",
        "a << b",
        "a & b | c",
    };
    const char* const kValues[] = {"a = -7.5 : b = 2 : c = 0", "a = 7.5 : b = -2 : c = 0.5", "a = 3 : b = 3 : c = -1"};
    for (const char* values : kValues) {
        std::string program = std::string(values) + "\n";
        for (const char* e : kExpressions)
            program += std::string("x = ") + e + "\ny = (" + e + ")\nprint {\"%.17g\"} x, \" \", y;\n";
        ScriptRun r = run_script(program);
        ASSERT_TRUE(r.ok) << values << "\n" << r.errors;
        size_t at = 0;
        for (const char* e : kExpressions) {
            const size_t end = r.out.find('\n', at);
            ASSERT_NE(end, std::string::npos) << values << ": " << e;
            const std::string line = r.out.substr(at, end - at);
            const size_t blank = line.find(' ');
            ASSERT_NE(blank, std::string::npos) << line;
            EXPECT_EQ(line.substr(0, blank), line.substr(blank + 1)) << values << ": " << e;
            at = end + 1;
        }
    }
}

// Errors after runs of comments and blank lines name their own line, on the
// first pass (read from the text) and on a later one (read from the memo).
TEST(Repeat, ErrorsAfterCommentRunsNameTheirLine) {
    ScriptRun r = run_script("for k = 1 to 3\n' one\n\n  ' two\n\nif k = 2 then\n' three\n\n"
                             "x = nosuch + 1\nendif\n' four\nnext\n");
    EXPECT_EQ(r.errors, message(9, "t.vec", "Not a variable", "nosuch"));
    r = run_script("for k = 1 to 3\n' one\n\nprint k;\n' two\n\nnext\n' three\n\nx = k * nosuch2\n");
    EXPECT_EQ(r.out, "1.000000\n2.000000\n3.000000\n");
    EXPECT_EQ(r.errors, message(10, "t.vec", "Not a variable", "nosuch2"));
}

// The memo of a program keeps at most 5 bytes for each byte of text, also
// when the program holds more different tokens than there is room for:
// those are read from the text each time, with the same result.
TEST(Repeat, TheMemoStaysWithinItsBudget) {
    std::string program = "s = 0 : u = 0\nfor r = 1 to 2\n";
    double want = 0;
    for (int i = 0; program.size() < (2u << 20); ++i) {
        program += "s = s + " + std::to_string(i) + " : u = u * 0 + " + std::to_string(i % 7) + "\n";
        want += i;
    }
    program += "next\nprint {\"%.0f\"} s\n";
    struct Measure : Probe {
        size_t largest = 0;
        void terminate() override { largest = std::max(largest, memo_bytes()); }
    } p;
    Capture c;
    EXPECT_TRUE(p.run_text(program, "big.vec")) << p.errors;
    char expected[64];
    std::snprintf(expected, sizeof expected, "%.0f", 2 * want);
    EXPECT_EQ(c.out, expected);
    EXPECT_GT(p.largest, 4 * program.size());
    EXPECT_LE(p.largest, 5 * (program.size() + program.size() / 16 + 8));
}

}  // namespace
