/*
 * Draws through QV_Paint and To_Paint into a Recorder and checks the device calls that come out.
 * QV_Paint works out the vertices, passes them through the transform and lets its fill field
 * choose between an outline and a filled call. To_Paint forwards to the device it was given,
 * limits colours and does nothing while no device is set. Ellipses are checked by counts and
 * chosen points, bars and polygons by exact coordinates, and pen settings by the text form of a
 * call.
 */
#include <climits>

#include <gtest/gtest.h>

#include "quaverna/drawing/bgipaint.h"
#include "quaverna/platform/recorder.h"

using namespace quaverna;

using Op = RecordedCall::Op;

namespace {

// The function call wraps the list because bare commas within braces would split the arguments of
// EXPECT_EQ.
std::vector<int> pts(std::initializer_list<int> v) { return v; }

}  // namespace

TEST(QV_Paint, EllipseVertexCounts) {
    struct Case {
        const char* what;
        int start, end, rx, ry, fill;
        // An outline makes a moveto and a lineto for each whole degree, both ends included: 0 to
        // 90 is 1 + 91. A filled figure makes a moveto and one polygon; a sector of 90 degrees has
        // the points for 0 to 89 and then the centre, 91 in all.
        size_t calls;  // device calls, the first being the moveto
        int polygon;   // points of the fillpoly, 0 for none
    } kCases[] = {
        {"outline", 0, 360, 50, 20, 0, 1 + 361, 0},
        {"arc", 0, 90, 50, 20, 0, 1 + 91, 0},
        {"filled", 0, 360, 50, 20, 1, 2, 360},
        {"sector", 0, 90, 50, 50, 1, 2, 91},
        {"sector across 0", -45, 45, 50, 50, 1, 2, 91},
        {"filled span over 360 is cut to a full ellipse", 0, 500, 50, 20, 1, 2, 360},
        {"filled 720 is a full ellipse", 10, 730, 50, 20, 1, 2, 360},
        {"filled empty span draws no polygon", 90, 0, 50, 20, 1, 1, 0},
        {"rx 0 draws nothing", 0, 360, 0, 20, 0, 0, 0},
        {"ry -1 draws nothing", 0, 360, 20, -1, 1, 0, 0},
        // Angles are 16-bit like every other argument: wider ones saturate.
        {"angles below 16 bits saturate", INT_MIN, INT_MIN + 10, 50, 20, 0, 1 + 1, 0},
        {"an outline up to INT_MAX stops at 32767", 0, INT_MAX, 50, 20, 0, 1 + 32768, 0},
    };
    for (const Case& c : kCases) {
        Recorder rec;
        QV_Paint p(&rec);
        p.fill = c.fill;
        p.ellipse(100, 100, c.start, c.end, c.rx, c.ry);
        // A wrong count stops the test here, for the lines below index into the calls.
        ASSERT_EQ(rec.calls().size(), c.calls) << c.what;
        if (c.calls == 0) continue;
        EXPECT_EQ(rec.calls()[0].op, Op::moveto) << c.what;
        const RecordedCall& last = rec.calls().back();
        if (c.polygon > 0) {
            EXPECT_EQ(last.op, Op::fillpoly) << c.what;
            EXPECT_EQ(last.n(), c.polygon) << c.what;
        }
    }
}

TEST(QV_Paint, EllipsePoints) {
    Recorder rec;
    QV_Paint p(&rec);
    p.ellipse(100, 100, 0, 360, 50, 20);
    EXPECT_EQ(Recorder::line(rec.calls()[0]), "moveto 150 100");
    EXPECT_EQ(Recorder::line(rec.calls()[1]), "lineto 150 100 colour=0 line=1,0") << "first line goes to the start";
    // Call 0 is the moveto and call 1 the point for 0 degrees, so call 91 is 90 degrees: 100 - 20
    // x 1000 / 1000 is 80.
    EXPECT_EQ(rec.calls()[91].points, pts({100, 80})) << "90 degrees is up on a y-down device";
    EXPECT_EQ(rec.calls().back().points, pts({150, 100}));

    rec.clear();
    p.fill = 1;
    p.ellipse(100, 100, 0, 90, 50, 50);
    const RecordedCall& sector = rec.calls().back();
    EXPECT_EQ(sector.x(0), 150);
    EXPECT_EQ(sector.y(89), 50 + 1) << "89 degrees: 100 - 50 x 999 / 1000, truncated";
    EXPECT_EQ(sector.x(90), 100);
    EXPECT_EQ(sector.y(90), 100) << "a sector ends at the centre";
}

TEST(QV_Paint, Bar3dDrawsFrontLidAndSide) {
    struct Case {
        int left, top, right, bottom, depth, topflag;
        // Each polygon repeats its first point at the end. The back corners lie depth to the right
        // and depth up, so the corner 30,50 becomes 35,45 with a depth of 5.
        std::vector<std::vector<int>> polygons;  // front (filled), lid, side
    } kCases[] = {
        {10,
         50,
         30,
         100,
         5,
         1,
         {{10, 50, 30, 50, 30, 100, 10, 100, 10, 50},
          {30, 50, 35, 45, 15, 45, 10, 50, 30, 50},
          {30, 50, 30, 100, 35, 95, 35, 45, 30, 50}}},
        {10,
         50,
         30,
         100,
         5,
         0,
         {{10, 50, 30, 50, 30, 100, 10, 100, 10, 50}, {30, 50, 30, 100, 35, 95, 35, 45, 30, 50}}},
        // Bottom above top: the lid sits on the bottom edge, the upper one.
        {10,
         100,
         30,
         50,
         5,
         1,
         {{10, 100, 30, 100, 30, 50, 10, 50, 10, 100},
          {30, 50, 35, 45, 15, 45, 10, 50, 30, 50},
          {30, 100, 30, 50, 35, 45, 35, 95, 30, 100}}},
    };
    for (const Case& c : kCases) {
        Recorder rec;
        QV_Paint p(&rec);
        p.bar3d(c.left, c.top, c.right, c.bottom, c.depth, c.topflag);
        ASSERT_EQ(rec.calls().size(), c.polygons.size());
        for (size_t i = 0; i < c.polygons.size(); ++i) {
            // The front is filled although p.fill was not set here; a topflag of 0 leaves out the
            // lid, and the side follows directly.
            EXPECT_EQ(rec.calls()[i].op, i == 0 ? Op::fillpoly : Op::drawpoly) << "polygon " << i;
            EXPECT_EQ(rec.calls()[i].points, c.polygons[i]) << "polygon " << i;
        }
    }
}

TEST(QV_Paint, DrawpolyTransformsInPlaceAndFillDecides) {
    for (int fill : {0, 1}) {
        Recorder rec;
        QV_Paint p(&rec);
        p.zoom = loc(200, 200);
        p.fill = fill;
        // drawpoly writes the transformed points back into the caller's array. Passing the same
        // array again would transform them twice: 1,2 becomes 2,4 and then 4,8.
        int points[] = {1, 2, 3, -4, 5, 6};
        p.drawpoly(3, points);
        EXPECT_EQ(std::vector<int>(points, points + 6), pts({2, 4, 6, -8, 10, 12}));
        ASSERT_EQ(rec.calls().size(), 1u);
        EXPECT_EQ(rec.calls()[0].op, fill ? Op::fillpoly : Op::drawpoly);
        EXPECT_EQ(rec.calls()[0].points, pts({2, 4, 6, -8, 10, 12}));
    }
}

TEST(QV_Paint, FillpolyFillsAndRestoresFill) {
    // The 0 shows that the filling does not depend on the old value, and the 7 that this value is
    // put back as it was, not turned into 1.
    for (int fill : {0, 1, 7}) {
        Recorder rec;
        QV_Paint p(&rec);
        p.fill = fill;
        int points[] = {0, 0, 10, 0, 10, 10};
        p.fillpoly(3, points);
        EXPECT_EQ(p.fill, fill);
        EXPECT_EQ(rec.calls().at(0).op, Op::fillpoly);
    }
}

TEST(QV_Paint, RectangleAndPixelGoThroughTheTransform) {
    Recorder rec;
    QV_Paint p(&rec);
    p.set_scroll(1, 2);
    // The figure is closed by repeating its first corner, which makes five points; with the
    // scroll, 0,0 lands on 1,2 and 10,5 on 11,7.
    p.rectangle(0, 0, 10, 5);
    p.fill = 1;
    p.rectangle(0, 0, 10, 5);
    p.putpixel(3, 3);
    ASSERT_EQ(rec.calls().size(), 3u);
    EXPECT_EQ(Recorder::line(rec.calls()[0]), "drawpoly 5 1,2 11,2 11,7 1,7 1,2 colour=0 line=1,0");
    EXPECT_EQ(Recorder::line(rec.calls()[1]), "fillpoly 5 1,2 11,2 11,7 1,7 1,2 colour=0 line=1,0 fill=1,0");
    EXPECT_EQ(Recorder::line(rec.calls()[2]), "putpixel 4 5 colour=0");
}

TEST(To_Paint, ForwardsToTheDeviceAndClampsColours) {
    // With no device the calls are dropped and the position reads 0, so the object can be used
    // before set_device.
    To_Paint none;
    none.lineto(1, 1);
    none.setcolor(3);
    EXPECT_EQ(none.getx(), 0);
    EXPECT_EQ(none.gety(), 0);

    Recorder rec;
    EXPECT_EQ(rec.pen().colour, 15);
    To_Paint t;
    t.set_device(&rec);
    EXPECT_EQ(t.device(), &rec);
    EXPECT_EQ(rec.pen().colour, 0) << "attaching selects black";
    EXPECT_EQ(rec.pen().fill_style, 1);
    EXPECT_EQ(rec.pen().fill_colour, 0);

    struct Case {
        // Palette indices are held to 0 to 15, for the pen and the fill alike: 99 becomes 15 and
        // -1 becomes 0.
        int index, want;
    } kCases[] = {{12, 12}, {0, 0}, {15, 15}, {16, 15}, {99, 15}, {-1, 0}};
    for (const Case& c : kCases) {
        t.setcolor(c.index);
        EXPECT_EQ(rec.pen().colour, c.want) << c.index;
        t.setfillstyle(4, c.index);
        EXPECT_EQ(rec.pen().fill_colour, c.want) << c.index;
    }
    t.setcolor_RGB(255 + 256, 0, 200);
    EXPECT_TRUE(rec.pen().rgb);
    EXPECT_EQ(rec.pen().r, 255);
    EXPECT_EQ(rec.pen().b, 200);
    t.setlinestyle(3, 1);
    t.moveto(4, 5);
    t.lineto(7, 8);
    EXPECT_EQ(t.getx(), 7);
    EXPECT_EQ(t.gety(), 8);
    EXPECT_EQ(Recorder::line(rec.calls().back()), "lineto 7 8 colour=rgb:255,0,200 line=3,1");
    // RGB parts keep their low 8 bits instead of being clamped: 300 becomes 44 and -1 becomes 255.
    t.setfillstyle_RGB(3, 300, -1, 7);
    const int tri[] = {0, 0, 4, 0, 0, 4};
    t.fillpoly(3, tri);
    EXPECT_EQ(Recorder::line(rec.calls().back()),
              "fillpoly 3 0,0 4,0 0,4 colour=rgb:255,0,200 line=3,1 fill=3,rgb:44,255,7");
    EXPECT_TRUE(t.settings().fill_rgb);

    EXPECT_EQ(t.getcolor(0x123456), 10);
    EXPECT_EQ(t.getcolor(0x000100), 12);
    EXPECT_EQ(t.getcolor(0xFFFFFF), 15);
}
