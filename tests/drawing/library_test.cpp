// What a program of one's own relies on: font loads and device starts that
// say why they failed, and a guard that gives a painter's settings back.
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "quaverna/drawing/bgipaint.h"
#include "quaverna/drawing/settings_guard.h"
#include "quaverna/platform/canvas.h"
#include "quaverna/platform/datafile.h"
#include "quaverna/platform/recorder.h"
#include "quaverna/platform/start.h"
#include "quaverna/platform/window.h"
#include "font_fixture.h"

using namespace quaverna;
using namespace fixture;

namespace {

// Draws "A" and returns the calls it made.
std::vector<RecordedCall> draw_a(QV_Paint& p, Recorder& rec) {
    // Clearing first leaves just this drawing's calls in the list, so two results can be compared
    // by size. The list is returned by value and so outlives the next clear. rec must be the
    // device p draws on.
    rec.clear();
    p.moveto(10, 40);
    p.outtext("A", 0);
    return rec.calls();
}

}  // namespace

TEST(LoadFont, FailuresNameTheFileAndKeepTheFontBefore) {
    // Opening a pipe for reading waits for a writer, so a load that opened this path before
    // checking its type would hang the test. The process id keeps parallel runs apart, and the
    // unlink removes a leftover that would make mkfifo fail.
    const std::string fifo = testing::TempDir() + "qv-lib-fifo-" + std::to_string(getpid());
    ::unlink(fifo.c_str());
    ASSERT_EQ(::mkfifo(fifo.c_str(), 0600), 0);
    const std::string broken = write_file("lib-broken.chr", {'x', 0x1A, 0, 0});
    struct Case {
        std::string path;
        std::string file;    // the file the result names
        std::string reason;  // a part of its reason
    } cases[] = {
        // A bare name found nowhere: every folder searched is listed.
        {"no-such-font.chr", "no-such-font.chr", "looked in ., "},
        {"/nonexistent/x.chr", "/nonexistent/x.chr", "no such font file"},
        // Not regular files: refused at once, never read or waited on.
        {fifo, fifo, "not a regular file"},
        {"/dev/zero", "/dev/zero", "not a regular file"},
        {testing::TempDir(), testing::TempDir(), "not a regular file"},
        {broken, broken, "not a stroke font file"},
    };
    Recorder rec;
    QV_Paint p(&rec);
    ASSERT_TRUE(p.load_font(small_font_path()));
    // The yardstick for the loop: after a failed load the same letter must take as many calls. An
    // empty list would also match a painter that had lost its font, hence the assertion that
    // follows.
    const std::vector<RecordedCall> before = draw_a(p, rec);
    ASSERT_FALSE(before.empty());
    for (const Case& c : cases) {
        SCOPED_TRACE(c.path);
        const Result r = p.load_font(c.path);
        EXPECT_FALSE(r);
        EXPECT_EQ(qv_error_code, QV_FONT_NOT_READ);
        EXPECT_EQ(r.file(), c.file);
        EXPECT_NE(r.reason().find(c.reason), std::string::npos) << r.message();
        EXPECT_EQ(draw_a(p, rec).size(), before.size()) << "the font loaded before stays";
    }
    ::unlink(fifo.c_str());
    // The last case left QV_FONT_NOT_READ behind, so this shows that a good load resets the code.
    EXPECT_TRUE(p.load_font(small_font_path()));
    EXPECT_EQ(qv_error_code, QV_NO_ERROR);
}

TEST(LoadFont, TheOldCallSetsTheSameCode) {
    QV_Paint p;
    p.load("no-such-font.chr");
    EXPECT_EQ(qv_error_code, QV_FONT_NOT_READ);
    p.load(nullptr);
    EXPECT_EQ(qv_error_code, QV_FONT_NOT_READ);
    p.load(small_font_path().c_str());
    EXPECT_EQ(qv_error_code, QV_NO_ERROR);
}

TEST(PaintSettingsGuard, GivesBackPenTextAndFontAtTheEndOfTheScope) {
    Recorder rec;
    QV_Paint p(&rec);
    ASSERT_TRUE(p.load_font(small_font_path()));
    // Colour 3 and fill 2,5 differ from the black pen and fill 1,0 a new painter selects, so a
    // guard that merely reset the pen would be noticed.
    p.setcolor(3);
    p.setfillstyle(2, 5);
    p.setlinestyle(1, 0);
    p.hjust = 0;
    const std::vector<RecordedCall> before = draw_a(p, rec);
    {
        // The guard must be made before the changes, for it gives back the settings it found when
        // it was constructed.
        PaintSettingsGuard keep(p);
        p.setcolor_RGB(1, 2, 3);
        p.setfillstyle_RGB(1, 9, 8, 7);
        p.setlinestyle(3, 1);
        p.hjust = 2;
        p.vjust = 1;
        p.mult_x = 3;
        p.fill = 1;
        FontLayout other = small_font();
        // One stroke more in the glyph changes how many calls the letter takes, which is how
        // draw_a tells this font from the first.
        other.glyphs[0].width = 30;
        other.glyphs[0].strokes.push_back({D, 1, 1});
        ASSERT_TRUE(p.load_font(write_file("lib-other.chr", build(other))));
        EXPECT_NE(draw_a(p, rec).size(), before.size());
    }
    // The pen is read from the device, so the guard has to send the old settings on as well as put
    // the painter's own fields back.
    const PenState pen = rec.pen();
    EXPECT_FALSE(pen.rgb);
    EXPECT_FALSE(pen.fill_rgb);
    EXPECT_EQ(pen.colour, 3);
    EXPECT_EQ((std::vector<int>{pen.line_width, pen.line_style, pen.fill_style, pen.fill_colour}),
              (std::vector<int>{1, 0, 2, 5}));
    EXPECT_EQ(p.hjust, 0);
    EXPECT_EQ(p.vjust, 0);
    EXPECT_EQ(p.mult_x, 1);
    EXPECT_EQ(p.fill, 0);
    const std::vector<RecordedCall> after = draw_a(p, rec);
    ASSERT_EQ(after.size(), before.size());
    // Equal points show that the first font is back; an equal count alone could come from another
    // font with as many strokes.
    for (std::size_t i = 0; i < after.size(); ++i) EXPECT_EQ(after[i].points, before[i].points);
}

TEST(PaintSettingsGuard, NoFontBeforeMeansNoFontAfter) {
    Recorder rec;
    QV_Paint p(&rec);  // the only painter: no font yet
    {
        PaintSettingsGuard keep(p);
        ASSERT_TRUE(p.load_font(small_font_path()));
    }
    EXPECT_FALSE(p.font_loaded());
    // Without a font the letter has no strokes, so at most the moveto of draw_a remains.
    EXPECT_TRUE(draw_a(p, rec).size() <= 1u);
}

TEST(DeviceStart, SaysWhyNoWindowOpened) {
    Window headless(true);
    const Result asked = open_window(headless, "t", 64, 48);
    EXPECT_FALSE(asked);
    EXPECT_NE(asked.reason().find("headless"), std::string::npos) << asked.message();

    ::unsetenv("DISPLAY");
    ::unsetenv("WAYLAND_DISPLAY");
    ::unsetenv("SDL_VIDEODRIVER");
    // The variables go before the window is made, so that no X11 or Wayland display is named and
    // no SDL driver is forced. They stay unset for the rest of the process.
    Window window;
    const Result none = open_window(window, "t", 64, 48);
    EXPECT_FALSE(none);
    EXPECT_NE(none.reason().find("no display"), std::string::npos) << none.message();

    EXPECT_TRUE(canvas_ready(Canvas(8, 8)));
}

// A program names its data folder; fonts are found in it (and its fonts/)
// after QUAVERNA_DATA_DIR, and an empty name forgets it.
TEST(DataFolder, SetByTheProgram) {
    const std::string root = testing::TempDir() + "qv-data-" + std::to_string(getpid());
    ASSERT_EQ(::mkdir(root.c_str(), 0700) == 0 || errno == EEXIST, true);
    ASSERT_EQ(::mkdir((root + "/fonts").c_str(), 0700) == 0 || errno == EEXIST, true);
    const std::string font = root + "/fonts/own-font.chr";
    // The font is moved, not copied, so the end of the test must move it back for other users of
    // small_font_path().
    ASSERT_EQ(::rename(small_font_path().c_str(), font.c_str()), 0);
    Recorder rec;
    QV_Paint p(&rec);
    EXPECT_FALSE(p.load_font("own-font.chr"));
    set_data_folder(root);
    EXPECT_EQ(data_folder(), root);
    const std::vector<std::string> folders = data_search_folders("own-font.chr");
    ASSERT_GE(folders.size(), 3u);
    EXPECT_EQ(folders[0], ".");
    EXPECT_TRUE(p.load_font("own-font.chr")) << "found in " << root << "/fonts";
    set_data_folder("");
    // The file is still in fonts/, so it is the search list that no longer leads to it.
    EXPECT_FALSE(p.load_font("own-font.chr"));
    ::rename(font.c_str(), small_font_path().c_str());
}
