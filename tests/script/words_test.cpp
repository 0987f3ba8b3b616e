// The words added to the language: functions, texts joined with +, local,
// while, for ... step, randomize, pause(ms); the skips that count nesting;
// the errors that name their cause; and the old scripts that use the new
// names as variables, which must run as they always did.
#include <gtest/gtest.h>

#include <cmath>
#include <fstream>
#include <string>
#include <vector>

#include "quaverna/script/qv_error.h"
#include "quaverna/script/slangtab.h"
#include "tests/script/script_fixture.h"

using namespace quaverna;

namespace {

struct OutCase {
    const char* src;
    const char* out;
};

void expect_outputs(const std::vector<OutCase>& cases) {
    for (const OutCase& c : cases) {
        auto r = run_script(c.src);
        EXPECT_EQ(r.errors, "") << c.src;
        EXPECT_EQ(r.out, c.out) << c.src;
    }
}

struct ErrorCase {
    const char* src;
    int line;
    const char* text;
    const char* near;
};

void expect_errors(const std::vector<ErrorCase>& cases) {
    for (const ErrorCase& c : cases) {
        auto r = run_script(c.src);
        EXPECT_FALSE(r.ok) << c.src;
        EXPECT_EQ(r.errors, message(c.line, "t.vec", c.text, c.near)) << c.src;
        EXPECT_FALSE(r.text_left) << c.src;
    }
}

// ---------------------------------------------------------------- tables

TEST(Words, TablesAgreeWithTheTokenizer) {
    // None of the new names is a keyword: old scripts may hold them as variables.
    for (const FunctionRow& f : kFunctions) EXPECT_EQ(keyword_code(f.name, std::strlen(f.name)), 0) << f.name;
    for (const StatementWord& w : kStatementWords) EXPECT_EQ(keyword_code(w.name, std::strlen(w.name)), 0) << w.name;
    EXPECT_EQ(function_row("mid", 3)->max_args, 3);
    EXPECT_EQ(function_row("mi", 2), nullptr);
    EXPECT_EQ(statement_word("wend", 4), TK_WEND);
    EXPECT_STREQ(error_string[E_KEYWORD_AS_NAME], "Keyword used as a name");
    // A name counts as a variable wherever it stands without '(' after it,
    // strings and comments aside.
    const char* t = "x = len(s)\nabs = 1\n' time\nprint \"rnd\", Max\ny = str (1)\n";
    EXPECT_EQ(function_names_used_as_variables(t, std::strlen(t)), (1u << FN_ABS) | (1u << FN_MAX) | (1u << FN_STR));
}

// ------------------------------------------------------------- functions

TEST(Functions, Values) {
    expect_outputs({
        {"print str(3.5), \"|\", str(1234567), \"|\", str(0-0.25), \"|\", str(1/3);",
         "3.5|1.23457e+06|-0.25|0.333333\n"},
        {"print str(3.14159, \"%5.1f\"), \"|\", str(7, \"[%03.0f%%]\");", "  3.1|[007%]\n"},
        {"print {\"%g\"} val(\"12.5abc\"), \" \", val(\"  -3e2\"), \" \", val(\"abc\"), \" \", val(\"\");",
         "12.5 -300 0 0\n"},
        {"print {\"%g\"} len(\"hello\"), \" \", len(\"\");", "5 0\n"},
        {"s = \"hello\"\nprint mid(s, 2, 3), \"|\", mid(s, 0, 2), \"|\", mid(s, 4, 99), \"|\", mid(s, 9, 2), \"|\", "
         "mid(s, 2, 0-1), \"|\";",
         "ell|h|lo|||\n"},
        {"print {\"%g\"} instr(\"hello\", \"l\"), \" \", instr(\"hello\", \"z\"), \" \", instr(\"hello\", \"\");",
         "3 0 1\n"},
        {"print upper(\"aBc1\"), lower(\"XyZ!\");", "ABC1xyz!\n"},
        {"print {\"%g\"} abs(-2), \" \", abs(3), \" \", int(-2.7), \" \", int(2.7);", "2 3 -2 2\n"},
        {"print {\"%g\"} sqrt(16), \" \", atan2(1, 1), \" \", atan2(1, 0), \" \", atan2(0, -1);", "4 45 90 180\n"},
        {"print {\"%g\"} min(3, -4), \" \", max(3, -4), \" \", min(2, 2);", "-4 3 2\n"},
        // arguments are whole expressions, with a leading sign; functions nest
        {"x = 3\nprint {\"%g\"} abs(-x * 2) + len(str(x * 100)), \" \", sqrt(abs(-9)) ^ 2;", "9 9\n"},
        {"h = 7 : m = 5\nt = str(h) + \":\" + str(m, \"%02.0f\")\nprint t;", "7:05\n"},
        // a text function's result is a string value like a variable's
        {"s = upper(\"ab\") + lower(\"CD\")\nprint s, {\"%g\"} len(s);", "ABcd4\n"},
    });
}

TEST(Functions, Errors) {
    const char* wat = "Wrong argument type";
    expect_errors({
        {"x = sqrt(0-1)\n", 1, "Out of range", "0"},
        {"x = len(5)\n", 1, wat, "5"},
        {"s = \"a\"\nx = abs(s)\n", 2, wat, "s"},
        {"x = abs(\"a\")\n", 1, wat, "\"a\""},
        {"x = mid(\"abc\", 1)\n", 1, "Wrong arguments number", ")"},
        {"x = abs(1, 2)\n", 1, "Wrong arguments number", "2"},
        {"x = rnd(1)\n", 1, "Wrong arguments number", "1"},
        {"x = abs(1\n", 1, "Symbol '(' or ')' expected", "end of line"},
        {"x = str(1, \"%d\")\n", 1, wat, "\"%d\""},  // the formats print refuses
        {"x = str(1, \"%f %f\")\n", 1, wat, "\"%f %f\""},
        {"x = len(nosuch)\n", 1, "Not a variable", "nosuch"},
    });
}

TEST(Functions, RandomNumbersRepeatForASeed) {
    // The same numbers on every machine: the generator is integer arithmetic
    // of our own, and these are its first values for the seed 7.
    auto r = run_script("randomize(7)\nprint {\"%.17g\"} rnd(); rnd(); rnd();\n");
    EXPECT_EQ(r.errors, "");
    EXPECT_EQ(r.out, "0.98428913497623316\n0.80472478662523428\n0.87899244327052917\n");
    auto range = run_script(
        "randomize(1)\nlo = 1 : hi = 0\nfor i = 1 to 2000\nr = rnd()\nlo = min(lo, r) : hi = max(hi, r)\nnext\n"
        "print {\"%g\"} lo >= 0, hi < 1, lo < 0.01, hi > 0.99;\n");
    EXPECT_EQ(range.out, "1111\n") << range.errors;
    // Unseeded, two interpreters start from the clock: different numbers.
    Probe a, b;
    Capture c;
    a.run_text("x = rnd()\n");
    b.run_text("x = rnd()\n");
    EXPECT_NE(a.variables().find("x")->number, b.variables().find("x")->number);
}

TEST(Functions, TimeCountsFromTheStartOfTheScript) {
    auto r = run_script("t = time()\nprint {\"%g\"} t >= 0 & t < 5, time() >= t;\n");
    EXPECT_EQ(r.out, "11\n") << r.errors;
}

// --------------------------------------------------------- compatibility

// The names stay variables in scripts that use them so: each of these runs
// as it did before the words existed.
TEST(Functions, NamesTheScriptUsesAsVariablesStayVariables) {
    expect_outputs({
        {"time = 2 : x = time()\nprint {\"%g\"} x;", "2\n"},
        {"len = 4\nlocal = 5\nstep = 6\nprint {\"%g\"} len + local + step;", "15\n"},
        {"str = \"s\"\nprint str;", "s\n"},
        {"step = 2\nfor i = 1 to step\nprint {\"%g\"} i;\nnext", "1\n2\n"},
        {"while = 1\nwend[2];\nwend[1] = while\nprint {\"%g\"} wend[1];", "1\n"},
        {"for local = 1 to 2\nnext\nprint {\"%g\"} local;", "3\n"},
        {"@f(3)\nend\n@f(len)\nprint {\"%g\"} len;\nreturn", "3\n"},
    });
    // abs named as a variable anywhere: abs(5) reads the variable, which
    // does not exist yet, as it always did.
    EXPECT_EQ(run_script("x = abs(5)\nabs = 3\n").errors, message(1, "t.vec", "Not a variable", "abs"));
    // The old sin(-30) stays as it was; the new functions take a sign.
    EXPECT_EQ(run_script("x = sin(-30)\n").errors, message(1, "t.vec", "Not an expression", "-30"));
}

// ---------------------------------------------------------------- texts

TEST(Texts, JoinWithPlusAndStayApartFromNumbers) {
    expect_outputs({
        {"x = \"a\" + \"b\"\nprint x;", "ab\n"},
        {"s = \"x\"\nt = s + \"-\" + s\nprint t;", "x-x\n"},
        {"print \"a\" + \"b\", \"c\";", "abc\n"},
        {"@f()\nprint retval;\nend\n@f()\nreturn \"r\" + \"s\"", "rs\n"},
        {"x = \"a\"\nprint x;", "a\n"},  // a literal alone, as before
    });
    const char* wat = "Wrong argument type";
    expect_errors({
        {"x = \"a\" + 1\n", 1, wat, "\"a\""},
        {"x = 1 + \"a\"\n", 1, wat, "\"a\""},
        {"s = \"a\"\nx = s - \"b\"\n", 2, wat, "s"},
        {"x = \"a\" + \"b\" * 2\n", 1, wat, "\"b\""},
        {"s = \"a\"\nif s = \"a\" then\nendif\n", 2, wat, "s"},
    });
}

TEST(Texts, WriteAndPuttokenTakeNumbers) {
    expect_outputs({
        {"s = \"n=\"\nputtoken(s, 2.5)\nputtoken(s, 1/4)\nputtoken(s, \"|\" + str(3))\nprint s;", "n=2.50.25|3\n"},
        {"x = 3\nputtoken(u, x * 2)\nprint u;", "6\n"},
    });
}

// ------------------------------------------------------------------ local

TEST(Locals, ACallsOwnNamesAndParameters) {
    expect_outputs({
        // restored on return, parameters too
        {"a = 1 : n = 9\n@f(5)\nprint {\"%g\"} a, \" \", n;\nend\n@f(n)\nlocal a\na = n * 2\nreturn", "1 9\n"},
        // recursion without stacks of one's own: the moves of Hanoi for 3 discs
        {"moves = 0\n@hanoi(3, 1, 3, 2)\nprint {\"%g\"} moves;\nend\n"
         "@hanoi(n, from, to_, via)\nlocal k\nk = n\nif k > 0 then\n@hanoi(k - 1, from, via, to_)\n"
         "moves = moves + 1\n@hanoi(k - 1, via, to_, from)\nendif\nreturn\n",
         "7\n"},
        // a local starts as 0 and a call's return value travels as before
        {"x = @depth(4)\nprint {\"%g\"} x;\nend\n@depth(n)\nlocal d\nif n > 0 then\nd = @depth(n - 1) + 1\nendif\nreturn d",
         "4\n"},
    });
    // A name that did not exist before the call does not exist after it.
    EXPECT_EQ(run_script("@f()\nx = fresh\nend\n@f()\nlocal fresh\nfresh = 1\nreturn\n").errors,
              message(2, "t.vec", "Not a variable", "fresh"));
}

TEST(Locals, RestoredWhenAnErrorUnwindsTheCall) {
    // An error inside an splay program returns to the caller: the calls it
    // made unwind, and their locals go back.
    auto r = run_script(
        "x = 1\nsplay(\"@f()\")\nprint {\"%g\"} x, \" \", y;\nend\n@f()\nlocal x\nx = 5\ny = 2\nz = nosuch\nreturn\n");
    EXPECT_EQ(r.out, "1 2\n");
    EXPECT_NE(r.errors.find("Not a variable"), std::string::npos);
}

TEST(Locals, ErrorsAndLimits) {
    expect_errors({
        {"local a\n", 1, "LOCAL outside a subroutine", "local"},
        {"@f()\nend\n@f()\nlocal to\nreturn\n", 4, "Keyword used as a name", "to"},
        {"@f()\nend\n@f()\nlocal 5\nreturn\n", 4, "Not a variable", "5"},
        {"@f()\nend\n@f()\nlocal a b\nreturn\n", 4, "Syntax error", "b"},
    });
    // The call depth stays 24, with locals too.
    auto calls = [](int n) {
        return "d = 0\n@r(1)\nprint {\"%g\"} d;\nend\n@r(k)\nlocal q\nd = d + 1\nif d < " + std::to_string(n) +
               " then\n@r(1)\nendif\nreturn\n";
    };
    EXPECT_EQ(run_script(calls(24)).out, "24\n");
    EXPECT_NE(run_script(calls(25)).errors.find("Number of nested GOSUB calls too big"), std::string::npos);
}

// ------------------------------------------------------------------ loops

TEST(Loops, StepAndWhile) {
    expect_outputs({
        {"for i = 10 to 0 step -2\nprint {\"%g\"} i, \" \",\nnext\nprint {\"%g\"} i;", "10 8 6 4 2 0 -2\n"},
        {"for i = 1 to 2 step 0.5\nprint {\"%g\"} i, \" \",\nnext", "1 1.5 2 "},
        {"s = 3\nfor i = 1 to 10 step s\nprint {\"%g\"} i, \" \",\ns = 100\nnext", "1 4 7 10 "},  // evaluated once
        {"for i = 1 to 0 step -1 : print {\"%g\"} i, \" \", : next", "1 0 "},
        {"for i = 0 to 1 step -1\nprint \"no\";\nnext\nprint \"after\";", "after\n"},
        {"n = 5\nwhile n > 1\nn = n - 1\nprint {\"%g\"} n, \" \",\nwend\nprint \"end\";", "4 3 2 1 end\n"},
        {"n = 0\nwhile n > 1\nprint \"no\";\nwend\nprint \"after\";", "after\n"},
        {"n = 0\nwhile 1\nn = n + 1\nif n = 3 then\nbreak\nendif\nwend\nprint {\"%g\"} n;", "3\n"},
        {"n = 0 : c = 0\nwhile n < 5\nn = n + 1\nif n % 2 = 0 then\ncontinue\nendif\nc = c + n\nwend\nprint {\"%g\"} c;",
         "9\n"},
        {"for i = 1 to 5\nif i = 2 then break endif\nnext\nprint {\"%g\"} i;", "2\n"},
        {"for i = 1 to 3\nj = 0\nwhile j < 9\nj = j + 1\nif j = 2 then\nbreak\nendif\nwend\nprint {\"%g\"} i, j, \" \",\nnext",
         "12 22 32 "},
        {"n = 0\nwhile n < 2\nn = n + 1\nfor k = 1 to 2\nif k = 2 then\ncontinue\nendif\nprint {\"%g\"} n, k, \" \",\nnext\nwend",
         "11 21 "},
    });
    expect_errors({
        {"for i = 1 to 5 step 0\nnext\n", 1, "Out of range", "0"},
        {"for i = 1e16 to 1e16 + 10\nnext\n", 1, "Out of range", "1e16 (column 9)"},
        {"wend\n", 1, "WEND without WHILE", "wend"},
        {"for i = 1 to 2\nwend\n", 2, "WEND without WHILE", "wend"},
        {"while 1\nnext\n", 2, "NEXT without FOR", "next"},
        {"while 0\nprint 1\n", 1, "WHILE without WEND", "while"},
        {"break\n", 1, "NEXT without FOR", "break"},
        {"n = 1\nwhile n\nn = 0 wend\n", 3, "Syntax error", "wend"},
    });
}

// A loop that counts up to where a step no longer changes the variable
// ends with an error instead of running for ever.
TEST(Loops, ALoopThatCouldNeverEndIsRefused) {
    auto r = run_script("for i = 9007199254740990 to 1e17\nnext\n");
    EXPECT_NE(r.errors.find("Out of range"), std::string::npos);
}

// ------------------------------------------------------------------ skips

TEST(Skips, CountNesting) {
    expect_outputs({
        // an inner block with its own else inside a skipped branch
        {"a = 0 : b = 1\nif a then\nif b then\nprint \"x\";\nelse\nprint \"y\";\nendif\nprint \"z\";\nelse\nprint \"w\";\nendif",
         "w\n"},
        {"a = 1 : b = 0\nif a then\nif b then\nprint \"x\";\nelse\nprint \"y\";\nendif\nelse\nif b then\nendif\nprint \"w\";\nendif\nprint \"e\";",
         "y\ne\n"},
        // a skipped for with an inner loop runs nothing of it
        {"for i = 2 to 1\nfor j = 1 to 2\nprint \"in\";\nnext\nprint \"no\";\nnext\nprint \"after\";", "after\n"},
        // break from a loop that holds another loop after the break
        {"for i = 1 to 3\nif i = 2 then\nbreak\nendif\nfor j = 1 to 2\nnext\nnext\nprint {\"%g\"} i;", "2\n"},
        // a skipped while inside a skipped if
        {"if 0 then\nwhile 1\nif 1 then\nendif\nwend\nelse\nprint \"else\";\nendif", "else\n"},
    });
}

TEST(Skips, FallBackToTheOldRuleWhereCountingFindsNoMatch) {
    expect_outputs({
        // an inner one-line if without endif: counting would run off the end
        {"a = 0\nif a then\nif 1 then x = 1\nprint \"no\";\nendif\nprint \"after\";", "after\n"},
        {"a = 0\nif a then\nif 1 then x = 1\nelse\nprint \"else\";\nendif", "else\n"},
    });
}

TEST(Skips, NamesLikeTheWordsAreNotTakenForThem) {
    expect_outputs({
        // wend = 3 and a variable while inside a skipped loop
        {"for i = 2 to 1\nwend = 3\nwhile = wend\nnext\nprint \"after\";", "after\n"},
        {"while = 7\nn = 0\nwhile n < 1\nn = n + 1\nwend[1];\nx = while\nwend\nprint {\"%g\"} n, x;", "17\n"},
        {"while = 7\nn = 1\nwhile n < 1\nwend[1];\nx = while\nwend\nprint {\"%g\"} n;", "1\n"},
    });
}

// --------------------------------------------------------- named causes

TEST(Errors, KeywordsUsedAsNames) {
    for (const char* k : {"then", "to", "endif", "end", "sin", "cos", "lg", "strcmp", "strchr", "getreal", "pause",
                          "rot_on", "rot_off", "endrotate"}) {
        for (const char* form : {" = 5\n", "[3];\n"}) {
            auto r = run_script(std::string("x = 1\n") + k + form + "print \"after\";\n");
            EXPECT_EQ(r.errors, message(2, "t.vec", "Keyword used as a name", k)) << k << form;
            EXPECT_EQ(r.out, "") << k;
        }
    }
    // Other keywords keep the error they always had.
    EXPECT_EQ(run_script("for = 5\n").errors, message(1, "t.vec", "Not a variable", "="));
    EXPECT_EQ(run_script("if = 5\n").errors, message(1, "t.vec", "Expected THEN operator", "end of line"));
    EXPECT_EQ(run_script("next = 5\n").errors, message(1, "t.vec", "NEXT without FOR", "next"));
}

TEST(Errors, NamedCauses) {
    expect_errors({
        {"x = 1\ny = x +\n", 2, "Not an expression", "end of line"},
        {"y = 2 *\n", 1, "Not an expression", "end of line"},
        {"c = 0\nfor i = 1 to 2\nc = c + 1 next\n", 3, "Syntax error", "next"},
        {"x = 1 print x\n", 1, "Syntax error", "print"},
        {"for i = 1 to 3 print i\nnext\n", 1, "Syntax error", "print"},
        {"@f(1)\nend\n@f(a, b)\nreturn\n", 1, "Wrong arguments number", "f"},
        {"x = 1\n@f(1, 2)\nend\n@f(a)\nreturn\n", 2, "Wrong arguments number", "f"},
        {"@f(1,2,3,4,5,6,7,8,9,10,11)\nend\n@f(a,b,c,d,e,f,g,h,i,j)\nreturn\n", 1, "Wrong arguments number", "11"},
    });
    // An endif after an expression stays, as one-line blocks end so.
    expect_outputs(
        {{"n = 8\nif n = 8 then n = 1 : x = 50 endif\nprint {\"%g\"} n, x;", "150\n"},
         {"@f(1,2,3,4,5,6,7,8,9,10)\nprint {\"%g\"} retval;\nend\n@f(a,b,c,d,e,f,g,h,i,j)\nreturn j", "10\n"}});
}

struct Typed {
    std::vector<std::string> lines;
    size_t next = 0;
    explicit Typed(std::vector<std::string> l) : lines(std::move(l)) {
        set_console_input([this](std::string& line) {
            if (next == lines.size()) return false;
            line = lines[next++];
            return true;
        });
    }
    ~Typed() { set_console_input(nullptr); }
};

TEST(Errors, InputAtTheEndOfItsInput) {
    Typed typed({});
    EXPECT_EQ(run_script("n = 0\ninput n\n").errors, message(2, "t.vec", "Not an expression", "end of input"));
}

// ------------------------------------------------------------------ pause

TEST(Pause, WaitsThroughTheHookWithItsTime) {
    struct Waiter : Probe {
        std::vector<double> waits;
        void wait(double ms) override { waits.push_back(ms); }
    } w;
    Capture c;
    EXPECT_TRUE(w.run_text("pause\npause(20)\nx = 5\npause (x * 2)\npause(0)\npause(0-3)\nprint \"done\";\n"));
    EXPECT_EQ(w.waits, std::vector<double>({20, 10}));
    EXPECT_EQ(c.out, "done\n");
    EXPECT_FALSE(w.run_text("pause(\"a\")\n"));
    EXPECT_EQ(w.errors, message(1, "", "Wrong argument type", "\"a\""));
}

}  // namespace

namespace {

// ----------------------------------------------------------------- manual

// Every example of docs/language.md written as a ```vec block followed by
// an ```output block is played, as example.vec: what it prints and the
// messages it raises are the output shown.
TEST(Manual, ExamplesPlayAsShown) {
    std::ifstream in(QV_LANGUAGE_MD);
    ASSERT_TRUE(in) << QV_LANGUAGE_MD;
    std::vector<std::string> lines;
    for (std::string l; std::getline(in, l);) lines.push_back(l);
    auto block = [&](size_t& i) {  // the lines up to the closing fence, after which i stands
        std::string text;
        for (++i; i < lines.size() && lines[i] != "```"; ++i) text += lines[i] + "\n";
        ++i;
        return text;
    };
    int played = 0;
    for (size_t i = 0; i < lines.size();) {
        if (lines[i] != "```vec") {
            ++i;
            continue;
        }
        const size_t at = i + 1;
        const std::string src = block(i);
        while (i < lines.size() && lines[i].empty()) ++i;
        ASSERT_TRUE(i < lines.size() && lines[i] == "```output") << "an example without its output, line " << at;
        const std::string want = block(i);
        auto r = run_script(src, "example.vec");
        EXPECT_EQ(r.out + r.errors, want) << "the example at line " << at << ":\n" << src;
        ++played;
    }
    EXPECT_GE(played, 12) << "the examples were not found";
}

}  // namespace
