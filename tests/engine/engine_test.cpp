// The script engine as a program of one's own uses it.
#include <unistd.h>

#include <atomic>
#include <cstdio>
#include <string>
#include <thread>
#include <vector>

#include <gtest/gtest.h>

#include "quaverna/gfxscript/engine.h"
#include "quaverna/charts/graf.h"
#include "quaverna/platform/recorder.h"

using namespace quaverna;

namespace {

std::string write_script(const std::string& name, const std::string& text) {
    const std::string path = testing::TempDir() + "qv-engine-" + std::to_string(getpid()) + "-" + name;
    std::FILE* f = std::fopen(path.c_str(), "w");
    // ASSERT macros return without a value and cannot be used in a function that returns a string,
    // so a failed open is reported with EXPECT and handled by hand.
    EXPECT_NE(f, nullptr);
    if (f == nullptr) return path;
    std::fputs(text.c_str(), f);
    std::fclose(f);
    return path;
}

// A loop that runs until it is stopped.
const char* const kForever = "n = 0\n#again\nn = n + 1\nprint \"tick\";\ngoto again\nend\n";

}  // namespace

TEST(ScriptEngine, DrawsPrintsAndLeavesItsVariables) {
    Recorder rec;
    ScriptEngine engine(&rec);
    std::string printed;
    // The text arrives as a view, so the callback copies it by appending; that also joins output
    // that comes in several pieces.
    engine.on_print([&](std::string_view t) { printed += t; });
    // Set before the run, given is still there when the script starts, which makes x 4 x 2 = 8.
    ASSERT_TRUE(engine.set_number("given", 4));
    const Result r = engine.run_text(
        "color(12)\nline(0, 0, 10, 20)\nx = given * 2\ns = \"done\"\na[3];\na[2] = 9\nprint \"x is \", x;\nend\n");
    EXPECT_TRUE(r) << r.message();
    EXPECT_EQ(printed, "x is 8.000000\n");
    EXPECT_EQ(engine.number("x"), 8.0);
    EXPECT_EQ(engine.text("s"), "done");
    // a[3] makes elements 0 to 2, and those not assigned read as 0.
    EXPECT_EQ(engine.array("a"), (std::vector<double>{0, 9, 0}));
    EXPECT_FALSE(engine.number("s")) << "a string is no number";
    EXPECT_FALSE(engine.number("nothing"));
    ASSERT_FALSE(rec.calls().empty());
    EXPECT_EQ(rec.calls().back().pen.colour, 12);
}

TEST(ScriptEngine, LeavesTheCallersGlobalsAlone) {
    Recorder mine;
    QV_Paint painter(&mine);
    // drawTool is checked once the engine is made, and both globals after a run that ends in an
    // error, so the early way out has to leave them as they were too.
    drawTool = &painter;
    qv_error_code = QV_FONT_NOT_READ;
    ScriptEngine engine(&mine);
    EXPECT_EQ(drawTool, &painter);
    const Result r = engine.run_text(
        "grafclip(0, 0, 99, 99)\ngrafscale(0, 0, 10, 10)\nset_axe(1, 0, -1, 2)\naxes(14, 12, -1, 7, 1, 1, 1)\n"
        "font(\"no-such.chr\")\nend\n");
    ASSERT_TRUE(engine.last_error());
    EXPECT_EQ(engine.last_error()->line, 5) << "the axes ran; the font statement failed";
    EXPECT_FALSE(mine.calls().empty());
    EXPECT_EQ(drawTool, &painter);
    EXPECT_EQ(qv_error_code, QV_FONT_NOT_READ);
    // The painter is a local, so the global pointer must be cleared before it goes out of scope.
    drawTool = nullptr;
    qv_error_code = 0;
}

TEST(ScriptEngine, ErrorsComeWithTheirLineAndFile) {
    const std::string path = write_script("bad.vec", "x = 1\ny = (2\nend\n");
    ScriptEngine engine;
    std::vector<ScriptEngine::Error> seen;
    // The handler copies the error, so it can be examined after the run; a single entry means one
    // call for the failing run.
    engine.on_error([&](const ScriptEngine::Error& e) { seen.push_back(e); });
    const Result r = engine.run_file(path);
    ASSERT_FALSE(r);
    ASSERT_EQ(seen.size(), 1u);
    EXPECT_EQ(seen[0].line, 2);
    EXPECT_EQ(seen[0].file, path);
    EXPECT_EQ(seen[0].message, "Symbol '(' or ')' expected");
    EXPECT_EQ(r.message(), path + ": line 2: Symbol '(' or ')' expected");
    EXPECT_FALSE(engine.number("x")) << "an error clears the variables, as in the player";

    // The next run starts clean.
    EXPECT_TRUE(engine.run_text("z = 3\nend\n"));
    // last_error belongs to the latest run: the good one has emptied it.
    EXPECT_FALSE(engine.last_error());
    // A bare name is looked up in a list of folders, and the reason lists them; a name with a
    // folder, as further down, is tried as it stands.
    const Result missing = engine.run_file("no-such-script.vec");
    EXPECT_FALSE(missing);
    EXPECT_NE(missing.reason().find("It is no file: script not found; looked in ."), std::string::npos)
        << missing.message();
    const Result folder = engine.run_file(testing::TempDir());
    EXPECT_NE(folder.reason().find("not a regular file"), std::string::npos) << folder.message();
    const Result nowhere = engine.run_file("/no/such/dir/a.vec");
    EXPECT_EQ(nowhere.message(), "/no/such/dir/a.vec: It is no file: no such script file");
}

// The token the player prints after "near:", and its column where the
// line holds it twice.
TEST(ScriptEngine, ErrorsSayNearWhat) {
    struct Case {
        const char* source;
        const char* near;
        // The column counts from 1 and is 0 where the token stands once in the line: in x = q + q
        // the first q is in column 5.
        int column;
    } cases[] = {
        {"x = nosuchvar + 1\nend\n", "nosuchvar", 0},
        {"y = 1\nx = q + q\nend\n", "q", 5},
        {"x = (1\nend\n", "end of line", 0},
    };
    for (const Case& c : cases) {
        ScriptEngine engine;
        EXPECT_FALSE(engine.run_text(c.source, "near.vec"));
        ASSERT_TRUE(engine.last_error()) << c.source;
        EXPECT_EQ(engine.last_error()->near, c.near) << c.source;
        EXPECT_EQ(engine.last_error()->column, c.column) << c.source;
    }
}

// The error comes as the interpreter raised it, whatever its name holds: a
// line feed in a script's name is part of the file, not a line of the
// message.
TEST(ScriptEngine, ErrorsKeepANameWithALineFeed) {
    ScriptEngine engine;
    // The second argument is a name for reports; the script itself is the first, and the error's
    // line counts within that text.
    const Result r = engine.run_text("y = 1\nx = q + q\nend\n", "two\nlines.vec");
    EXPECT_FALSE(r);
    ASSERT_TRUE(engine.last_error());
    const ScriptEngine::Error& e = *engine.last_error();
    EXPECT_EQ(e.file, "two\nlines.vec");
    EXPECT_EQ(e.line, 2);
    EXPECT_EQ(e.message, "Not a variable");
    EXPECT_EQ(e.near, "q");
    EXPECT_EQ(e.column, 5);
    // reason leaves the file out; message puts it in front.
    EXPECT_EQ(r.reason(), "line 2: Not a variable");
}

// A program's painter keeps its text through an engine's whole life: made,
// run (each run starts with no font of its own) and destroyed.
TEST(ScriptEngine, LeavesTheProgramsFontInPlace) {
    Recorder rec;
    QV_Paint mine(&rec);
    ASSERT_TRUE(mine.load_font("litt.chr"));
    // The width serves as a mark of the font: if the script's trip.chr had taken its place, the
    // comparison at the end could show it.
    const int litt_width = mine.gettextwidth("still here");
    {
        ScriptEngine engine(&rec);
        EXPECT_TRUE(mine.font_loaded()) << "made";
        // A script sees no font until it loads one: its text draws nothing.
        rec.clear();
        EXPECT_TRUE(engine.run_text("text(10, 10, \"no font\")\nend\n"));
        EXPECT_TRUE(rec.calls().empty());
        EXPECT_TRUE(mine.font_loaded()) << "ran";
        EXPECT_TRUE(engine.run_text("font(trip.chr)\ntext(10, 10, \"trip\")\nend\n"));
        EXPECT_FALSE(rec.calls().empty());
        rec.clear();
        // The font loaded by the run before does not carry over, so this text draws nothing.
        EXPECT_TRUE(engine.run_text("text(10, 10, \"again none\")\nend\n"));
        EXPECT_TRUE(rec.calls().empty());
    }
    EXPECT_TRUE(mine.font_loaded()) << "destroyed";
    rec.clear();
    qv_error_code = 0;
    EXPECT_GT(mine.outtextxy(10, 40, "still here", 0), 0);
    EXPECT_EQ(qv_error_code, 0);
    EXPECT_EQ(mine.gettextwidth("still here"), litt_width) << "litt.chr again, not the script's font";
}

TEST(ScriptEngine, StopsFromAnotherThreadAndFromACallback) {
    {
        ScriptEngine engine;
        std::atomic<bool> printing{false};
        engine.on_print([&](std::string_view) { printing = true; });
        // The thread waits for the first print, so that stop arrives during the run. The flag is
        // atomic since two threads touch it.
        std::thread stopper([&] {
            while (!printing) std::this_thread::yield();
            engine.stop();
        });
        const Result r = engine.run_text(kForever);
        // The thread holds references to engine and printing, so it must end before they do.
        stopper.join();
        EXPECT_FALSE(r);
        ASSERT_TRUE(engine.last_error());
        EXPECT_EQ(engine.last_error()->message, "User break");
        EXPECT_FALSE(engine.stop_requested()) << "a stop is used up by the run it ended";
    }
    {
        ScriptEngine engine;
        int ticks = 0;
        engine.on_print([&](std::string_view t) {
            if (t == "tick" && ++ticks == 3) engine.stop();
        });
        EXPECT_FALSE(engine.run_text(kForever));
        // Exactly 3 ticks means the stop takes hold before the loop prints again.
        EXPECT_EQ(ticks, 3);
        EXPECT_EQ(engine.last_error()->message, "User break");
    }
}

// pause(ms) hands its time to the program's callback, which may show the
// picture, wait, and stop the script; without one, pause does not wait.
TEST(ScriptEngine, PauseCallsThePresentAndWaitHook) {
    ScriptEngine engine;
    EXPECT_TRUE(engine.run_text("pause(100000)\nx = 1\n"));  // no hook: no wait
    std::vector<double> waits;
    engine.on_pause([&](double ms) {
        waits.push_back(ms);
        // stop is called inside the third wait, 20 x 3 = 60, so no fourth one is asked for.
        if (waits.size() == 3) engine.stop();
    });
    const Result r = engine.run_text("n = 0\n#top\nn = n + 1\npause(20 * n)\ngoto top\n");
    EXPECT_FALSE(r);
    EXPECT_EQ(waits, std::vector<double>({20, 40, 60}));
    EXPECT_EQ(engine.last_error()->message, "User break");
    // The pause is the script's fourth line: the break is noticed there, before the goto after it
    // runs.
    EXPECT_EQ(engine.last_error()->line, 4);
}
