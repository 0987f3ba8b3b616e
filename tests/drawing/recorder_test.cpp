/*
 * Feeds drawing calls to a Recorder and compares its text, one line for each recorded call.
 * Setting a colour, line or fill makes no line; it changes the pen, and a later call carries the
 * pen as it was at that moment. save writes the same text to a file and reports whether it could.
 */
#include "quaverna/platform/recorder.h"

#include <cstdio>
#include <fstream>
#include <sstream>

#include <gtest/gtest.h>

using namespace quaverna;

TEST(Recorder, TextFormOfEveryCall) {
    Recorder r;
    r.moveto(1, 2);
    r.setlinestyle(3, 2);
    r.lineto(-4, 5);
    const int tri[] = {0, 0, 10, 0, 5, 8};
    r.drawpoly(3, tri);
    r.setfillstyle(7, 9);
    // Set after the first polygon, so that line keeps colour 15 and the next shows 12.
    r.setcolor(12);
    r.fillpoly(3, tri);
    r.setcolor_RGB(1, 2, 3);
    r.putpixel(6, 7);
    r.drawpoly(0, tri);  // an empty figure is not a call
    EXPECT_EQ(r.text(), "moveto 1 2\n"
                        "lineto -4 5 colour=15 line=3,2\n"
                        "drawpoly 3 0,0 10,0 5,8 colour=15 line=3,2\n"
                        "fillpoly 3 0,0 10,0 5,8 colour=12 line=3,2 fill=7,9\n"
                        "putpixel 6 7 colour=rgb:1,2,3\n");
    EXPECT_EQ(r.getx(), -4) << "only moveto and lineto move the current position";
    EXPECT_EQ(r.gety(), 5);
}

TEST(Recorder, RgbFillShowsOnlyWhereItIsUsed) {
    Recorder r;
    const int tri[] = {0, 0, 10, 0, 5, 8};
    r.setfillstyle_RGB(4, 0x100 + 1, 128, 255);
    r.fillpoly(3, tri);
    r.drawpoly(3, tri);
    // Index 40 is held to 15, while the red above, 0x101, kept its low byte, 1.
    r.setfillstyle(1, 40);
    r.fillpoly(3, tri);
    EXPECT_EQ(r.text(), "fillpoly 3 0,0 10,0 5,8 colour=15 line=1,0 fill=4,rgb:1,128,255\n"
                        "drawpoly 3 0,0 10,0 5,8 colour=15 line=1,0\n"
                        "fillpoly 3 0,0 10,0 5,8 colour=15 line=1,0 fill=1,15\n");
    EXPECT_FALSE(r.pen().fill_rgb) << "a palette fill after an RGB one is a palette fill again";
}

TEST(Recorder, SaveWritesTheTextOrNothing) {
    Recorder r;
    r.moveto(3, 4);
    r.lineto(5, 6);
    const std::string path = testing::TempDir() + "drawing.txt";
    ASSERT_TRUE(r.save(path));
    std::ifstream in(path);
    std::stringstream got;
    got << in.rdbuf();
    EXPECT_EQ(got.str(), r.text());
    EXPECT_FALSE(std::ifstream(path + ".part").good()) << "no temporary left behind";

    // save answers a missing folder with false instead of an exception.
    EXPECT_FALSE(r.save(testing::TempDir() + "no-such-dir/drawing.txt"));
}
