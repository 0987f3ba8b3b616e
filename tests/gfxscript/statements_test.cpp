/*
 * Runs small scripts through the OOPic interpreter on a recording device and compares what comes
 * out: the drawing calls with their points and pens, the script's variables, the chart state and
 * the error messages. The Script fixture ties these together: run() feeds the text in, the
 * Recorder collects what is drawn, and Pic collects what is reported. Recorder and interpreter
 * live as long as one test, so settings such as zoom or axes carry over from one run() to the
 * next, and calls and messages pile up until a test clears them. Tables of cases therefore clear
 * both before each script, or build a fresh interpreter where the view would carry over.
 */
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "tests/charts/recorded.h"
#include "quaverna/gfxscript/oopic.h"
#include "quaverna/platform/console.h"

using namespace quaverna;

namespace {

using Op = RecordedCall::Op;

// The interpreter on a Recorder, keeping its messages.
struct Pic : OOPic {
    // Reports are appended, not replaced, so a second error in the same run would show up in a
    // comparison of the whole text.
    explicit Pic(Device* d) : OOPic(d) {}
    std::string messages;
    void error_report(const char* m) override { messages += m; }
};

struct Script : ::testing::Test {
    // rec has to be declared before pic, which takes its address; it is then also destroyed after
    // pic.
    Recorder rec;
    Pic pic{&rec};

    // The name given here is the one the messages repeat in their "file: t.vec" line.
    bool run(const std::string& src) { return pic.run_text(src, "t.vec"); }
    // Line k (0: "line: ...", 2 the message text, 3 what it was found near).
    std::string message_line(int k) const {
        // Steps over k line ends. In "line: 3\nfile: t.vec\nSyntax error\n" the first newline is
        // at 7 and the second at 19, so k = 2 starts at 20, with "Syntax error". With fewer lines
        // the result is empty.
        size_t at = 0;
        for (int i = 0; i < k && at != std::string::npos; ++i) {
            at = pic.messages.find('\n', at);
            if (at != std::string::npos) ++at;
        }
        if (at == std::string::npos || at >= pic.messages.size()) return std::string();
        // If no newline follows, the length is huge and substr stops at the end of the text.
        return pic.messages.substr(at, pic.messages.find('\n', at) - at);
    }
    // The message text of the first error, without its line and file.
    std::string error() const { return message_line(2); }
    // A variable that does not exist gives -12345, which no test expects, so the comparison fails
    // instead of a null pointer being read.
    double number(const char* name) {
        Variable* v = pic.variables().find(name);
        return v ? v->number : -12345;
    }
    // Scripts count elements from 1 and slot 0 is left out, so x[1] comes first in the result. The
    // name must be that of an array, or there is no slot 0 to step over.
    std::vector<double> array(const char* name) {
        Variable* v = pic.variables().find(name);
        return v ? std::vector<double>(v->array.begin() + 1, v->array.end()) : std::vector<double>{};
    }
};

std::vector<int> pts(const RecordedCall& c) { return c.points; }

}  // namespace

TEST_F(Script, LineLeavesThePositionAtItsEnd) {
    ASSERT_TRUE(run("line(0, 0, 10, 10)\nlineto(15, 10)\n"));
    // line gives a moveto and a lineto. lineto then starts with a moveto of its own to the
    // position kept from line, which is what the third call shows.
    ASSERT_EQ(rec.calls().size(), 4u);
    EXPECT_EQ(rec.calls()[0].op, Op::moveto);
    EXPECT_EQ(rec.calls()[2].op, Op::moveto);
    EXPECT_EQ(pts(rec.calls()[2]), (std::vector<int>{10, 10}));
    EXPECT_TRUE(has_segment(segments(rec), {10, 10, 15, 10, {}}));
}

// The same triangle is drawn twice: fill(1) changes the kind of call for the polygon after it,
// while the points stay the same.
TEST_F(Script, PolyOpenOrFilledByTheFillFlag) {
    ASSERT_TRUE(run("poly(3, 0,0, 10,0, 10,10)\nfill(1)\npoly(3, 0,0, 10,0, 10,10)\n"));
    ASSERT_EQ(rec.calls().size(), 2u);
    EXPECT_EQ(rec.calls()[0].op, Op::drawpoly);
    EXPECT_EQ(rec.calls()[1].op, Op::fillpoly);
    for (const RecordedCall& c : rec.calls()) EXPECT_EQ(pts(c), (std::vector<int>{0, 0, 10, 0, 10, 10}));
}

// Each script fails with the message given and draws nothing after it.
TEST_F(Script, ArgumentErrors) {
    // Several scripts go on with a valid line after the bad statement. An empty recording shows
    // that the run stopped at the error. poly(3, ...) with two points fails because three points
    // need six coordinates.
    struct Case {
        const char* src;
        const char* error;
    } cases[] = {
        {"poly(-1, 0, 0)\n", "Wrong arguments number"},
        {"poly(1.5, 0, 0, 1, 1)\n", "Wrong arguments number"},
        {"poly(1e9, 0, 0)\n", "Wrong arguments number"},
        {"poly(3, 0,0, 10,0)\nline(1, 1, 2, 2)\n", "Wrong arguments number"},
        {"line(1, 2)\nline(3, 4, 5, 6)\n", "Wrong arguments number"},
        {"line()\n", "Wrong arguments number"},
        {"text(10, 20)\n", "Wrong arguments number"},
        {"line 1, 2, 3, 4\n", "Symbol '(' or ')' expected"},
        {"setline(3, -1)\n", "Syntax error"},
        {"zoom(0, 1)\n", "Syntax error"},
        {"zoom(1, -2)\n", "Syntax error"},
        {"addzoom(0, 1)\n", "Syntax error"},
        {"font(nofile.chr)\nline(0, 0, 1, 1)\n", "Name is already used "},
    };
    for (const Case& c : cases) {
        // Both collect across runs, so without clearing them a case would see the message of the
        // one before it.
        rec.clear();
        pic.messages.clear();
        EXPECT_FALSE(run(c.src)) << c.src;
        EXPECT_EQ(error(), c.error) << c.src;
        EXPECT_TRUE(rec.calls().empty()) << c.src;
    }
}

// An argument of the wrong kind, for every statement and function that
// takes one: the message the statement has for it, or "Wrong argument
// type", naming the argument; nothing is drawn and nothing shifts.
TEST_F(Script, ArgumentsOfTheWrongKind) {
    const char* setup = "n = 1\ns = \"s\"\nx[2];\nc[8];\n";  // the case is on line 5
    const char* wat = "Wrong argument type";
    const char* nae = "Not an expression";
    struct Case {
        const char* src;
        const char* error;
        // The argument as written in the script, quotes included. In write(n, s, s) the bad
        // argument's text occurs twice, so the message adds its column: counted from 1, the second
        // s is at 13.
        const char* near;
    } cases[] = {
        // expressions and functions
        {"y = 1 + \"a\"", wat, "\"a\""},
        {"y = s + 1", wat, "s"},
        {"y = 2 * (1 - s)", wat, "s"},
        {"y = -s", wat, "-"},
        {"y = s ^ 2", wat, "^"},
        {"y = 2 ^ s", wat, "s"},
        {"y = x[s]", wat, "s"},
        {"y = sin(s)", nae, "s"},
        {"y = lg(\"a\")", nae, "\"a\""},
        {"y = strcmp(1, \"a\")", wat, "1"},
        {"y = strchr(\"a\", n)", wat, "n"},
        {"y = getreal(n)", nae, "n"},
        {"y = eof(5)", nae, "5"},
        {"y = filelen(\"a\")", nae, "\"a\""},
        // variables, arrays, assignment
        {"delete \"s\"", "Not a variable", "\"s\""},
        {"x[\"a\"] = 1", wat, "\"a\""},
        {"x[1] = \"a\"", nae, "\"a\""},
        {"x[s];", wat, "s"},
        // control flow and subroutines
        {"if s then", wat, "s"},
        {"for i = \"a\" to 3", wat, "\"a\""},
        {"for i = 1 to s", wat, "s"},
        {"for \"i\" = 1 to 2", "Not a variable", "\"i\""},
        {"break 5", "Not a variable", "5"},
        {"goto 5", wat, "5"},
        {"goto \"top\"", wat, "\"top\""},
        {"@5()", wat, "5"},
        {"play(5)", wat, "5"},
        {"play(s)", wat, "s"},
        {"lplay(5)", wat, "5"},
        {"splay(n)", wat, "n"},
        // console
        {"print {tab s} 1", wat, "s"},
        {"input 5", wat, "5"},
        {"input \"p\", 5", wat, "5"},
        {"input x[s]", wat, "s"},
        // files and words
        {"open(5, \"a\", 0)", nae, "5"},
        {"open(h, 5, 0)", wat, "5"},
        {"open(h, \"a\", s)", wat, "s"},
        {"read(\"a\", t)", "Not a variable", "\"a\""},
        {"read(n, 5)", nae, "5"},
        {"read(n, t, s)", "Syntax error", "s"},
        {"write(n, x)", wat, "x"},  // a number is written as str gives it; an array is no text
        {"write(n, s, s)", wat, "s (column 13)"},
        {"close(\"a\")", "File error", "\"a\""},
        {"eof(s)", "File error", "s"},
        {"filelen(5)", "File error", "5"},
        {"seek(n, s, 0)", wat, "s"},
        {"seek(n, 0, \"a\")", wat, "\"a\""},
        {"rename(5, s)", wat, "5"},
        {"rename(s, n)", wat, "n"},
        {"setmode(n, s)", wat, "s"},
        {"getpos(5)", nae, "5"},
        {"remove(5)", nae, "5"},
        {"gettoken(n, w)", wat, "n"},
        {"gettoken(s, 5)", nae, "5"},
        {"puttoken(5, s)", nae, "5"},
        {"puttoken(u, x)", wat, "x"},
        {"next_line(\"a\")", nae, "\"a\""},
        // drawing
        {"line(\"a\", 5, 10, 10)", wat, "\"a\""},
        {"line(0, s, 10, 10)", wat, "s"},
        {"lineto(1, \"a\")", wat, "\"a\""},
        {"ellipse(0, 0, 0, 360, s, 5)", wat, "s"},
        {"rectangle(0, \"a\", 10, 10)", wat, "\"a\""},
        {"poly(\"a\", 0, 0)", wat, "\"a\""},
        {"poly(2, 0, 0, s, 1)", wat, "s"},
        {"text(\"a\", 0, \"b\")", wat, "\"a\""},
        {"moveto(s, 0)", wat, "s"},
        {"color(\"a\")", wat, "\"a\""},
        {"set_rgb(1, 2, s)", wat, "s"},
        {"style(s, 1)", wat, "s"},
        {"textsize(1, 1, \"a\", 1)", wat, "\"a\""},
        {"font(5)", wat, "5"},
        {"fill(s)", wat, "s"},
        {"setline(s, 1)", wat, "s"},
        // view
        {"zoom(\"a\", 1)", wat, "\"a\""},
        {"addzoom(1, s)", wat, "s"},
        {"scroll(s, 0)", wat, "s"},
        {"addscroll(0, \"a\")", wat, "\"a\""},
        {"rotate(s, 0, 0)", wat, "s"},
        {"mirror(\"a\")", wat, "\"a\""},
        // charts
        {"set_axe(\"a\", 0, 0, 0)", wat, "\"a\""},
        {"set_axe(1, 0, 0, 0, n)", wat, "n"},
        {"set_axe(1, 0, 0, 0, x, x, 5)", wat, "5"},
        {"get_axes_dim(a, b, 3, d)", wat, "3"},
        {"axes(1, 1, 1, 1, 1, 1, s)", wat, "s"},
        {"calc_scale(5, 0, 0, 0)", "Syntax error", "5"},
        {"calc_scale(s, 0, 0, 0)", wat, "s"},
        {"calc_scale(x, \"a\", 0, 0)", wat, "\"a\""},
        {"get_stacked(5, c)", "Syntax error", "5"},
        {"get_stacked(x, 7)", "Syntax error", "7"},
        {"grafclip(0, 0, s, 1)", wat, "s"},
        {"grafscale(\"a\", 0, 1, 1)", wat, "\"a\""},
        {"marker_size(s)", wat, "s"},
        {"plot(5, x, 1, 0)", "Syntax error", "5"},
        {"plot(x, x, \"a\", 0)", wat, "\"a\""},
        {"plot(x, x, 1, s)", wat, "s"},
        {"plot(x, x, 4, 0, 3)", wat, "3"},
    };
    // The sink swallows what input prints. The loop below uses EXPECT alone, as a failed ASSERT
    // would return before the sink is reset and leave it set for later tests.
    set_console_sink([](std::string_view) {});  // input's prompt
    for (const Case& c : cases) {
        rec.clear();
        pic.messages.clear();
        // The line statement after the case would be recorded if the interpreter carried on past
        // the error.
        EXPECT_FALSE(run(std::string(setup) + c.src + "\nline(0, 0, 1, 1)\n")) << c.src;
        // The whole text is compared, so a second message after the first would fail the case too.
        EXPECT_EQ(pic.messages, std::string("line: 5\nfile: t.vec\n") + c.error + "\nnear: " + c.near + "\n") << c.src;
        EXPECT_TRUE(rec.calls().empty()) << c.src;
    }
    set_console_sink(nullptr);
}

TEST_F(Script, ErrorsNameTheirLine) {
    EXPECT_FALSE(run("line(0, 0, 1, 1)\n\nsetline(1, -1)\n"));
    EXPECT_EQ(pic.messages, "line: 3\nfile: t.vec\nSyntax error\nnear: -1\n");
}

TEST_F(Script, TextDrawsLiteralsStringsAndNumbers) {
    // The same strings drawn straight through a painter of the same font.
    auto reference = [](const char* s) {
        // This goes round the interpreter: a painter on its own recorder draws the text that the
        // statement is expected to arrive at.
        Recorder r;
        QV_Paint p(&r);
        p.load("litt.chr");
        p.outtextxy(10, 20, s, 0);
        return r.text();
    };
    const std::string long_text(100, 'W');
    // A number is written with six decimals, and of a literal with 100 characters the first 79 are
    // drawn.
    const std::string expected[] = {reference("3.500000"), reference("Hi there"),
                                    reference(long_text.substr(0, 79).c_str())};
    const std::string sources[] = {
        "font(\"litt.chr\")\ntext(10, 20, 3.5)\n",
        "font(\"litt.chr\")\ns = \"Hi there\"\ntext(10, 20, s)\n",
        "font(\"litt.chr\")\ntext(10, 20, \"" + long_text + "\")\n",
    };
    for (int i = 0; i < 3; ++i) {
        rec.clear();
        ASSERT_TRUE(run(sources[i])) << pic.messages;
        // Two empty recordings would be equal, so the script must be seen to draw something first.
        EXPECT_FALSE(rec.calls().empty());
        EXPECT_EQ(rec.text(), expected[i]) << sources[i];
    }
}

TEST_F(Script, PenAndFillReachTheDevice) {
    ASSERT_TRUE(run("color(12)\nsetline(3, 1)\nline(0, 0, 1, 1)\n"
                    "set_rgb(255, 0, 0)\nstyle(4, 9)\nfill(1)\nrectangle(0, 0, 5, 5)\n"
                    "color(99)\nline(0, 0, 1, 1)\n"));
    // Two lines in spite of the rectangle between them: with fill on, it reaches the device as a
    // filled polygon.
    auto lines = calls_of(rec, Op::lineto);
    ASSERT_EQ(lines.size(), 2u);
    EXPECT_EQ(lines[0].pen.colour, 12);
    EXPECT_EQ(lines[0].pen.line_width, 3);
    EXPECT_EQ(lines[0].pen.line_style, 1);
    EXPECT_EQ(lines[1].pen.colour, 15);  // clamped
    auto filled = calls_of(rec, Op::fillpoly);
    ASSERT_EQ(filled.size(), 1u);
    // Each recorded call holds the pen it was drawn with, so the color(99) that comes later does
    // not touch the rectangle's red.
    EXPECT_TRUE(filled[0].pen.rgb);
    EXPECT_EQ(filled[0].pen.r, 255);
    EXPECT_EQ(filled[0].pen.fill_style, 4);
    EXPECT_EQ(filled[0].pen.fill_colour, 9);
}

TEST_F(Script, TextSizeKeepsTheLowByte) {
    // 258 is 0x102, and its low byte is 2.
    ASSERT_TRUE(run("textsize(258, 3, 4, 5)\n"));
    EXPECT_EQ(pic.mult_x, 2);
    EXPECT_EQ(pic.div_x, 3);
    EXPECT_EQ(pic.mult_y, 4);
    EXPECT_EQ(pic.div_y, 5);
}

TEST_F(Script, ZoomAndAddzoom) {
    ASSERT_TRUE(run("zoom(2, 0.5)\n"));
    // Zoom is kept in percent, so the factors 2 and 0.5 become 200 and 50.
    EXPECT_EQ(pic.zoom, loc(200, 50));
    ASSERT_TRUE(run("addzoom(2, 2)\n"));
    EXPECT_EQ(pic.zoom, loc(200, 50));  // until the next zoom
    ASSERT_TRUE(run("zoom(1, 1)\n"));
    // The factor from addzoom is multiplied in here: 1 times 2 gives 200 both ways.
    EXPECT_EQ(pic.zoom, loc(200, 200));
    EXPECT_FALSE(run("zoom(0, 1)\n"));
    EXPECT_FALSE(run("addzoom(-1, 1)\n"));
    // Its x factor is valid and its y factor is not. The unchanged zoom below shows that the
    // statement is refused as a whole, not after x has been set.
    EXPECT_FALSE(run("zoom(3, 0)\n"));
    EXPECT_EQ(pic.zoom, loc(200, 200));
    EXPECT_EQ(pic.base_zoom, loc(200, 200));
}

// Where a point given to moveto lands after the view statements before it.
TEST_F(Script, ViewStatementsPlaceLaterDrawing) {
    // Scrolls come before the zoom: x is 1 + 10 - 4 = 7, as addscroll counts the other way, and
    // the zoom of 2 then makes it 14, while y goes from 8 to 4. mirror(50) takes 20 to 2 * 50 - 20
    // = 80; the negative axis leaves the point alone.
    struct Case {
        const char* src;
        int x, y;
    } cases[] = {
        {"scroll(10, 0)\naddscroll(4, 0)\nmoveto(1, 8)\n", 7, 8},
        {"zoom(2, 0.5)\nscroll(10, 0)\naddscroll(4, 0)\nmoveto(1, 8)\n", 14, 4},
        {"mirror(50)\nmoveto(20, 0)\n", 80, 0},
        {"mirror(-5)\nmoveto(20, 0)\n", 20, 0},
        {"rotate(45, 0, 0)\nrotate(90, 100, 100)\nmoveto(110, 100)\n", 100, 90},
        {"rot_on\nrotate(90, 0, 0)\nrotate(90, 10, 0)\nmoveto(20, 0)\n", -10, 10},
        {"rot_on\nrotate(90, 0, 0)\nrotate(90, 10, 0)\nendrotate\nmoveto(20, 0)\n", 0, -20},
        {"rot_on\nrotate(90, 0, 0)\nendrotate\nendrotate\nmoveto(20, 0)\n", 20, 0},
        {"rot_on\nrotate(90, 0, 0)\nrot_off\nmoveto(20, 0)\n", 20, 0},
    };
    // Without rot_on the last rotate replaces the one before. With it they add up in the order
    // given: (20, 0) turns about the origin to (0, -20), then about (10, 0) to (-10, 10).
    // endrotate takes the latest one off again, which leaves (0, -20), and rot_off leaves the
    // point unturned.
    for (const Case& c : cases) {
        // Scroll, zoom, mirror and rotation outlast a run, so each case gets its own interpreter.
        Recorder r;
        Pic p(&r);
        ASSERT_TRUE(p.run_text(c.src)) << c.src << p.messages;
        ASSERT_EQ(r.calls().size(), 1u) << c.src;
        EXPECT_EQ(pts(r.calls()[0]), (std::vector<int>{c.x, c.y})) << c.src;
    }
}

TEST_F(Script, EndrotateOnAnEmptyStackLeavesItEmpty) {
    ASSERT_TRUE(run("rot_on\nendrotate\nendrotate\nrotate(90, 0, 0)\n"));
    // The surplus endrotate must not push the count below zero, or the rotate after it would not
    // bring it to 1.
    EXPECT_EQ(pic.rot_stack->count, 1);
}

TEST_F(Script, TheInterpreterStatementsStillRun) {
    // The subroutine stands after end and is called with 1, 2 and 3. It skips 2, so two lines are
    // drawn, at x 1 and 3, and the loop leaves i one past its limit, at 4.
    ASSERT_TRUE(run("for i = 1 to 3\n  @mark(i)\nnext\nend\n"
                    "@mark(v)\nif v <> 2 then\n  line(v, 0, v, 10)\nendif\nreturn\n"));
    auto s = segments(rec);
    ASSERT_EQ(s.size(), 2u);
    EXPECT_EQ(s[0].x1, 1);
    EXPECT_EQ(s[1].x1, 3);
    EXPECT_EQ(number("i"), 4);
}

TEST_F(Script, AutomaticAxisOf401Pixels) {
    ASSERT_TRUE(run("grafscale(0, 0, 10, 100)\ngrafclip(100, 50, 500, 350)\nset_axe(1, 0, -1, 2)\n"));
    HV_Axes* a = pic.get_axe(AXIS_BOTTOM);
    ASSERT_NE(a, nullptr);
    // Both edges of the clip count: from 100 to 500 is 401 pixels, and the height from 50 to 350
    // is 301.
    EXPECT_EQ(a->length, 401);
    EXPECT_EQ(a->labels, (std::vector<std::string>{"0", "2", "4", "6", "8", "10"}));
    // Six labels and one more tick in each of the five gaps between them.
    EXPECT_EQ(a->n_ticks, 11);
    // The left axis takes the height and the y range.
    ASSERT_TRUE(run("set_axe(2, 0, -1, 0)\n"));
    a = pic.get_axe(AXIS_LEFT);
    EXPECT_EQ(a->length, 301);
    EXPECT_EQ(a->labels.back(), "100");
}

TEST_F(Script, ManualAxisLabels) {
    // p has three positions but two texts follow, so the axis gets two labels and the 90 is
    // dropped. The position 10.7 is cut to 10, and a text may be a literal or a string variable.
    ASSERT_TRUE(run("grafclip(0, 0, 99, 99)\np[3];\nt[2];\np[1] = 10.7 : p[2] = 50 : p[3] = 90\n"
                    "t[1] = 30 : t[2] = 70\nname = \"mid\"\n"
                    "set_axe(8, 1, 0, 0, p, t, \"low\", name)\n"));
    HV_Axes* a = pic.get_axe(AXIS_RIGHT);
    ASSERT_NE(a, nullptr);
    EXPECT_EQ(a->labels, (std::vector<std::string>{"low", "mid"}));
    EXPECT_EQ(a->label_pos, (std::vector<int16_t>{10, 50}));
    EXPECT_EQ(a->tick_pos, (std::vector<int16_t>{30, 70}));
    EXPECT_EQ(a->text_dir, 1);
}

TEST_F(Script, AxisTextsStopAfterTheFortieth) {
    // The array has room for 41 positions, so it is the limit on texts that stops the labels at
    // 40, and the script still succeeds.
    std::string src = "p[41];\nset_axe(1, 0, 0, 0, p, p";
    for (int i = 1; i <= 41; ++i) src += ", \"" + std::to_string(i) + "\"";
    ASSERT_TRUE(run(src + ")\n")) << pic.messages;
    EXPECT_EQ(pic.get_axe(AXIS_BOTTOM)->labels.size(), 40u);
    EXPECT_EQ(pic.get_axe(AXIS_BOTTOM)->labels.back(), "40");
}

TEST_F(Script, ChartStatementErrors) {
    // The sizes matter to the "Out of range" cases: y is shorter than x, and c holds 4 numbers
    // where get_stacked takes four for each of the two values in x.
    const char* setup = "p[2];\nt[2];\nx[2];\ny[1];\nc[4];\nn = 1\ns = \"s\"\n";
    struct Case {
        const char* src;
        const char* error;
    } cases[] = {
        {"set_axe(1, 0, 0, 0, p, t, \"a\", \"b\", \"c\")\n", "Wrong argument type"},
        {"set_axe(1, 0, 0, 0, \"a\")\n", "Wrong argument type"},
        {"set_axe(1, 0, 0, 0, p, \"a\")\n", "Wrong argument type"},
        {"set_axe(1, 0, 0, 0, p, t, 5)\n", "Wrong argument type"},
        {"set_axe(1, 0, 0, 0, n)\n", "Wrong argument type"},
        {"plot(5, x, 1, 0)\n", "Syntax error"},
        {"plot(x, n, 1, 0)\n", "Wrong argument type"},
        {"plot(x, nosuch, 1, 0)\n", "Wrong argument type"},
        {"plot(x, x, 4, 0, 3)\n", "Wrong argument type"},
        {"plot(x, x, 4, 0, nosuch)\n", "Syntax error"},
        {"plot(x, y, 1, 0)\n", "Out of range"},
        {"plot(x, c, 6, 0)\n", "Out of range"},
        {"calc_scale(\"a\", 0, 0, 0)\n", "Syntax error"},
        {"calc_scale(s, 0, 0, 0)\n", "Wrong argument type"},
        {"get_stacked(x, 7)\n", "Syntax error"},
        {"get_stacked(x, s)\n", "Wrong argument type"},
        {"get_stacked(x, c)\n", "Out of range"},
        {"get_axes_dim(a, b, 3, d)\n", "Wrong argument type"},
    };
    for (const Case& c : cases) {
        rec.clear();
        pic.messages.clear();
        EXPECT_FALSE(run(std::string(setup) + c.src)) << c.src;
        EXPECT_EQ(error(), c.error) << c.src;
        EXPECT_TRUE(rec.calls().empty()) << c.src;
    }
}

TEST_F(Script, PlotWritesTheBarCountersBack) {
    const char* src = "grafclip(0, 0, 99, 99)\ngrafscale(0, -10, 10, 10)\nmarker_size(4)\n"
                      "x[2];\ny[2];\nx[1] = 2 : x[2] = 6 : y[1] = 5 : y[2] = -3\nc[4];\n"
                      "plot(x, y, 4, 0, c)\nplot(x, y, 4, 0, c)\nplot(x, y, 4, 0)\n";
    ASSERT_TRUE(run(src)) << pic.messages;
    // Two per category: negative bars count at 2i, the others at 2i + 1.
    EXPECT_EQ(array("c"), (std::vector<double>{0, 2, 2, 0}));
    // Two sets of two bars; the plot without counters draws none.
    EXPECT_EQ(calls_of(rec, Op::fillpoly).size(), 4u);
    EXPECT_EQ(pic.marker_size, 4);
}

TEST_F(Script, PlotLinesThroughTheMapping) {
    ASSERT_TRUE(run("grafclip(0, 0, 99, 99)\ngrafscale(0, 0, 10, 10)\n"
                    "x[3];\ny[3];\nx[1] = 0 : x[2] = 5 : x[3] = 10\ny[1] = 0 : y[2] = 10 : y[3] = 0\n"
                    "plot(x, y, 1, 0)\n"));
    auto s = segments(rec);
    ASSERT_EQ(s.size(), 3u);  // the first line runs to the first point itself
    // Ten units cover 100 pixels, so x 5 lands on 50 and x 10 on 100. y is turned round from the
    // lower edge: 0 gives 99, and 10 gives 99 - 100 = -1, one pixel outside the clip.
    EXPECT_TRUE(has_segment(s, {0, 99, 50, -1, {}}));
    EXPECT_TRUE(has_segment(s, {50, -1, 100, 99, {}}));
}

TEST_F(Script, CalcScaleThenGetAxesDim) {
    ASSERT_TRUE(run("grafclip(0, 0, 99, 99)\nd[3];\nd[1] = 3 : d[2] = 47 : d[3] = 20\n"
                    "calc_scale(d, 1, 0, 1)\ncalc_scale(d, 0, 1, 0)\nget_axes_dim(a, b, c, e)\n"));
    // The same data gives one range as it stands, 3 to 47, and the other widened to round ends, 0
    // to 50. get_axes_dim hands back the two minimums first and then the two maximums, so a
    // belongs with c and b with e.
    EXPECT_EQ(number("a"), 3);
    EXPECT_EQ(number("c"), 47);
    EXPECT_EQ(number("b"), 0);
    EXPECT_EQ(number("e"), 50);
}

TEST_F(Script, GetStackedAddsOneLayer) {
    ASSERT_TRUE(run("v[2];\nv[1] = 2 : v[2] = -1\nst[8];\nget_stacked(v, st)\nget_stacked(v, st)\n"));
    // Four numbers per value: the negative and positive totals below the newest layer, then the
    // same two with it. For 2 the second call moves the total from 2 to 4, giving 0, 2, 0, 4; for
    // -1 it goes from -1 to -2.
    EXPECT_EQ(array("st"), (std::vector<double>{0, 2, 0, 4, -1, 0, -2, 0}));
}

TEST_F(Script, CrossAndAxesDrawThroughThePainter) {
    ASSERT_TRUE(run("grafclip(10, 10, 109, 109)\ngrafscale(0, 0, 10, 10)\ncross()\n"));
    EXPECT_EQ(segments(rec).size(), 2u);
    // One of the two lines runs across the width of the clip, 10 to 109, one row below its lower
    // edge at 109.
    EXPECT_TRUE(has_segment(segments(rec), {10, 110, 109, 110, {}}));
    rec.clear();
    drawTool = nullptr;  // axes makes the interpreter the painter again
    ASSERT_TRUE(run("set_axe(1, 0, -1, 0)\naxes(14, 9, -1, 2, 1, 1, 1)\n"));
    EXPECT_FALSE(segments(rec).empty());
    // The colour is the first argument of axes.
    EXPECT_EQ(segments(rec)[0].pen.colour, 14);
}

// The chart furniture statements: each sets what the chart calls draw.
TEST_F(Script, ChartFurniture) {
    // axis_format and log_axes stand before set_axe, which builds the labels from them. The 2 in
    // log_axes is the left axis, as in set_axe, and its range from 1 to 1000 gives one label per
    // power of ten.
    ASSERT_TRUE(run("grafclip(100, 100, 299, 249)\ngrafscale(0, 1, 10, 1000)\n"
                    "axis_format(1, \"%.1f\")\nlog_axes(2)\n"
                    "set_axe(1, 0, -1, 1)\nset_axe(2, 0, -1, 0)\n"
                    "axis_title(1, 0, \"x\")\nt = \"a title\"\nchart_title(t)\n"
                    "color(9)\nlegend(3, 1, \"first\")\nLegend(4, 0, \"sec\" + \"ond\")\n"))
        << pic.messages;
    EXPECT_EQ(pic.get_axe(AXIS_BOTTOM)->labels[1], "2.0");
    EXPECT_EQ(pic.get_axe(AXIS_LEFT)->labels, (std::vector<std::string>{"1", "10", "100", "1000"}));
    EXPECT_TRUE(pic.log_y());
    // The capital in Legend makes no difference, and its text may be an expression that joins
    // strings.
    EXPECT_EQ(pic.legend_entries(), 2u);
    rec.clear();
    ASSERT_TRUE(run("show_legend(0, 15, 14, 0, 120, 110)\n")) << pic.messages;
    // Showing the legend uses up its entries, so the next chart starts with none.
    EXPECT_EQ(pic.legend_entries(), 0u);
    const std::vector<RecordedCall> fills = calls_of(rec, RecordedCall::Op::fillpoly);
    ASSERT_FALSE(fills.empty());
    // The first filled shape has its first corner at the position given by the last two arguments.
    EXPECT_EQ(fills[0].x(0), 120);
    EXPECT_EQ(fills[0].y(0), 110);
}

// Old scripts that use the new names as variables keep their meaning: a
// name followed by "=" or "[" is an assignment or an array, anywhere.
TEST_F(Script, ChartWordsStayVariablesWhereTheyWereOnes) {
    // The assignments come with one space, two spaces and none before the "=", and legend is also
    // read inside expressions, where neither "=" nor "[" follows it.
    ASSERT_TRUE(run("legend = 5\nshow_legend = legend + 1\naxis_title[3];\naxis_title[2] = 4\n"
                    "chart_title  = 2\nlog_axes=legend*2\n"))
        << pic.messages;
    EXPECT_EQ(number("legend"), 5);
    EXPECT_EQ(number("show_legend"), 6);
    EXPECT_EQ(array("axis_title"), (std::vector<double>{0, 4, 0}));
    EXPECT_EQ(number("chart_title"), 2);
    EXPECT_EQ(number("log_axes"), 10);
    // No word was taken as a statement: nothing was drawn and no legend entry was added.
    EXPECT_TRUE(rec.calls().empty());
    EXPECT_EQ(pic.legend_entries(), 0u);
}

TEST_F(Script, ChartFurnitureErrors) {
    struct Case {
        const char* src;
        const char* error;
        // The whole fourth line of the message, "near: " included; an empty text means that the
        // line is not compared. For axis_format both "%d" and a text with two conversions count as
        // wrong arguments, where "%.1f" and a single "%g" have the right form.
        const char* near;
    } cases[] = {
        {"legend(3, 1, 7)\n", "Wrong argument type", "near: 7"},
        {"legend(3, 1)\n", "Wrong arguments number", ""},
        {"legend(3)\n", "Wrong arguments number", ""},
        {"axis_format(2, \"%d\")\n", "Wrong argument type", "near: \"%d\""},
        {"axis_format(2, \"%g and %g\")\n", "Wrong argument type", ""},
        {"axis_format(3, \"%g\")\n", "Syntax error", "near: 3"},
        {"axis_title(5, 1, \"x\")\n", "Syntax error", "near: 5"},
        {"axis_title(1, 1, 2 + 3)\n", "Wrong argument type", ""},
        {"show_legend(0, 15, 14, 0)\n", "Wrong arguments number", ""},
        {"show_legend(1, 15)\n", "Wrong arguments number", ""},
        {"chart_title()\n", "Wrong arguments number", ""},
        {"log_axes()\n", "Wrong arguments number", ""},
        {"log_axes \"x\"\n", "Symbol '(' or ')' expected", ""},
    };
    for (const Case& c : cases) {
        rec.clear();
        pic.messages.clear();
        EXPECT_FALSE(run(c.src)) << c.src;
        EXPECT_EQ(error(), c.error) << c.src;
        // Tests for the empty text, not for a null pointer, so near must be set in each case.
        if (*c.near) {
            EXPECT_EQ(message_line(3), c.near) << c.src << pic.messages;
        }
        EXPECT_TRUE(rec.calls().empty()) << c.src;
    }
}
