// A statement read again (in a loop) is not read from its text again: its
// tokens, its variables and its expressions are taken from what the first
// reading decoded. Each case runs the same statements three times in a
// loop and three times written out one after the other (so every
// statement is read once) and must print the same.
#include <gtest/gtest.h>

#include <string>

#include "script_fixture.h"

namespace {

struct Case {
    const char* what;
    const char* setup;
    const char* body;  // run for k = 1, 2, 3
    const char* subs;  // after the end
    bool fails;        // in a later pass: the message, line aside, must be the same
};

// A message without its line number, which differs between the two layouts.
std::string without_line(const std::string& m) {
    return m.rfind("line: ", 0) == 0 ? m.substr(m.find('\n') + 1) : m;
}

const Case kCases[] = {
    {"flat expressions, the variables changing between passes", "a = 3 : b = 2.5 : c = 0\n",
     "r = a + b * c - a / b % 2 < a & b | c\nprint {\"%.17g\"} r, \" \", a - b - c * a * b / 7, \" \";\n"
     "print {\"%.17g\"} a <= b, a => c, a <> b, a == b, a << b, 1 + 2 * 3 - 4 / 5 % 6, \" \";\n"
     "a = a * 3 - 1 : b = b / 2 : c = c + k\n",
     "", false},
    {"a variable that becomes a string", "y = 1\n", "x = y + 1\nprint x, \" \";\ny = \"text\"\n", "", true},
    {"a variable deleted and made again", "y = 5\n", "x = y * 2 + k\nprint x, \" \";\ndelete y\ny = k * 10\n", "", false},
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

}  // namespace
