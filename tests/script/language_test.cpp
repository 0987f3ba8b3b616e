// The script language from the outside: tokens, expressions, variables,
// program flow, console statements and the error messages with their lines.
#include <gtest/gtest.h>

#include <cmath>
#include <functional>

#include "quaverna/script/qv_error.h"
#include "quaverna/script/slangtab.h"
#include "tests/script/script_fixture.h"

using namespace quaverna;

namespace {

// ------------------------------------------------------------------ tables

TEST(KeywordTable, RowsInOrderWithTheEndRow) {
    EXPECT_STREQ(TABLE[0].name, "open");
    EXPECT_EQ(TABLE[0].code, 0x26);
    EXPECT_STREQ(TABLE[15].name, "if");
    EXPECT_STREQ(TABLE[66].name, "get_axes_dim");
    EXPECT_EQ(TABLE[66].code, 0x4d);
    EXPECT_STREQ(TABLE[75].name, "plot");
    // The end row has an empty name, which is what stops the loop below; its code is still
    // meaningful and differs from zero.
    EXPECT_EQ(TABLE[76].name[0], '\0');
    EXPECT_EQ(TABLE[76].code, 0x14);
    // The index finds exactly what a search of the table from row 0 finds.
    for (int i = 0; TABLE[i].name[0]; ++i) {
        const char* n = TABLE[i].name;
        // Names that do not start with a small letter are expected to give 0, so the index serves
        // just the rows whose first character lies between a and z.
        char expected = (n[0] >= 'a' && n[0] <= 'z') ? TABLE[i].code : 0;
        EXPECT_EQ(keyword_code(n, std::strlen(n)), expected) << n;
    }
    // The length passed covers all three characters, so a word that merely begins with the keyword
    // "if" must not be taken for it.
    EXPECT_EQ(keyword_code("ifx", 3), 0);
}

TEST(ErrorTexts, TwentyEightExactly) {
    EXPECT_STREQ(error_string[0], "Syntax error");
    // The comparison is exact, so the blank at the end of this text belongs to the message.
    EXPECT_STREQ(error_string[20], "Name is already used ");
    EXPECT_STREQ(error_string[24], "undefined variable in INPUT statement");
    EXPECT_STREQ(error_string[27], "USER ERROR");
}

// --------------------------------------------------------------- tokenizer

struct TokenCase {
    const char* src;
    std::vector<std::pair<int, std::string>> want;  // (type or -code, text) per token before the end
};

// Three habits of the tokenizer show in the rows. Words come back in small letters; a colon comes
// back as the line end "\r\n"; and a comment token still carries the text of the token before it,
// so the comment after "x = 3" reads "3". That comment also takes its line end with it, since y
// follows without a delimiter.
TEST(Tokenizer, Cases) {
    const int D = T_DELIMITER, V = T_VARIABLE, N = T_NUMBER, K = T_KEYWORD, S = T_STRING, M = T_MARK, C = T_COMMENT;
    const TokenCase cases[] = {
        {"IF If if", {{K, "if"}, {K, "if"}, {K, "if"}}},
        {"Total", {{V, "total"}}},
        {"a:b = 1", {{V, "a"}, {D, "\r\n"}, {V, "b"}, {D, "="}, {N, "1"}}},
        {"x = 3 ' note\r\ny", {{V, "x"}, {D, "="}, {N, "3"}, {C, "3"}, {V, "y"}}},
        {"a<=b", {{V, "a"}, {D, "<="}, {V, "b"}}},
        {"a=>b", {{V, "a"}, {D, "=>"}, {V, "b"}}},
        {"a<>b", {{V, "a"}, {D, "<>"}, {V, "b"}}},
        {"a < = b", {{V, "a"}, {D, "<"}, {D, "="}, {V, "b"}}},
        {"1e-3", {{N, "1e"}, {D, "-"}, {N, "3"}}},
        {"1.5e3", {{N, "1.5e3"}}},
        {"\"a b\"x", {{S, "a b"}, {V, "x"}}},
        {"@f #l", {{M, "@"}, {V, "f"}, {M, "#"}, {V, "l"}}},
        {"a \\\r\nb", {{V, "a"}, {V, "b"}}},
        {"a \\\r\n b", {{V, "a"}, {D, " "}, {V, "b"}}},  // a blank right after a continuation
        {"a /* c */ b", {{V, "a"}, {C, "a"}, {V, "b"}}},
        {"a$b_c.d", {{V, "a$b_c.d"}}},
    };
    for (const auto& c : cases) {
        Probe p;
        auto toks = p.tokens(c.src);
        ASSERT_FALSE(toks.empty()) << c.src;
        EXPECT_EQ(toks.back().code, TK_EOT) << c.src;
        toks.pop_back();
        // A fatal check, because the loop below indexes both lists with the same i and would run
        // past the shorter one.
        ASSERT_EQ(toks.size(), c.want.size()) << c.src;
        for (size_t i = 0; i < toks.size(); ++i) {
            EXPECT_EQ(toks[i].type, c.want[i].first) << c.src << " token " << i;
            EXPECT_EQ(toks[i].text, c.want[i].second) << c.src << " token " << i;
        }
    }
}

// Running out of text inside a block comment is a normal end: the last token is the end token and
// no message is given.
TEST(Tokenizer, EmptyTextAndUnclosedCommentGiveTheEnd) {
    for (const char* src : {"", "   ", "/* never closed", "a /* x"}) {
        Probe p;
        auto toks = p.tokens(src);
        ASSERT_FALSE(toks.empty()) << src;
        EXPECT_EQ(toks.back().code, TK_EOT) << src;
        EXPECT_TRUE(p.errors.empty()) << src;
    }
}

TEST(Tokenizer, PutbackCountsTheTokenText) {
    // Deriving from Probe gives access to prog and text, so the read position can be measured as
    // an offset from the start of the text.
    struct P : Probe {
        size_t after_putback(std::string_view src) {
            set_text(std::string(src));
            get_token();
            putback();
            return size_t(prog - text.c_str());
        }
    };
    P p;
    // Putback steps back by the length of the token's text, not by what was read from the source.
    // Here both are three, so the position returns to 0.
    EXPECT_EQ(p.after_putback("abc+"), 0u);
    // Reading the string consumed four characters, but its text is ab, so putback goes back two
    // and stops at offset 2, on the b.
    EXPECT_EQ(p.after_putback("\"ab\"x"), 2u);  // two short: the quotes are not counted
    // The colon is one character in the source and two in the token text, "\r\n". Stepping back
    // two from offset 1 would leave the text, so the position stops at 0.
    EXPECT_EQ(p.after_putback(":x"), 0u);       // two back for one consumed, kept inside the text
}

// -------------------------------------------------------------- expressions

TEST(Expressions, Values) {
    // The sign binds tighter than the power, so -2^2 is (-2)^2 = 4, and powers group from the
    // right: 2^3^2 is 2^9 = 512. Comparisons group from the left and yield 1 or 0: 3>2>1 becomes
    // 1>1, which is 0. Both & and | yield 1 or 0 too, so 0|2 is 1. Angles are in degrees. A
    // doubled operator such as == ends the expression without an error and leaves the left
    // operand. In the last row 3*16/8 is 6, and 2-6+1 is -3.
    struct Case {
        const char* expr;
        double want;
    } cases[] = {
        {"2+3*4", 14},
        {"(2+3)*4", 20},
        {"2^3^2", 512},
        {"-2^2", 4},
        {"2^-1", 0.5},
        {"1<2<3", 1},
        {"3>2>1", 0},
        {"7%3", 1},
        {"-7%3", -1},
        {"7.5%2", 1.5},
        {"!0", 1},
        {"!5", 0},
        {"0|2", 1},
        {"3&0", 0},
        {"2&3", 1},
        {"1<=1", 1},
        {"2=<1", 0},
        {"1>=2", 0},
        {"2=>2", 1},
        {"1<>2", 1},
        {"1><1", 0},
        {"5==3", 5},
        {"5<<3", 5},
        {"5>>9", 5},
        {"1=1", 1},
        {"sin(90)", 1},
        {"cos(0)", 1},
        {"lg(100)", 2},
        {"sin(0-30)", -0.5},
        {"10/4", 2.5},
        {"+3", 3},
        {"1e3", 1000},
        {"0x10", 0},
        {"2*(3+(4-1))", 12},
        // every level waiting on the one above it, and back down
        {"8-2-1", 5},
        {"1+2*3<4|0", 0},
        {"1|2<3+4*5", 1},
        {"1+2=3&4>3", 1},
        {"2-3*4^2/8+1", -3},
    };
    for (const auto& c : cases) {
        Probe p;
        double v = p.eval(c.expr);
        EXPECT_TRUE(p.errors.empty()) << c.expr << ": " << p.errors;
        // A small tolerance is needed because sines of angles given in degrees need not come out
        // exact in floating point.
        EXPECT_NEAR(v, c.want, 1e-12) << c.expr;
    }
}

TEST(Expressions, ComparisonNeedsParenthesesInsideBrackets) {
    // The comparison yields 1, so the first value is a[1], which is 5. Element 0 of an array holds
    // its size, here 3, which gives the output 53.
    auto r = run_script("a[3];\na[1] = 5\nprint {\"%g\"} a[(1<2)], a[0];\n");
    EXPECT_EQ(r.out, "53\n") << r.errors;
}

TEST(Expressions, DeepNestingIsRefused) {
    std::string deep(5000, '(');
    auto r = run_script("x = " + deep + "1\n");
    // The first bracket stands in column 5, after "x = ", so column 205 is the 201st: 200 open
    // brackets are accepted and the next one is refused.
    EXPECT_EQ(r.errors, message(1, "t.vec", "Out of range", "( (column 205)"));
    // The limit counts the innermost operand too, however it is read.
    auto nested = [](int n) { return "x = " + std::string(size_t(n), '(') + "1" + std::string(size_t(n), ')') + "\n"; };
    // With 199 brackets the operand is the 200th level and still fits. With 200 it is the 201st,
    // so the message names the 1 and not a bracket.
    EXPECT_EQ(run_script(nested(199)).errors, "");
    EXPECT_EQ(run_script(nested(200)).errors, message(1, "t.vec", "Out of range", "1"));
}

// ------------------------------------------------------------ script runs

struct OutCase {
    const char* src;
    const char* out;
};

// Each script runs on its own, and its errors are checked along with its output, so a row that
// prints the right text and then fails does not pass.
void expect_outputs(const OutCase* begin, const OutCase* end) {
    for (const OutCase* c = begin; c != end; ++c) {
        auto r = run_script(c->src);
        EXPECT_EQ(r.errors, "") << c->src;
        EXPECT_EQ(r.out, c->out) << c->src;
    }
}

// A variable takes the type of whatever is assigned to it last, and names ignore case. After a[3];
// the valid indexes are 0 to 3: element 0 is the size and cannot be overwritten, the others start
// at 0. So x, a[0], a[1] print as 7, 3, 0.
TEST(Variables, Cases) {
    const OutCase cases[] = {
        {"x = \"abc\"\nprint x;", "abc\n"},
        {"x = \"abc\"\nx = 2*3\nprint {\"%g\"} x;", "6\n"},
        {"a[3];\na[2] = 7\nx = a[2]\nprint {\"%g\"} x, a[0], a[1];", "730\n"},
        {"a[3];\na[4] = 1\na[0] = 1\nprint {\"%g\"} a[0];", "3\n"},  // out of range writes are ignored
        {"a[2];\na = \"s\"\nprint a;", "s\n"},                       // an array becomes a string
        {"Total = 1\ntotal = total + 1\nprint {\"%g\"} TOTAL;", "2\n"},
        {"x = 1\ny = 2\ndelete x, y\nx = 5\nprint {\"%g\"} x;", "5\n"},
        {"delete unknown\nprint \"ok\";", "ok\n"},
        {"s = \"ab\"\nt = s\nprint t;", "ab\n"},
    };
    expect_outputs(std::begin(cases), std::end(cases));
}

TEST(Variables, TheNineteenthGrowsTheTable) {
    VarTable t;
    std::string names[40];
    for (int i = 0; i < 40; ++i) {
        names[i] = "v" + std::to_string(i);
        ASSERT_NE(t.assign(double(i), names[i]), nullptr);
        // At i = 17 the table holds 18 variables and is exactly full; the next one doubles it to
        // 36. Forty names go past 36 as well, so the table has to grow a second time.
        if (i == 17) {
            EXPECT_EQ(t.capacity(), 18);
        }
        if (i == 18) {
            EXPECT_EQ(t.capacity(), 36);
        }
    }
    // Growing must keep each name together with its value, which is why the lookups come after all
    // the insertions.
    for (int i = 0; i < 40; ++i) {
        Variable* v = t.find(names[i]);
        ASSERT_NE(v, nullptr);
        EXPECT_EQ(v->number, i);
    }
    auto removed = t.remove("v3");
    ASSERT_NE(removed, nullptr);
    EXPECT_EQ(t.find("v3"), nullptr);
    // Removing an entry must leave its neighbours reachable by name and lower the count by just
    // one.
    EXPECT_EQ(t.find("v4")->number, 4);
    EXPECT_EQ(t.count(), 39);
}

TEST(Variables, AssignOverloads) {
    VarTable t;
    // The first number of a block is the count of the values after it, here 2. The variable keeps
    // all three numbers, count included.
    double block[] = {2, 1.5, 2.5};
    ASSERT_NE(t.assign(block, "b"), nullptr);
    EXPECT_EQ(t.find("b")->array, std::vector<double>({2, 1.5, 2.5}));
    // Valid indexes run from 0 to the count, so 3 is refused with a null result while 2 is
    // written.
    EXPECT_EQ(t.assign(9.0, "b", int64_t(3)), nullptr);  // past the end
    EXPECT_NE(t.assign(9.0, "b", int64_t(2)), nullptr);
    EXPECT_EQ(t.find("b")->array[2], 9);
    Variable* s = t.assign("text", "b");
    EXPECT_EQ(s->type, V_STRING);
    EXPECT_TRUE(s->array.empty());
    // The source is the text of the very variable being assigned, so the assignment must not
    // destroy or overwrite it before it has been read.
    EXPECT_EQ(t.assign(s->text.c_str(), "b")->text, "text");  // its own string
    auto v = std::make_unique<Variable>();
    v->name = "b";
    v->type = V_NUMBER;
    v->number = 4;
    // Handing over a finished variable replaces the entry of the same name, and the pointer
    // returned is the one a later lookup gives.
    EXPECT_EQ(t.assign(std::move(v)), t.find("b"));
    EXPECT_EQ(t.find("b")->number, 4);
    // A 64-bit integer asks for an array of that many elements. A negative size and one above the
    // maximum are both refused with null.
    EXPECT_EQ(t.assign(int64_t(-1), "c"), nullptr);
    EXPECT_EQ(t.assign(kMaxArrayElements + 1, "c"), nullptr);
}

// After a full loop the variable is one past its limit, so 1 to 3 leaves 4. "break i" leaves the
// loop of the variable it names, inner loops included: i and j both stay at 1. Parameters are
// still readable in the main program after the call returns. A return whose operand starts with a
// bracket does not change retval, so it keeps its 7.
TEST(Flow, Cases) {
    const OutCase cases[] = {
        {"for i = 1 to 3\nprint {\"%g\"} i;\nnext\nprint {\"%g\"} i;", "1\n2\n3\n4\n"},
        {"for i = 5 to 1\nprint \"no\";\nnext\nprint \"after\";", "after\n"},
        {"for i = 1 to 2 : for j = 1 to 2\nprint {\"%g\"} i, j, \" \",\nnext : next", "11 12 21 22 "},
        {"for i = 1 to 5\nif i = 3 then\nbreak i\nendif\nprint {\"%g\"} i;\nnext\nprint \"out\";", "1\n2\nout\n"},
        {"for i = 1 to 2\nfor j = 1 to 9\nbreak i\nnext\nnext\nprint {\"%g\"} i, j;", "11\n"},
        {"for i = 1 to 4\nif i % 2 = 0 then\ncontinue\nendif\nprint {\"%g\"} i;\nnext", "1\n3\n"},
        {"x = 2\nif x > 1 then\nprint \"big\";\nelse\nprint \"small\";\nendif", "big\n"},
        {"x = 0\nif x > 1 then\nprint \"big\";\nelse\nprint \"small\";\nendif", "small\n"},
        {"if 1 then print \"a\" : endif : print \"b\";", "ab\n"},
        {"goto skip\nprint \"no\";\n#skip\nprint \"yes\";", "yes\n"},
        {"@f(1, \"x\", 2+1)\nprint {\"%g\"} a, b, c;\nend\n@f(a, b, c)\nreturn", "1x3\n"},
        {"@f(-5)\nend\n@f(v)\nprint {\"%g\"} v;\nreturn", "5\n"},  // the sign is skipped
        {"x = @sq(3) + 1\nprint {\"%g\"} x;\nend\n@sq(v)\nreturn v*v", "10\n"},
        {"retval = 7\n@f(2)\nprint {\"%g\"} retval;\nend\n@f(a)\nreturn (a)", "7\n"},
        {"@f(2)\nprint retval;\nend\n@f(a)\nreturn \"s\"", "s\n"},
        {"for i = 1 to 3\nnext i = 9\nprint {\"%g\"} i;", "9\n"},  // next takes no operand
        {"x = 1\nend\nprint \"never\";", ""},
        {"@a(1)\nprint {\"%g\"} retval;\nend\n@a(n)\nreturn @b(n) * 2\n@b(m)\nreturn m + 1", "4\n"},
        {"pause\nprint \"p\";", "p\n"},
    };
    expect_outputs(std::begin(cases), std::end(cases));
}

TEST(Flow, LimitsOfTheStacks) {
    // 25 nested loops work, a 26th does not.
    auto loops = [](int n) {
        std::string s;
        for (int i = 0; i < n; ++i) s += "for v" + std::to_string(i) + " = 1 to 1\n";
        s += "print \"in\";\n";
        for (int i = 0; i < n; ++i) s += "next\n";
        return s;
    };
    EXPECT_EQ(run_script(loops(25)).out, "in\n");
    EXPECT_EQ(run_script(loops(26)).errors, message(26, "t.vec", "Number of nested FOR cycles too big", "for"));

    // 24 nested calls work, the 25th does not.
    auto calls = [](int n) {
        return "d = 0\n@r(1)\nprint {\"%g\"} d;\nend\n@r(k)\nd = d + 1\nif d < " + std::to_string(n) +
               " then\n@r(1)\nendif\nreturn\n";
    };
    EXPECT_EQ(run_script(calls(24)).out, "24\n");
    auto deep = run_script(calls(25));
    EXPECT_EQ(deep.errors, message(8, "t.vec", "Number of nested GOSUB calls too big", ")"));
    // Being refused deep inside nested calls must still unwind them all, leaving neither text nor
    // variables.
    EXPECT_FALSE(deep.text_left);
    EXPECT_EQ(deep.variables_left, 0);
}

TEST(Flow, ManyLabelsAndDuplicates) {
    std::string ok, over;
    for (int i = 0; i < 100; ++i) ok += "#l" + std::to_string(i) + "\n";
    over = ok + "#l100\n";
    EXPECT_TRUE(run_script(ok + "print \"ok\";").ok);
    EXPECT_EQ(run_script(over).errors, message(101, "t.vec", "Too many subroutines", "l100"));
    EXPECT_EQ(run_script("#a\nend\n@a()\nreturn\n").errors, message(3, "t.vec", "Duplicated subroutines", "a"));
}

// The label scan skips a subroutine's body up to its return line once: a
// subroutine defined on the very next line is found.
TEST(Flow, SubroutineRightAfterAReturnLine) {
    auto r = run_script("@g()\nprint {\"%g\"} retval;\nend\n@f()\nreturn 1\n@g()\nreturn 2\n");
    EXPECT_EQ(r.errors, "");
    EXPECT_EQ(r.out, "2\n");
}

// -------------------------------------------------------------- print, input

TEST(Print, FormatsAndTabs) {
    // A comma joins items and a semicolon ends the line. A tab names a column counted from the
    // start of the line: after "ab", {tab 6} adds four blanks, and a column already passed adds
    // nothing.
    const OutCase cases[] = {
        {"print \"a\", \"b\"", "ab"},
        {"print \"a\"; \"b\"", "a\nb"},
        {"x = 2\nprint x;", "2.000000\n"},
        {"print {\"%5.1f\"} 3.14159", "  3.1"},
        {"print \"ab\", {tab 6} \"c\"", "ab    c"},
        {"print {tab 3} \"x\"", "   x"},
        {"print \"abcdef\", {tab 3} \"x\"", "abcdefx"},
        {"print {\"[%g%%]\"} 0.5", "[0.5%]"},
        {"print {\"%e\"} 1500", "1.500000e+03"},
        {"print {\"%g\"} 1, {\"%.2f\"} 2", "12.00"},    // the format holds for the rest of the statement
        {"print {\"%g\"} 1;\nprint 1", "1\n1.000000"},  // and no longer
        {"s = \"str\"\nprint s, 1", "str1.000000"},

    };
    expect_outputs(std::begin(cases), std::end(cases));
    // A tab pads even when no item follows it: x fills one column, and eight blanks reach column
    // 9.
    EXPECT_EQ(run_script("print \"x\", {tab 9}").out, "x" + std::string(8, ' '));
}

TEST(Print, FormatsThatDoNotTakeOneDoubleAreRefused) {
    // The format is applied to exactly one double. By the rules of printf, %d, %s and %n expect
    // other argument types, and %*f or a second %f would take an argument that was not passed. A
    // format without a conversion, a very large width or precision, and %lf are refused as well.
    for (const char* f : {"%d", "%s", "%f %f", "no conversion", "%n", "%*f", "%1000f", "%.5000f", "%lf", "%"}) {
        auto r = run_script(std::string("print {\"") + f + "\"} 1\n");
        EXPECT_EQ(r.errors, message(1, "t.vec", "Wrong argument type", "\"" + std::string(f) + "\"")) << f;
        EXPECT_EQ(r.out, "") << f;
    }
}

// Feeds prepared lines to the console for as long as the object lives. The installed function
// holds a pointer to this object, so it must not be copied or outlived by that function; the
// destructor takes the function out again.
struct Typed {
    std::vector<std::string> lines;
    size_t next = 0;
    Typed(std::vector<std::string> l) : lines(std::move(l)) {
        set_console_input([this](std::string& line) {
            // Once the lines are used up, false reports the end of the input.
            if (next == lines.size()) return false;
            line = lines[next++];
            return true;
        });
    }
    ~Typed() { set_console_input(nullptr); }
};

TEST(Input, NumbersStringsArrays) {
    // The type a variable already has decides how a line is read. For numbers the line is
    // evaluated as an expression, so 4+1 gives 5 and 2*k gives 6 with k = 3; for strings the text
    // is taken as typed. The last line is cut from 100 to 79 characters.
    Typed typed({"4+1", "hello", "2*k", std::string(100, 'x')});
    auto r = run_script("n = 0\ns = \"\"\nk = 3\na[3];\nt = \"\"\n"
                        "input \"Size\", n\ninput s\ninput a[2]\ninput t\n"
                        "print {\"%g\"} n, \" \", s, \" \", a[2], \" \";\nprint t;\n");
    EXPECT_EQ(r.errors, "");
    // A prompt in the statement replaces the default question mark: "Size" comes from the first
    // input, and the three "? " from the others.
    EXPECT_EQ(r.out, "Size? ? ? 5 hello 6 \n" + std::string(79, 'x') + "\n");
}

TEST(Input, UndefinedVariableAndCallsAtThePrompt) {
    {
        Typed typed({"1"});
        EXPECT_EQ(run_script("input q\n").errors, message(1, "t.vec", "undefined variable in INPUT statement", "q"));
    }
    {
        Typed typed({"@f(1)"});
        auto r = run_script("n = 0\n\ninput n\nend\n@f(a)\nreturn 1\n");
        EXPECT_EQ(r.errors, message(3, "t.vec", "Syntax error", "@"));  // the line of the input statement
    }
}

TEST(StringFunctions, CompareAndSearch) {
    // The results are numbers that can be compared: the first two tests are true and equal strings
    // give 0, hence 110. strchr looks for the whole second string, not one character, and answers
    // 1 or 0.
    const OutCase cases[] = {
        {"print {\"%g\"} strcmp(\"abc\", \"abd\") < 0, strcmp(\"b\", \"a\") > 0, strcmp(\"x\", \"x\");", "110\n"},
        {"s = \"graphics\"\nprint {\"%g\"} strchr(s, \"aph\"), strchr(s, \"z\");", "10\n"},
        {"print {\"%g\"} strcmp(\"a\", \"a\") + 1;", "1\n"},
    };
    expect_outputs(std::begin(cases), std::end(cases));
    EXPECT_EQ(run_script("x = strcmp(1, \"a\")\n").errors, message(1, "t.vec", "Wrong argument type", "1"));
    // Arguments longer than 159 characters are compared on their first 159.
    std::string a(200, 'a'), b = std::string(159, 'a') + "b";
    // A literal cannot hold more than 159 characters, so puttoken appends the rest. s becomes 200
    // times a; t becomes 159 times a and then b. They differ first at character 160, which is not
    // compared, so the result is 0.
    auto r = run_script("s = \"" + std::string(150, 'a') + "\"\nputtoken(s, \"" + std::string(50, 'a') + "\")\nt = \"" +
                        std::string(150, 'a') + "\"\nputtoken(t, \"" + std::string(9, 'a') +
                        "b\")\nprint {\"%g\"} strcmp(s, t);");
    EXPECT_EQ(r.errors, "");
    EXPECT_EQ(r.out, "0\n");
}

// ----------------------------------------------------------------- errors

struct ErrorCase {
    const char* src;
    int line;
    const char* text;
    const char* near;  // what the line after the message names
};

// A message names the token at which the statement failed, or "end of line" when the line ran out.
// Block faults are reported where the block opens: a loop that is to be skipped but has no next
// names its "for". A wrong number of arguments is reported on the line of the call, not of the
// definition.
TEST(Errors, MessagesWithTheirLines) {
    const ErrorCase cases[] = {
        {"x = (1\n", 1, "Symbol '(' or ')' expected", "end of line"},
        {"print 1\nx = sin 3\n", 2, "Symbol '(' or ')' expected", "3"},
        {"x = sin(-30)\n", 1, "Not an expression", "-30"},
        {"x = lg(0)\n", 1, "Out of range", "0"},
        {"x = y + 1\n", 1, "Not a variable", "y"},
        {"a[2];\nx = a[3]\n", 2, "Out of range", "3"},
        {"a[2];\nx = a[0-1]\n", 2, "Out of range", "0"},
        {"a[2];\nx = a[1\n", 2, "Symbol '[' or ']' expected", "end of line"},
        {"x ; 5\n", 1, "Symbol '=' or ARRAY expected", ";"},
        {"a[2] 5\n", 1, "Symbol '=' or ARRAY expected", "5"},
        {"s = \"t\"\na[1] = s\n", 2, "Not an expression", "s"},
        {"delete 5\n", 1, "Not a variable", "5"},
        {"delete a b\n", 1, "Syntax error", "b"},
        {"x = \"abc\n", 1, "Quote expected", "\"abc"},
        {"\n\nx = ?\n", 3, "Syntax error", "?"},
        {"x = .5\n", 1, "Syntax error", "."},
        {"if 1 print 2\n", 1, "Expected THEN operator", "print"},
        {"if 0 then\nprint 1\n", 1, "Use IF - THEN - ELSE - ENDIF", "if"},
        {"if 1 then\nelse\nprint 1\nend\n", 2, "Use IF - THEN - ELSE - ENDIF", "else"},
        {"for 5 = 1 to 2\n", 1, "Not a variable", "5"},
        {"for i 1 to 2\n", 1, "Symbol '=' expected", "1"},
        {"for i = 1 2\n", 1, "Expected TO operator", "2"},
        {"next\n", 1, "NEXT without FOR", "next"},
        {"for i = 5 to 1\nprint 1\n", 1, "NEXT without FOR", "for"},  // no next before the end
        {"for i = 1 to 1\ncontinue\n", 2, "NEXT without FOR", "continue"},
        {"for i = 1 to 3\nbreak i\n", 2, "NEXT without FOR", "break"},
        {"goto nowhere\n", 1, "Undefined subroutine", "nowhere"},
        {"@nothing()\n", 1, "Undefined subroutine", "nothing"},
        {"@f(1)\nend\n@f(a, b)\nreturn\n", 1, "Wrong arguments number", "f"},  // the call's line
        {"return\n", 1, "RETURN without GOSUB", "return"},
        {"print 1 ' note\n", 1, "Syntax error", "'"},
        {"print \"a\" {tab 3}\n", 1, "Syntax error", "{"},
        {"print {tab 3\n", 1, "Syntax error", "end of line"},
        {"open(f, \"x\" 1)\n", 1, "Syntax error", "1"},
        {"close(nosuch)\n", 1, "File error", "nosuch"},
        {"x = eof(nosuch)\n", 1, "File error", "nosuch"},
        {"play(\"no-such-script.vec\")\n", 1, "It is no file", "\"no-such-script.vec\""},
        {"print 1\nlplay(\"no-such-script.vec\")\n", 2, "It is no file", "\"no-such-script.vec\""},
        {"splay(5)\n", 1, "Wrong argument type", "5"},
        {"a[1e12];\n", 1, "Memory allocation error", "1e12"},
        {"a[0-1];\n", 1, "Out of range", "0"},
        {"x = 1\n#averyverylongname\n", 2, "Out of range", "averyverylongname"},
        {"for averyverylongname = 1 to 2\nnext\n", 1, "Out of range", "averyverylongname"},
        {"gettoken(s)\n", 1, "Not a variable", "s"},
    };
    for (const auto& c : cases) {
        auto r = run_script(c.src);
        EXPECT_FALSE(r.ok) << c.src;
        EXPECT_EQ(r.errors, message(c.line, "t.vec", c.text, c.near)) << c.src;
        // Several rows create variables before they fail, so this also shows that a failed run
        // clears what it had already built up.
        EXPECT_FALSE(r.text_left) << c.src;
        EXPECT_EQ(r.variables_left, 0) << c.src;
    }
}

TEST(Errors, LongTokensAreRefused) {
    // A name, a number and a string are each tried beyond the 159 characters a token may have. For
    // the string, the 40 characters shown in the message include the opening quote.
    for (const std::string& tok : {std::string(160, 'n'), std::string(200, '7'), "\"" + std::string(160, 's') + "\""}) {
        auto r = run_script("x = 1\ny = " + tok + "\n");
        // The token is named by its first 40 characters.
        EXPECT_EQ(r.errors, message(2, "t.vec", "Out of range", tok.substr(0, 40) + "...")) << tok.size();
    }
    // The quotes do not count towards the limit, so 159 characters between them still fit.
    EXPECT_TRUE(run_script("y = \"" + std::string(159, 's') + "\"\n").ok);
}

// An error three subroutine levels deep unwinds every level and leaves no
// text and no variables.
TEST(Errors, DeepErrorLeavesNothing) {
    // The object is used directly, not through run_script, because its call depth is read after
    // the failure and a second program then runs on it.
    Probe p;
    Capture c;
    bool ok = p.run_text("a = 1\n@one()\nprint \"not reached\";\nend\n@one()\n@two()\nreturn\n"
                         "@two()\n@three()\nreturn\n@three()\nx = nothing\nreturn\n",
                         "deep.vec");
    EXPECT_FALSE(ok);
    EXPECT_EQ(p.errors, message(12, "deep.vec", "Not a variable", "nothing"));
    EXPECT_EQ(c.out, "");
    EXPECT_FALSE(p.has_text());
    EXPECT_EQ(p.variables().count(), 0);
    // A depth left above zero would take call levels away from the next program.
    EXPECT_EQ(p.depth_of_gosub(), 0);
    // The same object runs the next program normally.
    EXPECT_TRUE(p.run_text("print \"again\";\n"));
    EXPECT_EQ(c.out, "again\n");
}

// A failing statement ends the loop of the level it runs in only after
// that level has unwound: a return whose value fails in the second level
// still leaves nothing behind.
TEST(Errors, FailedReturnUnwindsItsOwnLevel) {
    auto r = run_script("@f()\nend\n@f()\n@g()\nreturn\n@g()\nreturn nothing\n");
    EXPECT_EQ(r.errors, message(7, "t.vec", "Not a variable", "nothing"));
    EXPECT_FALSE(r.text_left);
    EXPECT_EQ(r.variables_left, 0);
}

TEST(Errors, UserBreakFromTerminate) {
    struct Breaker : Probe {
        int statements = 0;
        void terminate() override {
            // The script loops forever by itself, so the break has to come from this hook, which
            // the interpreter calls while it runs. Testing for equality raises the error once, and
            // later calls during the unwinding do not raise it again.
            if (++statements == 50) serror(E_USER_BREAK);
        }
    } b;
    Capture c;
    EXPECT_FALSE(b.run_text("#top\ngoto top\n", "t.vec"));
    EXPECT_EQ(b.errors, message(1, "t.vec", "User break", ""));
}

// An unclosed block comment ends the text for every later read, the label
// scan's passes included: the run ends instead of scanning forever.
TEST(Errors, UnclosedCommentEndsTheText) {
    // The comment opens after a statement, after the end, inside a subroutine whose return it
    // swallows, and on the line of an assignment. In the third row just the label scan gets that
    // far, since the program stops at its first line.
    for (const char* src :
         {"print \"a\";\n/* open\n", "end\n/* open\n", "end\n@f()\n/* open\nreturn\n", "x = 1 /* open"}) {
        auto r = run_script(src);
        EXPECT_EQ(r.errors, "") << src;
    }
    EXPECT_EQ(run_script("print \"a\";\n/* open\nprint \"b\";\n").out, "a\n");
}

// After a refused allocation the same interpreter runs the next program.
TEST(Errors, UsableAfterAnAllocationFailure) {
    Probe p;
    Capture c;
    EXPECT_FALSE(p.run_text("a[1e12];\n", "t.vec"));
    EXPECT_EQ(p.errors, message(1, "t.vec", "Memory allocation error", "1e12"));
    EXPECT_TRUE(p.run_text("a[3];\na[1] = 2\nprint {\"%g\"} a[0] + a[1];\n", "t.vec"));
    // The array size in a[0] is 3 and a[1] is 2, which gives 5; the refused array a of the first
    // program has left no trace.
    EXPECT_EQ(c.out, "5\n");
}

TEST(Errors, LineEndsOfEveryKind) {
    // LF alone, CR LF, and a file without a last line end all count lines alike.
    for (const char* src : {"x = 1\ny = z\n", "x = 1\r\ny = z\r\n", "x = 1\ny = z"}) {
        auto r = run_script(src);
        EXPECT_EQ(r.errors, message(2, "t.vec", "Not a variable", "z")) << src;
    }
}

}  // namespace
