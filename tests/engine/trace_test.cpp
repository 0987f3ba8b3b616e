// The engine's trace: a callback per statement, and the statement that drew
// a pixel.
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "quaverna/gfxscript/engine.h"
#include "quaverna/gfxscript/oopic.h"
#include "quaverna/gfxscript/trace.h"
#include "quaverna/platform/recorder.h"
#include "quaverna/platform/screen16.h"

using namespace quaverna;

namespace {

std::string lines_of(const std::vector<ScriptEngine::Line>& v) {
    std::string s;
    for (const auto& l : v) s += l.file + ":" + std::to_string(l.line) + "\n";
    return s;
}

std::string who(const ScriptEngine& e, int x, int y) {
    const auto l = e.drawn_by(x, y);
    return l ? l->file + ":" + std::to_string(l->line) : "none";
}

}  // namespace

TEST(ScriptEngineTrace, EachStatementIsToldAsItStarts) {
    ScriptEngine engine;
    std::vector<ScriptEngine::Line> seen;
    engine.on_statement([&](const ScriptEngine::Line& l) { seen.push_back(l); });
    // Comments and empty lines are no statements; a line of two has two.
    ASSERT_TRUE(engine.run_text("' a comment\nx = 1 : y = 2\n\n@f(3)\nend\n@f(a)\nz = a\nreturn\n", "t.vec"));
    EXPECT_EQ(lines_of(seen), "t.vec:2\nt.vec:2\nt.vec:4\nt.vec:7\nt.vec:8\nt.vec:5\n");
    // A loop tells each round.
    seen.clear();
    ASSERT_TRUE(engine.run_text("for i = 1 to 2\nx = i\nnext\n"));
    EXPECT_EQ(lines_of(seen), ":1\n:2\n:3\n:2\n:3\n");
}

TEST(ScriptEngineTrace, AStatementCallbackMayStopTheScript) {
    ScriptEngine engine;
    int told = 0;
    engine.on_statement([&](const ScriptEngine::Line& l) {
        ++told;
        if (l.line == 4) engine.stop();
    });
    const Result r = engine.run_text("n = 0\n#again\nn = n + 1\ngoto again\n", "loop.vec");
    EXPECT_FALSE(r);
    ASSERT_TRUE(engine.last_error());
    EXPECT_EQ(engine.last_error()->message, "User break");
    EXPECT_LE(told, 4);
}

TEST(ScriptEngineTrace, AnErrorEndsTheStatementsTold) {
    ScriptEngine engine;
    std::vector<ScriptEngine::Line> seen;
    engine.on_statement([&](const ScriptEngine::Line& l) { seen.push_back(l); });
    EXPECT_FALSE(engine.run_text("x = 1\ny = nosuch\nz = 2\n", "e.vec"));
    EXPECT_EQ(lines_of(seen), "e.vec:1\ne.vec:2\n");
    // Without the callback nothing is told, and a run is as before.
    engine.on_statement(nullptr);
    seen.clear();
    EXPECT_TRUE(engine.run_text("x = 1\n"));
    EXPECT_TRUE(seen.empty());
}

TEST(ScriptEngineTrace, WhoDrewAPixel) {
    Screen16 screen;
    screen.initgraph();
    ScriptEngine engine(&screen);
    // Off by default: nothing is known.
    ASSERT_TRUE(engine.run_text("fill(1)\nrectangle(0, 0, 100, 100)\n"));
    EXPECT_EQ(who(engine, 50, 50), "none");

    engine.keep_drawing_lines(true);
    ASSERT_TRUE(engine.run_text("fill(1)\n"
                                "style(1, 12)\n"
                                "rectangle(0, 0, 100, 100)\n"  // 3
                                "style(1, 0)\n"
                                "rectangle(40, 40, 60, 60)\n"  // 5: in the background colour
                                "color(14)\n"
                                "line(@f(1), 200, 300, 200)\n"  // 7: the call's line, not f's
                                "@dot(400, 300)\n"
                                "end\n"
                                "@f(v)\n"
                                "return v*0\n"
                                "@dot(x, y)\n"
                                "ellipse(x, y, 0, 360, 5, 5)\n"  // 13
                                "return\n",
                                "p.vec"));
    EXPECT_EQ(who(engine, 10, 10), "p.vec:3");
    EXPECT_EQ(who(engine, 50, 50), "p.vec:5");
    EXPECT_EQ(who(engine, 150, 200), "p.vec:7");
    EXPECT_EQ(who(engine, 400, 300), "p.vec:13");
    EXPECT_EQ(who(engine, 500, 100), "none");  // nothing drawn there
    EXPECT_EQ(who(engine, -1, 10), "none");    // off the screen
    EXPECT_EQ(who(engine, 640, 10), "none");
    EXPECT_EQ(who(engine, 10, 480), "none");
    // The map agrees with the screen: every pixel drawn has its line.
    for (int y = 0; y < 480; y += 3)
        for (int x = 0; x < 640; x += 3)
            if (screen.getpixel(x, y) != 0) {
                EXPECT_NE(who(engine, x, y), "none") << x << "," << y;
                if (who(engine, x, y) == "none") return;
            }

    // The next run forgets the last one's pixels.
    ASSERT_TRUE(engine.run_text("color(2)\nline(0, 300, 10, 300)\n", "q.vec"));
    EXPECT_EQ(who(engine, 10, 10), "none");
    EXPECT_EQ(who(engine, 5, 300), "q.vec:2");
    // Off again: nothing kept.
    engine.keep_drawing_lines(false);
    ASSERT_TRUE(engine.run_text("line(0, 0, 10, 0)\n"));
    EXPECT_EQ(who(engine, 5, 0), "none");
}

TEST(ScriptEngineTrace, WhoDrewAPixelWithoutADevice) {
    ScriptEngine engine;  // draws nothing, but the lines are kept
    engine.keep_drawing_lines(true);
    ASSERT_TRUE(engine.run_text("setline(3, 0)\nline(0, 10, 100, 10)\n", "n.vec"));
    EXPECT_EQ(who(engine, 50, 9), "n.vec:2");  // a thick line is three pixels wide
    EXPECT_EQ(who(engine, 50, 11), "n.vec:2");
    EXPECT_EQ(who(engine, 50, 13), "none");
}

TEST(ScriptTrace, TheCallListCarriesTheLines) {
    Recorder calls;
    TraceDevice device(&calls);
    ScriptTrace trace;
    device.follow(&trace);
    device.tag(&calls);
    OOPic pic(&device);
    trace.attach(pic);
    ASSERT_TRUE(pic.run_text("color(4)\nline(0, 0, 10, 0)\nmoveto(5, 5)\n", "c.vec"));
    trace.detach();
    EXPECT_EQ(calls.text(), "moveto 0 0 at=c.vec:2\nlineto 10 0 colour=4 line=1,0 at=c.vec:2\nmoveto 10 0 at=c.vec:2\n"
                            "moveto 5 5 at=c.vec:3\n");
    // A recorder never marked writes no at= field.
    Recorder plain;
    OOPic p2(&plain);
    ASSERT_TRUE(p2.run_text("color(4)\nline(0, 0, 10, 0)\n"));
    EXPECT_EQ(plain.text(), "moveto 0 0\nlineto 10 0 colour=4 line=1,0\nmoveto 10 0\n");
}
