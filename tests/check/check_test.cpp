// The checker of dosplay --check: each kind of mistake planted alone is
// named at its line and column; what the language allows gives nothing;
// no shipped script, example or script of the docs gives a message.
#include <gtest/gtest.h>

#include <dirent.h>

#include <algorithm>
#include <fstream>
#include <map>
#include <sstream>
#include <string>
#include <vector>

#include "quaverna/gfxscript/engine.h"
#include "quaverna/gfxscript/oopic.h"
#include "quaverna/gfxscript/trace.h"
#include "quaverna/platform/recorder.h"
#include "quaverna/script/check.h"
#include "quaverna/script/forms.h"

using namespace quaverna;

namespace {

// Binary mode hands over the bytes as they are stored, so positions in the text match the file. A
// file that can't be opened gives an empty string and no error: the caller has to notice. The test
// of the docs does so through its count of scripts, which would stay at 0.
std::string read_file(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    std::ostringstream s;
    s << in.rdbuf();
    return s.str();
}

// Lists one directory without going into its subdirectories, as paths that begin with dir. A
// directory that can't be opened gives an empty list, not a failure, so callers need their own
// check that something was found.
std::vector<std::string> files_in(const std::string& dir, const std::string& ext) {
    std::vector<std::string> out;
    if (DIR* d = opendir(dir.c_str())) {
        while (dirent* e = readdir(d)) {
            const std::string n = e->d_name;
            // The size test comes first because the subtraction is unsigned and would wrap for a
            // name shorter than the ending. It is strict, so a file called just ".vec" is left
            // out. For "a.vec" the comparison starts at 5 - 4 = 1 and covers ".vec".
            if (n.size() > ext.size() && n.compare(n.size() - ext.size(), ext.size(), ext) == 0)
                out.push_back(dir + "/" + n);
        }
        closedir(d);
    }
    // readdir promises no order; sorting keeps the list, and with it the text of a failing test,
    // the same from run to run.
    std::sort(out.begin(), out.end());
    return out;
}

// The messages of a script held in memory, as lines "LINE:COLUMN: text".
std::vector<std::string> check(const std::string& src, std::map<std::string, std::string> files = {}) {
    // The two callbacks take the place of the disk: scripts reached by play or lplay come out of
    // the map, keyed by the name the script uses. Both capture the map by copy, so they don't
    // depend on the lifetime of the parameter.
    CheckOptions o;
    // The name serves as its own path when the map holds it. An empty answer stands for a script
    // that is not found, which is how the test with nothere.vec gets its message.
    o.locate = [files](const std::string& name, const std::string&) {
        return files.count(name) ? name : std::string();
    };
    o.read = [files](const std::string& path, std::string& text) {
        auto it = files.find(path);
        if (it == files.end()) return false;
        text = it->second;
        return true;
    };
    std::vector<std::string> out;
    // The checked script always goes by "t.vec", and that name is dropped so that tests can write
    // just "2:1: ...". A message from a played script keeps its name, as in "b.vec:2:1: ...". A
    // test should therefore not use "t.vec" as a key of files, or the two could not be told apart.
    for (const CheckMessage& m : check_source(src, "t.vec", o))
        out.push_back((m.file == "t.vec" ? "" : m.file + ":") + std::to_string(m.line) + ":" +
                      std::to_string(m.column) + ": " + m.text);
    return out;
}

// Puts each message on a line of its own. No messages give "", so comparing with "" asserts that
// there are none and, unlike a test of the size, prints the unexpected ones when it fails.
std::string joined(const std::vector<std::string>& v) {
    std::string s;
    for (const std::string& x : v) s += x + "\n";
    return s;
}

// One planted mistake: the script, where it is named and a part of what is said.
struct Planted {
    // Used only in the output of a failing row, to tell which one it was; it takes no part in the
    // comparison.
    const char* what;
    const char* src;
    const char* where;  // "LINE:COLUMN"
    // Searched for anywhere in the message, so a row needs only the words that tell its mistake
    // from others and survives a change in the rest of the sentence.
    const char* says;
};

// Each script must give exactly one message, so a new row has to be correct in all other respects:
// a second mistake, or a follow-up message from the first, fails it. Lines and columns count from
// 1. In "x = 1 + to" the word 'to' begins at the ninth character, hence "1:9". A mistake of
// something left open is placed where it was opened, as with "for without next" at its 'for', not
// at the end of the script.
const Planted kPlanted[] = {
    {"unknown statement", "x = 1\nprnt x\n", "2:1", "unknown statement 'prnt'"},
    {"unknown statement, a number", "x = 1\n5\n", "2:1", "starts no statement"},
    {"a function as a statement", "sin(30)\n", "1:1", "is a function"},
    {"keyword as a name, to", "to = 5\n", "1:1", "Keyword used as a name: 'to'"},
    {"keyword as a name, then", "x = 1\nthen = 5\n", "2:1", "Keyword used as a name: 'then'"},
    {"keyword as a name, end", "end = 3\n", "1:1", "Keyword used as a name: 'end'"},
    {"keyword as a name, array", "line[3];\n", "1:1", "Keyword used as a name: 'line'"},
    {"keyword as a value", "x = 1 + to\n", "1:9", "Keyword used as a name: 'to'"},
    {"keyword as a loop variable", "for to = 1 to 2\nnext\n", "1:5", "Keyword used as a name: 'to'"},
    {"keyword as a parameter", "@f()\nend\n@f(then)\nreturn\n", "3:4", "cannot name a parameter"},
    {"a '(' without its ')'", "color(4)\nline(0, 0, 10, 10\n", "2:5", "Symbol '(' without its ')'"},
    {"a ')' without its '('", "x = (1 + 2))\n", "1:12", "Symbol ')' without its '('"},
    {"a '[' without its ']'", "a[3];\nx = a[2\n", "2:6", "Symbol '[' without its ']'"},
    {"a '{' without its '}'", "print {\"%g\" 1\n", "1:7", "Symbol '{' without its '}'"},
    {"crossed brackets", "x = (a[1)]\n", "1:9", "Symbol ')' where ']' closes the '['"},
    {"a quote without its end", "x = 1\nprint \"abc\n", "2:7", "Quote expected"},
    {"if without endif", "x = 1\nif x > 0 then\n  print \"x\";\nprint \"done\";\n", "2:1", "if without endif"},
    {"if without then", "if x > 0\n  y = 1\nendif\n", "1:9", "Expected THEN operator"},
    {"one-line if with no endif after it", "x = 0\nif x then y = 1\n", "2:1", "no else or endif follows"},
    {"else without endif", "if x then\n y = 1\nelse\n y = 2\nend\n", "3:1", "this else has no endif"},
    {"for without next", "for i = 1 to 3\n  print i;\n", "1:1", "for without next"},
    {"for without next, nested", "for i = 1 to 3\nfor j = 1 to 3\n  print i;\nnext\n", "1:1", "for without next"},
    {"next without for", "x = 1\nnext\n", "2:1", "NEXT without FOR"},
    {"for without to", "for i = 1 3\nnext\n", "1:11", "Expected TO operator"},
    {"for without =", "for i 1 to 3\nnext\n", "1:7", "Symbol '=' expected"},
    {"next with a name", "for i = 1 to 3\nnext i\n", "2:6", "next takes no loop name"},
    {"while without wend", "n = 0\nwhile n < 3\n  n = n + 1\n", "2:1", "while without wend"},
    {"wend without while", "n = 0\nwend\n", "2:1", "WEND without WHILE"},
    {"goto to no label", "#again\ngoto agian\n", "2:6", "Undefined subroutine: no label 'agian'"},
    {"call of no subroutine", "@box(1, 2, 3)\nend\n@bx(a, b, c)\nreturn\n", "1:2", "no subroutine 'box'"},
    {"call in an expression of no subroutine", "x = @sq(3)\n", "1:6", "no subroutine 'sq'"},
    {"call of a label", "#here\n@here()\n", "2:2", "is a label, not a subroutine"},
    {"statement with too few arguments", "line(0, 0, 10)\n", "1:5", "'line' takes 4 arguments, not 3"},
    {"statement with too many arguments", "color(1, 2)\n", "1:6", "'color' takes 1 argument, not 2"},
    {"file statement with too few", "open(f, \"a.txt\")\n", "1:5", "'open' takes 3 arguments, not 2"},
    {"poly with a count that does not match", "poly(3, 0, 0, 10, 0)\n", "1:5", "takes 7 arguments, not 5"},
    {"poly with an even count", "poly(n, 0, 0, 10, 0, 5)\n", "1:5", "odd number of arguments"},
    {"function with too many", "x = sin(30, 2)\n", "1:8", "'sin' takes 1 argument, not 2"},
    {"new function with too few", "x = mid(\"abc\", 1)\n", "1:8", "'mid' takes 3 arguments, not 2"},
    {"new function with a wrong kind", "x = len(5)\n", "1:9", "must be a text"},
    {"function used as a variable elsewhere", "len = 3\nx = len(\"abc\")\n", "2:5", "is a variable in this script"},
    {"call with too few arguments", "@box(1, 2)\nend\n@box(a, b, c)\nreturn\n", "1:1",
     "@box takes 3 arguments (line 3), not 2"},
    {"call with too many arguments", "x = @sq(1, 2)\nend\n@sq(v)\nreturn v*v\n", "1:5", "@sq takes 1 argument"},
    {"call argument read from after a parenthesis", "@f((a+b)*2)\nend\n@f(v)\nreturn\n", "1:4",
     "is read from after it"},
    {"label name too long", "#verylonglabel\ngoto verylonglabel\n", "1:2", "longer than 9 characters"},
    {"subroutine name too long", "end\n@verylongname()\nreturn\n", "2:2", "longer than 9 characters"},
    {"loop variable too long", "for abcdefghij = 1 to 2\nnext\n", "1:5", "longer than 9 characters"},
    {"token too long",
     "x = 1\ny = "
     "aaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaa"
     "aaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaa\n",
     "2:5", "longer than 159 characters"},
    {"duplicated label", "#a\n#a\n", "2:2", "Duplicated subroutines"},
    {"statement word after an expression", "c = 0\nfor i = 1 to 3\n  c = c + 1 next\n", "3:13",
     "'next' right after the expression"},
    {"else after an expression", "if x then y = 1 else y = 2 endif\n", "1:17", "'else' right after the expression"},
    {"an operand missing", "y = 2 +\n", "1:8", "where a value belongs"},
    {"a sign before sin's argument", "y = sin(-30)\n", "1:9", "starts with a number or a name"},
    {"local outside a subroutine", "local a\n", "1:1", "LOCAL outside a subroutine"},
    {"a string where a number belongs", "line(\"a\", 5, 10, 10)\n", "1:6", "must be a number"},
    {"a number where a name belongs", "gettoken(s, 5)\n", "1:13", "must be the name of a variable"},
    {"play of a name that is no literal", "play(x)\n", "1:6", "as a string literal"},
    {"a print format of no number", "print {\"%d\"} 1\n", "1:8", "exactly one number conversion"},
    {"a chart word with too few", "legend(1, 2)\n", "1:7", "'legend' takes 3 arguments, not 2"},
    {"show_legend at a point without it", "show_legend(0, 1, 15, 1)\n", "1:12", "or 6 with the point's x and y"},
    {"a str format of no number", "s = str(3, \"%d\")\n", "1:12", "exactly one number conversion"},
    {"a comment after a print item", "print x ' note\n", "1:9", "a comment after a print item"},
    {"print items without a separator", "print x y\n", "1:9", "separate the items"},
    {"a text in a comparison", "if s = \"abc\" then\nendif\n", "1:6", "a text is no operand"},
    {"a text and a number joined", "s = \"a\" + 1\n", "1:9", "not a text and a number"},
    {"return (a)", "@f(1)\nend\n@f(a)\nreturn (a)\n", "4:8", "returns no value"},
    {"a blank after a continuation", "poly(2, 0, 0, \\\n 10, 10)\n", "2:1", "must go on in its first column"},
    {"a character that starts no token", "x = 1\n?\n", "2:1", "starts no token"},
    {"cross without parentheses", "cross\n", "1:6", "takes its arguments in parentheses"},
    {"a call after an early return", "@a()\nend\n@a()\nif x then\nreturn\nendif\n@b()\nreturn\n@b()\nreturn\n", "9:2",
     "ends a subroutine at its first return"},
};

}  // namespace

TEST(Check, EachPlantedMistakeIsNamedAtItsLineAndColumn) {
    for (const Planted& p : kPlanted) {
        const std::vector<std::string> got = check(p.src);
        // EXPECT and not ASSERT, so one bad row does not hide the results of the rows after it.
        // That is also why the empty case is skipped next: the checks below read got[0].
        EXPECT_EQ(got.size(), 1u) << p.what << ":\n" << p.src << "gives:\n" << joined(got);
        if (got.empty()) continue;
        // The place ends at the first colon followed by a blank. "2:1: unknown statement 'prnt'"
        // is cut to "2:1", since the colon between line and column has no blank after it.
        EXPECT_EQ(got[0].substr(0, got[0].find(": ")), p.where) << p.what << ": " << got[0];
        EXPECT_NE(got[0].find(p.says), std::string::npos) << p.what << ": " << got[0];
    }
}

TEST(Check, WhatTheLanguageAllowsGivesNothing) {
    // These are checked but not run, so they may use variables that were never set or files that
    // don't exist. Each entry is checked on its own, and no labels, subroutines or names carry
    // over from one to the next.
    const char* const ok[] = {
        // a one-line if needs no endif when one follows later (the Parts' rule)
        "if a then b = 1\nif c then\n d = 2\nendif\n",
        "if n = 8 then n = 1 : x = x + 50 endif\n",
        "if a then b = 1 : else : b = 2 : endif\n",
        "if a then\n b = 1\nelse\n b = 2\nendif\n",
        "if a then\n if b then c = 1\n d = 2\nendif\n",
        // a sign before a call's argument is skipped, and documented so
        "@f(-5)\nend\n@f(v)\nreturn\n",
        "x = @sq(3) + 1\nend\n@sq(v)\nreturn v*v\n",
        // statements after a statement that ends in ')' or takes nothing
        "color(4) line(0, 0, 1, 1)\n",
        "for i = 1 to 3\nnext print i;\n",
        "rot_on rotate(90, 0, 0) endrotate rot_off\n",
        "write(f, \"abc\");\nwrite(f, 3.5);\nwrite(f, str(2) + \"x\", 2)\nputtoken(s, n + 1)\n",
        "a[5];\na[1] = 2\nx = a[(1 < 2)]\n",
        "a [5];\n",
        "print \"a\", {tab 6} \"b\";\nprint {\"%6.2f\"} 3.14159;\n",
        "input \"Size? \", n\ninput s\n",
        "delete x, y\n",
        "x = 3 ' note\n/* a\nblock */ y = 2\n",
        "poly(4, 0, 0, 100, 0, \\\n100, 100, 0, 100)\n",
        "goto there\n#there\n",
        "x = strcmp(s, \"abc\") + strchr(\"graphics\", \"aph\")\n",
        "v = getreal(data)\nif eof(f) = 0 then\nendif\nn = filelen(f) + getpos(f)\n",
        "font(\"trip.chr\")\nfont(trip.chr)\n",
        "set_axe(1, 1, 0, 0, lp, lt, \"One\", \"Two\")\nset_axe(2, 0, -1, 2)\n",
        "plot(x, y, 4, 1, cnt)\nplot(x, y, 3, 8)\n",
        "x = 1e-3\n",
        "return\n",
        "#a\n#b\ngoto a\n",
        // the newer words
        "while n < 3\n n = n + 1\n if n = 2 then\n  continue\n endif\nwend\n",
        "for i = 10 to 0 step -2\nnext\n",
        "s = str(h) + \":\" + str(m)\nt = mid(s, 1, 2) + upper(\"a\")\nx = abs(-2) + int(2.5) + rnd() + time()\n",
        "randomize(42)\npause(20)\npause\n",
        "@tree(3)\nend\n@tree(n)\nlocal a, b\nif n > 0 then\n @tree(n - 1)\nendif\nreturn\n",
        // a name of the newer language used as a variable stays one
        "local = 5\nwend = 3\nlen = 2\nx = len + local\n",
        "time = 2 : x = time\n",
        "for step = 1 to 2\nnext\n",
        // the chart furniture, and its names as variables
        ("legend(1, 2, \"a\")\nshow_legend(2, 1, 15, 1)\nshow_legend(0, 1, 15, 1, 5, 5)\naxis_title(1, 0, \"x\")\n"
         "chart_title(\"t\")\naxis_format(2, \"%.1f\")\nlog_axes(2)\nlegend = 3\nlog_axes[2];\n"),
    };
    for (const char* src : ok) EXPECT_EQ(joined(check(src)), "") << src;
}

TEST(Check, ACallAfterAnEarlyEndIsToldWhy) {
    // The label scan takes every '@' after the first end for a definition:
    // the call of line 3 is one, and the real definition is skipped as its body.
    const auto got = check("x = 0\nif x then end endif\n@f(1)\nend\n@f(a)\nreturn\n");
    // More messages may follow, because the misread definition can upset what comes after it. Only
    // the first is pinned down, and the ASSERT guards the reads of got[0].
    ASSERT_GE(got.size(), 1u);
    // Column 2 is the name after the '@', and the blank in the five characters compared makes sure
    // that the column is 2 and not 20 or more.
    EXPECT_EQ(got[0].substr(0, 5), "3:2: ") << joined(got);
    EXPECT_NE(got[0].find("comes after the script's first end (line 2)"), std::string::npos) << got[0];
}

TEST(Check, MessagesComeInTheFormOfCompilers) {
    // The text is passed in, so the path names no real file; it is there to show that format()
    // puts it in front unchanged, directory included. The line and column are also read as
    // numbers, apart from the formatted text. The two blanks before prnt make its column 3.
    const std::vector<CheckMessage> m = check_source("x = 1\n  prnt x\n", "dir/my.vec");
    ASSERT_EQ(m.size(), 1u);
    EXPECT_EQ(m[0].format(), "dir/my.vec:2:3: unknown statement 'prnt'");
    EXPECT_EQ(m[0].line, 2);
    EXPECT_EQ(m[0].column, 3);
}

TEST(Check, EveryMistakeOfAScriptIsReportedInTheOrderOfTheText) {
    const auto got = check("prnt x\nline(0, 0)\ngoto nowhere\nfor i = 1 to 2\n");
    ASSERT_EQ(got.size(), 4u) << joined(got);
    EXPECT_EQ(got[0].substr(0, 4), "1:1:");
    EXPECT_EQ(got[1].substr(0, 4), "2:5:");
    EXPECT_EQ(got[2].substr(0, 4), "3:6:");
    EXPECT_EQ(got[3].substr(0, 4), "4:1:");
}

TEST(Check, AScriptOverTheSizeLimit) {
    // The two scripts enclose the limit without naming it. This one grows by 50 characters a line
    // from 6 and stops at 32006, which must be refused; the other grows by 10 and stops at 31006,
    // which must pass. If the limit is moved out of that range, these sizes have to move with it.
    std::string big = "x = 1\n";
    while (big.size() < 32000) big += "' padding padding padding padding padding padding\n";
    const auto got = check(big);
    // The script is otherwise correct, so the message about its size must be the only one. It
    // belongs to no particular statement and is placed at 1:1.
    ASSERT_EQ(got.size(), 1u);
    EXPECT_NE(got[0].find("1:1: File error: the script has"), std::string::npos) << got[0];
    std::string under = "x = 1\n";
    while (under.size() < 31000) under += "' padding\n";
    EXPECT_EQ(joined(check(under)), "");
}

TEST(Check, PlayedScriptsAreCheckedAsTheyRun) {
    // play: the played script alone, its mistakes under its own name.
    EXPECT_EQ(joined(check("play(\"b.vec\")\n", {{"b.vec", "x = 1\nprnt x\n"}})),
              "b.vec:2:1: unknown statement 'prnt'\n");
    // lplay: the played script may call the caller's subroutines...
    EXPECT_EQ(joined(check("lplay(\"b.vec\")\nend\n@box(a)\nreturn\n", {{"b.vec", "@box(1)\nend\n"}})), "");
    // ...which play does not give it.
    EXPECT_EQ(joined(check("play(\"b.vec\")\nend\n@box(a)\nreturn\n", {{"b.vec", "@box(1)\nend\n"}})),
              "b.vec:1:2: Undefined subroutine: no subroutine 'box' to call\n");
    // splay: the string is a program, named at its place in the caller.
    EXPECT_EQ(joined(check("x = 1\nsplay(\"prnt 1\")\n")), "2:8: unknown statement 'prnt'\n");
    // The text splay(" fills seven columns, so the first character of the program is column 8 of
    // the caller, and a mistake at 1:1 of the string is told as 1:8. The argument count is
    // compared with the caller's @box, so a program given to splay sees the caller's subroutines,
    // as one given to lplay does.
    EXPECT_EQ(joined(check("splay(\"@box(1, 2)\")\nend\n@box(a)\nreturn\n")),
              "1:8: Wrong arguments number: @box takes 1 argument (line 3), not 2\n");
    // a script that is not found
    const auto missing = check("play(\"nothere.vec\")\n");
    // Stops here if there is no message, since the next line reads missing[0]. Column 6 there is
    // the opening quote of the name, right after the five characters of play( in the caller.
    ASSERT_EQ(missing.size(), 1u);
    EXPECT_NE(missing[0].find("1:6: It is no file: the script 'nothere.vec'"), std::string::npos) << missing[0];
    // scripts that play each other are read once each
    EXPECT_EQ(joined(check("play(\"a.vec\")\n", {{"a.vec", "play(\"b.vec\")\n"}, {"b.vec", "play(\"a.vec\")\n"}})), "");
}

TEST(Check, ShippedScriptsHaveNoMistakes) {
    // SOURCE_DIR comes from the build and makes the paths independent of the directory the test is
    // started in.
    std::vector<std::string> files;
    for (const char* dir : {"scripts", "scripts/examples", "bench/script"})
        for (const std::string& f : files_in(std::string(SOURCE_DIR) + "/" + dir, ".vec")) files.push_back(f);
    // The fuzzer's seeds that run without an error (the others try limits).
    for (const std::string& f : files_in(std::string(SOURCE_DIR) + "/fuzz/corpus/script", ".vec"))
        if (f.find("limit_files") == std::string::npos && f.find("limit_play") == std::string::npos) files.push_back(f);
    // Without this the test would pass with nothing checked if a directory were moved or renamed,
    // since files_in answers a missing one with an empty list.
    ASSERT_GE(files.size(), 10u);
    std::string all;
    // No options are given here, so the scripts are read from disk, and messages carry the path
    // that was passed in.
    for (const CheckMessage& m : check_files(files)) all += m.format() + "\n";
    EXPECT_EQ(all, "");
}

TEST(Check, TheScriptsOfTheDocsHaveNoMistakes) {
    // Every code block of the language guide that is a script: the blocks
    // that show a terminal, a menu or a message are not. A script block
    // followed by the output of an error shows a mistake on purpose: the
    // checker names that line.
    const std::string doc = read_file(std::string(SOURCE_DIR) + "/docs/language.md");
    // Beginnings of blocks that show something other than a script. They are compared at the very
    // start of the body only, so a script that contains one of these texts further down is still
    // checked.
    const char* const not_scripts[] = {" QUAVERNA.GRAPHICS", "dosplay ", "before:", "line: ", "$ "};
    struct Block {
        std::string lang, body;
    };
    std::vector<Block> blocks;
    // A fence "```lang" at a line's start, the body up to the next "```".
    for (size_t at = doc.find("```"); at != std::string::npos;) {
        // The rest of the fence's line is the language. For a document that starts with ```vec,
        // eol is 6 and the language is the 3 characters from position 3; the body runs from
        // position 7 up to the closing fence and keeps its last line break. A fence without an end
        // stops the loop, and its block is not collected.
        const size_t eol = doc.find('\n', at);
        if (eol == std::string::npos) break;
        const size_t close = doc.find("```", eol + 1);
        if (close == std::string::npos) break;
        blocks.push_back({doc.substr(at + 3, eol - at - 3), doc.substr(eol + 1, close - eol - 1)});
        // The search goes on behind the closing fence. Starting at the fence itself would take it
        // for the opening of another block, and from there on text and code would change places.
        at = doc.find("```", close + 3);
    }
    int scripts = 0, mistakes = 0;
    for (size_t i = 0; i < blocks.size(); ++i) {
        const Block& b = blocks[i];
        // Only blocks marked vec or draw, or not marked at all, can be scripts. Blocks of output,
        // check, trace and calls are passed over here but stay in the list, because the one that
        // follows a script decides whether it is meant to fail.
        if (!b.lang.empty() && b.lang != "vec" && b.lang != "draw") continue;
        bool script = true;
        for (const char* n : not_scripts) script &= b.body.rfind(n, 0) != 0;
        if (!script) continue;
        ++scripts;
        std::vector<std::string> got = check(b.body);
        const bool error_shown =
            i + 1 < blocks.size() && blocks[i + 1].lang == "output" && blocks[i + 1].body.rfind("line: ", 0) == 0;
        if (error_shown) {
            ++mistakes;
            const std::string line = blocks[i + 1].body.substr(6, blocks[i + 1].body.find('\n') - 6);
            const bool named =
                std::any_of(got.begin(), got.end(), [&](const std::string& m) { return m.rfind(line + ":", 0) == 0; });
            // Other messages are tolerated for such a block; what counts is that one of them names
            // the line at which the run stopped. The block then skips the test for no messages at
            // all.
            EXPECT_TRUE(named) << "the mistake of line " << line << " is not named in:\n"
                               << b.body << "the checker says:\n"
                               << joined(got);
            continue;
        }
        // A plain block may show a part of a script: the subroutines and
        // labels it names are taken as defined.
        if (b.lang.empty())
            got.erase(std::remove_if(got.begin(), got.end(),
                                     [](const std::string& m) {
                                         // Goes by words of the message texts, so rewording either
                                         // message in the checker has to be followed here. Blocks
                                         // marked vec or draw don't get this allowance and must
                                         // define all that they call or jump to.
                                         return m.find("no subroutine") != std::string::npos ||
                                                m.find("no label") != std::string::npos;
                                     }),
                      got.end());
        EXPECT_EQ(joined(got), "") << b.body;
    }
    // Lower bounds that keep the test from passing idly, for instance when the guide can't be read
    // or its fences change form and no block is recognised.
    EXPECT_GE(scripts, 30);
    EXPECT_GE(mistakes, 1);
}

// The examples of the sections on --check and --trace: a script block, its
// output, then what --check says of it (```check), what --trace writes
// (```trace) and the call list it saves (```calls), each as shown. A
// ```draw block is a script that draws, played with the graphics.
TEST(Check, TheManualsCheckAndTraceExamplesAreAsShown) {
    std::ifstream in(std::string(SOURCE_DIR) + "/docs/language.md");
    std::vector<std::string> lines;
    for (std::string l; std::getline(in, l);) lines.push_back(l);
    // Counts the blocks that were compared with real output; blocks that only supply a script are
    // not counted.
    int shown = 0;
    // Kept from one block to the next: check, trace and calls blocks all refer to the latest vec
    // or draw block before them, and an output block in between leaves it as it is. Moving a
    // script block in the guide can therefore change what a later block is compared with.
    std::string script;
    for (size_t i = 0; i < lines.size(); ++i) {
        const std::string& fence = lines[i];
        // A bare fence is skipped, so blocks without a language are never compared. The closing
        // fence of a marked block does not come by here, as the inner loop has already gone past
        // it.
        if (fence.rfind("```", 0) != 0 || fence == "```") continue;
        const std::string kind = fence.substr(3);
        std::string body;
        // Moves the outer loop's own index and leaves it on the closing fence, from which the
        // outer loop steps on. Each line gets back the line break that getline removed, so the
        // body can be compared as a whole with output in which each line ends in one.
        for (++i; i < lines.size() && lines[i] != "```"; ++i) body += lines[i] + "\n";
        if (kind == "vec" || kind == "draw") {
            script = body;
        } else if (kind == "check") {
            std::string got;
            // The name is part of what is compared: the guide has to show its messages under
            // example.vec, here as in the trace.
            for (const CheckMessage& m : check_source(script, "example.vec")) got += m.format() + "\n";
            EXPECT_EQ(got, body) << script;
            ++shown;
        } else if (kind == "trace") {
            // The callback is set before the run, so the first statement is reported as well. Each
            // report becomes one line FILE:LINE, and a statement that runs again in a loop is
            // listed again.
            ScriptEngine engine;
            std::string got;
            engine.on_statement(
                [&](const ScriptEngine::Line& l) { got += l.file + ":" + std::to_string(l.line) + "\n"; });
            engine.run_text(script, "example.vec");
            EXPECT_EQ(got, body) << script;
            ++shown;
        } else if (kind == "calls") {
            // The recorder is declared first and so destroyed last: the device gets a pointer to
            // it, and the picture gets a pointer to the device. All the connections are made
            // before the script runs, and the trace is detached before the recorded calls are
            // compared.
            Recorder calls;
            TraceDevice device(&calls);
            ScriptTrace trace;
            device.follow(&trace);
            device.tag(&calls);
            OOPic pic(&device);
            trace.attach(pic);
            pic.run_text(script, "example.vec");
            trace.detach();
            EXPECT_EQ(calls.text(), body) << script;
            ++shown;
        }
    }
    // An exact number, so a fence whose language is misspelled fails here instead of being passed
    // over. Whoever adds an example of these kinds to the guide has to raise it.
    EXPECT_EQ(shown, 3);
}

// The argument counts of the forms table are the interpreter's: a
// statement of numbers given one argument too few says so.
TEST(Check, TheFormsTableKeepsTheInterpretersCounts) {
    // Collects the interpreter's error reports in a string, where the test can search them.
    // Reports are appended, so a run with several errors keeps them all.
    struct Pic : OOPic {
        std::string messages;
        void error_report(const char* m) override { messages += m; }
    };
    int tried = 0;
    for (const StatementForm& f : kForms) {
        // Only statements with one fixed, non-zero count can be tried this way. With a range of
        // counts, one argument less might still be allowed, and with a count of zero there is no
        // smaller one.
        if (f.form != Form::kArgs || f.min_args != f.max_args || f.min_args == 0) continue;
        bool numbers = true;
        // One argument of another kind rules the statement out, because the calls below pass
        // nothing but the number 1.
        for (int i = 0; i < f.min_args; ++i) numbers &= argument_kind(f, i) == 'n';
        if (!numbers || f.code < TK_FIRST_GRAPHICS) continue;
        const std::string name = word_name(f.code);
        // args(3) gives "1, 1, 1" and args(0) gives an empty string, so a statement of one
        // argument is tried with empty parentheses as its call with too few.
        auto args = [](int n) {
            std::string s;
            for (int i = 0; i < n; ++i) s += (i ? ", " : "") + std::string("1");
            return s;
        };
        // A fresh picture for each of the two runs, so the complaint provoked by the first can't
        // be found again in the messages of the second.
        Pic few;
        few.run_text(name + "(" + args(f.min_args - 1) + ")\n", "t.vec");
        EXPECT_NE(few.messages.find("Wrong arguments number"), std::string::npos) << name << ": " << few.messages;
        Pic enough;
        enough.run_text(name + "(" + args(f.min_args) + ")\n", "t.vec");
        // Only the complaint about the count is ruled out. A statement may report something else
        // when all its arguments are 1, which says nothing about the table.
        EXPECT_EQ(enough.messages.find("Wrong arguments number"), std::string::npos) << name << ": " << enough.messages;
        // The checker must agree with the interpreter on the same call, and is held to more: no
        // message of any kind.
        EXPECT_EQ(joined(check(name + "(" + args(f.min_args) + ")\n")), "") << name;
        ++tried;
    }
    // Guards against a filter or a table change that leaves the loop with almost nothing to try.
    EXPECT_GE(tried, 20);
}

TEST(Check, RunCheckWritesOneLineEachAndTellsWhetherItFoundAny) {
    std::string out;
    CheckOptions o;
    // Replaces reading from disk, so good.vec and bad.vec need not exist: good.vec gets a correct
    // script and any other path gets one with a mistake at 1:1.
    o.read = [](const std::string& path, std::string& text) {
        text = path == "good.vec" ? "x = 1\n" : "prnt\n";
        return true;
    };
    // The result is 0 when no file gave a message and 1 as soon as one did, even if others in the
    // list are correct, as the next call shows.
    EXPECT_EQ(run_check(
                  {"good.vec"}, [&](const std::string& l) { out += l; }, o),
              0);
    EXPECT_EQ(out, "");
    EXPECT_EQ(run_check(
                  {"good.vec", "bad.vec"}, [&](const std::string& l) { out += l; }, o),
              1);
    // The callback adds nothing of its own, so the line break seen here is already in what
    // run_check hands over.
    EXPECT_EQ(out, "bad.vec:1:1: unknown statement 'prnt'\n");
    out.clear();
    // Called without options this time, so the path is looked up on disk. A file that can't be
    // read counts as a finding: it is written out and the result is 1.
    EXPECT_EQ(run_check({"/nonexistent/x.vec"}, [&](const std::string& l) { out += l; }), 1);
    EXPECT_NE(out.find("It is no file"), std::string::npos);
}
