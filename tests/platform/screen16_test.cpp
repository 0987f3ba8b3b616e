/*
 * Draws small figures on a Screen16 and reads the pixels back, one at a time with getpixel or over
 * the whole buffer with pixels(). The fixture calls initgraph before each of its tests, so those
 * start from a cleared screen with the default pen and fill; the other tests make their own
 * screens, several of them without initgraph. Fills are examined with a line mask of 0, which
 * keeps the outline from hiding which pixels the fill itself took. Later checks in a test often
 * rely on the style or the pixels that earlier steps left behind.
 */
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "quaverna/platform/screen16.h"

using namespace quaverna;

namespace {

const int W = Screen16::kWidth, H = Screen16::kHeight;

struct Screen : ::testing::Test {
    Screen16 s;
    void SetUp() override { s.initgraph(); }
    // Fills without an outline: a user line mask of 0 draws nothing.
    void fill_only(const std::vector<int>& pts, int colour) {
        // The mask stays set after the return, so a later fillpoly in the same test has no outline
        // either. FillPatternsTakeTheBackgroundInTheirClearBits relies on this.
        s.setlinestyle(kUserBitLine, 0u, 1);
        s.setfillstyle(kSolidFill, colour);
        s.fillpoly(int(pts.size() / 2), pts.data());
    }
    int count(int colour) const {
        int n = 0;
        // Scans the whole screen, so a stray pixel far from the figure changes the count too.
        for (int i = 0; i < W * H; ++i) n += s.pixels()[i] == colour;
        return n;
    }
    // '#' where the pixel is set, '.' where it is 0, from (x, y) rightward.
    std::string row(int x, int y, int len) const {
        std::string r;
        // Any colour but 0 gives '#'. Positions off the screen read as 0 and so give '.'.
        for (int i = 0; i < len; ++i) r += s.getpixel(x + i, y) ? '#' : '.';
        return r;
    }
};

TEST(Screen16State, GraphicsModeAndDefaults) {
    Screen16 s;
    EXPECT_EQ(s.getmaxx(), 0);
    EXPECT_EQ(s.getmaxy(), 0);
    // Each setting from here to the fill style differs from its default, so the checks after
    // initgraph show that it was really put back.
    s.setcolor(3);
    s.putpixel(5, 5);
    s.moveto(7, 8);
    s.setlinestyle(kDashedLine, 0u, 3);
    s.setfillstyle(kHatchFill, 4);
    s.initgraph();
    EXPECT_EQ(s.getmaxx(), 639);
    EXPECT_EQ(s.getmaxy(), 479);
    EXPECT_EQ(s.getpixel(5, 5), 0);
    EXPECT_EQ(s.getcolor(), 15);
    EXPECT_EQ(s.getx(), 0);
    EXPECT_EQ(s.gety(), 0);
    EXPECT_EQ(s.line_style(), kSolidLine);
    EXPECT_EQ(s.line_thickness(), 1);
    EXPECT_EQ(s.fill_pattern(), kSolidFill);
    EXPECT_EQ(s.fill_colour(), 15);
    s.closegraph();
    EXPECT_EQ(s.getmaxx(), 0);
    EXPECT_EQ(s.getmaxy(), 0);
}

// An unknown style is refused as a whole: the call with style 5 and width 3 leaves the width at 1
// as well. Colours are clamped instead: 99 and 300 become 15, -4 becomes 0.
TEST_F(Screen, UnknownStylesAndColoursNeverLeaveTheirRange) {
    s.setfillstyle(kHatchFill, 2);
    s.setfillstyle(13, 5);
    s.setfillstyle(-1, 5);
    EXPECT_EQ(s.fill_pattern(), kHatchFill);
    EXPECT_EQ(s.fill_colour(), 2);
    s.setlinestyle(kDottedLine, 0u, 1);
    s.setlinestyle(5, 0u, 3);
    EXPECT_EQ(s.line_style(), kDottedLine);
    EXPECT_EQ(s.line_thickness(), 1);
    s.setcolor(99);
    EXPECT_EQ(s.getcolor(), 15);
    s.setcolor(-4);
    EXPECT_EQ(s.getcolor(), 0);
    s.putpixel(1, 1, 300);
    EXPECT_EQ(s.getpixel(1, 1), 15);
}

TEST_F(Screen, SetcolorRgbTakesTheNearestPaletteIndex) {
    // The indices pin down how nearness is measured, and not all are obvious: (0, 0, 200) gives 7
    // and (0x56, 0x34, 0x12) gives 10.
    struct Case {
        int r, g, b, index;
    } cases[] = {
        {255, 0, 0, 12}, {0, 0, 200, 7}, {255, 255, 255, 15}, {0, 0, 0, 0}, {0, 255, 0, 10}, {0x56, 0x34, 0x12, 10},
    };
    for (const Case& c : cases) {
        s.setcolor_RGB(c.r, c.g, c.b);
        EXPECT_EQ(s.getcolor(), c.index) << c.r << "," << c.g << "," << c.b;
        // Without a colour argument putpixel uses the pen's colour, so this shows that the index
        // reaches the screen.
        s.putpixel(3, 3);
        EXPECT_EQ(s.getpixel(3, 3), c.index);
        s.setfillstyle_RGB(kHatchFill, c.r, c.g, c.b);
        EXPECT_EQ(s.fill_colour(), c.index) << "the fill takes the index the pen takes";
        EXPECT_EQ(s.fill_pattern(), kHatchFill);
    }
}

TEST_F(Screen, FilledRectangleCoversItsPixelsPlusOutline) {
    s.setcolor(4);
    s.setfillstyle(kSolidFill, 2);
    // The first corner is repeated at the end, making five points of four corners.
    const int box[] = {10, 20, 30, 20, 30, 27, 10, 27, 10, 20};
    s.fillpoly(5, box);
    // Looks two pixels beyond the box on every side, to catch an outline or fill that spills over.
    for (int y = 18; y <= 29; ++y)
        for (int x = 8; x <= 32; ++x) {
            const bool border =
                ((x == 10 || x == 30) && y >= 20 && y <= 27) || ((y == 20 || y == 27) && x >= 10 && x <= 30);
            const bool inside = x > 10 && x < 30 && y > 20 && y < 27;
            EXPECT_EQ(s.getpixel(x, y), border ? 4 : inside ? 2 : 0) << x << "," << y;
        }
    // Columns 10 ... 30 are 21 and rows 20 ... 27 are 8. The 168 pixels are 54 of outline and 19 *
    // 6 = 114 of fill, with none elsewhere on the screen.
    EXPECT_EQ(count(2) + count(4), 21 * 8);
}

TEST_F(Screen, FillAloneTakesTheTopLeftPixels) {
    // The corners (10, 20) and (30, 27): rows 20 ... 26, columns 10 ... 29.
    fill_only({10, 20, 30, 20, 30, 27, 10, 27}, 6);
    // The right column 30 and the bottom row 27 are left out, which is what lets neighbouring
    // polygons share an edge without sharing pixels.
    EXPECT_EQ(count(6), 20 * 7);
    EXPECT_EQ(s.getpixel(10, 20), 6);
    EXPECT_EQ(s.getpixel(29, 26), 6);
    EXPECT_EQ(s.getpixel(30, 26), 0);
    EXPECT_EQ(s.getpixel(29, 27), 0);
}

// Pieces of a polygon, each filled on its own, must add up to the whole:
// no pixel in two pieces, none in the whole that no piece has.
TEST(Screen16Fill, PolygonsSharingEdgesNeitherOverlapNorLeaveGaps) {
    struct Case {
        const char* name;
        std::vector<int> whole;
        std::vector<std::vector<int>> pieces;
    };
    const int cx = 301, cy = 207;
    const std::vector<int> ring = {cx + 150, cy + 3,  cx + 71, cy + 130, cx - 87, cy + 111,
                                   cx - 149, cy - 20, cx - 60, cy - 137, cx + 97, cy - 113};
    Case fan{"fan", ring, {}};
    for (size_t i = 0; i < ring.size(); i += 2) {
        // Wraps round to close the ring: it has 12 numbers, so for i = 10 the next corner is at
        // (10 + 2) % 12 = 0.
        const size_t j = (i + 2) % ring.size();
        fan.pieces.push_back({cx, cy, ring[i], ring[i + 1], ring[j], ring[j + 1]});
    }
    const Case cases[] = {
        {"square by its diagonal",
         {10, 10, 90, 10, 90, 70, 10, 70},
         {{10, 10, 90, 10, 90, 70}, {10, 10, 90, 70, 10, 70}}},
        {"slanted strips",
         {5, 5, 200, 40, 180, 300, 20, 260},
         {{5, 5, 200, 40, 103, 123}, {5, 5, 103, 123, 20, 260}, {103, 123, 200, 40, 180, 300, 20, 260}}},
        fan,
        {"across the screen edge",
         {-50, -30, 700, 100, 300, 520},
         {{-50, -30, 700, 100, 333, 111}, {700, 100, 300, 520, 333, 111}, {300, 520, -50, -30, 333, 111}}},
    };
    for (const Case& c : cases) {
        // How many pieces set each pixel: 2 means an overlap, 0 inside the whole means a gap.
        std::vector<int> seen(size_t(W) * H, 0);
        for (const auto& piece : c.pieces) {
            // A new screen for each piece; on a shared one a pixel taken twice would look the same
            // as a pixel taken once.
            Screen16 s;
            s.setlinestyle(kUserBitLine, 0u, 1);
            s.fillpoly(int(piece.size() / 2), piece.data());
            for (int i = 0; i < W * H; ++i) seen[size_t(i)] += s.pixels()[i] != 0;
        }
        Screen16 whole;
        whole.setlinestyle(kUserBitLine, 0u, 1);
        whole.fillpoly(int(c.whole.size() / 2), c.whole.data());
        int wrong = 0;
        // The whole gives 0 or 1 a pixel, so an overlap (2 against 1), a gap (0 against 1) and a
        // spill (1 against 0) all count as wrong.
        for (int i = 0; i < W * H; ++i) wrong += seen[size_t(i)] != (whole.pixels()[i] != 0);
        EXPECT_EQ(wrong, 0) << c.name;
    }
}

TEST_F(Screen, EvenOddRuleLeavesTheCentreOfAStarEmpty) {
    // A pentagram drawn in one stroke: its inner pentagon is crossed twice.
    fill_only({320, 100, 400, 340, 190, 190, 450, 190, 240, 340}, 9);
    // Row 240 crosses the edges at about x = 260, 273, 367 and 380. Two crossings lie left of 320,
    // an even number, so it is outside. Row 130 has one crossing left of 320, at 310, so that
    // point is filled.
    EXPECT_EQ(s.getpixel(320, 240), 0);
    EXPECT_EQ(s.getpixel(320, 130), 9);
    EXPECT_EQ(s.getpixel(240, 200), 9);
}

TEST_F(Screen, LineStylesRepeatTheirMaskFromTheFirstPixel) {
    struct Case {
        int style;
        unsigned user;
        const char* pixels;
    } cases[] = {
        {kSolidLine, 0, "################################"},
        {kDottedLine, 0, "##..##..##..##..##..##..##..##.."},
        {kCenterLine, 0, "######...####...######...####..."},
        {kDashedLine, 0, "#####...#####...#####...#####..."},
        {kUserBitLine, 0x8421, "#....#....#....##....#....#....#"},
    };
    // The mask's highest bit comes first: 0xCCCC, the dotted mask, is 1100 repeated and gives
    // "##..". The 32 pixels are two rounds of the 16 bits, so the repeat is covered as well.
    for (const Case& c : cases) {
        s.cleardevice();
        s.setlinestyle(c.style, c.user, 1);
        s.moveto(100, 50);
        s.lineto(131, 50);
        EXPECT_EQ(row(100, 50, 32), c.pixels) << c.style;
        EXPECT_EQ(row(100, 49, 32), std::string(32, '.'));
        // Drawn the other way the mask starts at the other end.
        s.cleardevice();
        // The line style is not set again, so it has to survive cleardevice.
        s.moveto(131, 50);
        s.lineto(100, 50);
        const std::string p = c.pixels;
        EXPECT_EQ(row(100, 50, 32), std::string(p.rbegin(), p.rend())) << c.style;
    }
}

TEST_F(Screen, PainterLineStyleIsWidthThenStyleWithUserMaskOne) {
    // With two arguments the width comes first and then the style; with three it is style, mask,
    // width. Swapping them still compiles.
    s.setlinestyle(3, kUserBitLine);
    EXPECT_EQ(s.line_thickness(), 3);
    EXPECT_EQ(s.line_style(), kUserBitLine);
    EXPECT_EQ(s.line_mask(), 1);
    s.setlinestyle(1, kDottedLine);
    EXPECT_EQ(s.line_mask(), 0xCCCC);
}

TEST_F(Screen, ThickLinesWidenAcrossTheirMajorDirection) {
    s.setlinestyle(kSolidLine, 0u, 3);
    s.moveto(10, 10);
    s.lineto(40, 14);  // mostly horizontal: rows 9 ... 11 at x = 10
    s.moveto(100, 10);
    s.lineto(104, 60);  // mostly vertical: columns 99 ... 101 at y = 10
    // Column 9 lies just before the start: the width is added across the line and does not
    // lengthen it.
    EXPECT_EQ(row(9, 9, 1) + row(9, 10, 1), "..");
    for (int y : {9, 10, 11}) EXPECT_EQ(s.getpixel(10, y), 15) << y;
    EXPECT_EQ(s.getpixel(10, 8), 0);
    EXPECT_EQ(s.getpixel(10, 12), 0);
    EXPECT_EQ(row(98, 10, 5), ".###.");
    s.cleardevice();
    s.setlinestyle(kSolidLine, 0u, 5);
    s.moveto(200, 100);
    s.lineto(300, 100);
    for (int y = 96; y <= 104; ++y) EXPECT_EQ(s.getpixel(250, y) != 0, y >= 98 && y <= 102) << y;
}

TEST_F(Screen, DrawpolyIsOpenAndMovesNothing) {
    s.moveto(3, 4);
    const int tri[] = {50, 50, 150, 50, 150, 120};
    s.drawpoly(3, tri);
    EXPECT_EQ(s.getx(), 3);
    EXPECT_EQ(s.gety(), 4);
    EXPECT_EQ(s.getpixel(100, 50), 15);
    EXPECT_EQ(s.getpixel(150, 90), 15);
    // (100, 85) is the midpoint of the side from (150, 120) back to (50, 50), which drawpoly
    // leaves undrawn.
    EXPECT_EQ(s.getpixel(100, 85), 0);  // on the closing side
    s.setlinestyle(kSolidLine, 0u, 1);
    // An empty fill in colour 0 paints only background, so a set pixel at (100, 85) can come only
    // from the outline that fillpoly closes.
    s.setfillstyle(kEmptyFill, 0);
    s.fillpoly(3, tri);
    EXPECT_NE(s.getpixel(100, 85), 0);
    s.lineto(9, 9);
    EXPECT_EQ(s.getx(), 9);
}

TEST_F(Screen, FillPatternsTakeTheBackgroundInTheirClearBits) {
    // The highest bit is the leftmost pixel: 0x7C is 01111100, shown as ".#####..".
    const uint8_t kF[8] = {0x7C, 0x40, 0x40, 0x78, 0x40, 0x40, 0x40, 0x00};  // an 'F'
    struct Case {
        int pattern;
        const char* rows[8];
    } cases[] = {
        {kLineFill, {"########", "########", "........", "........", "########", "########", "........", "........"}},
        {kLtSlashFill,
         {".......#", "......#.", ".....#..", "....#...", "...#....", "..#.....", ".#......", "#......."}},
        {kUserFill, {".#####..", ".#......", ".#......", ".####...", ".#......", ".#......", ".#......", "........"}},
        {kEmptyFill, {"........", "........", "........", "........", "........", "........", "........", "........"}},
    };
    for (const Case& c : cases) {
        s.cleardevice();
        fill_only({0, 0, 64, 0, 64, 64, 0, 64}, 13);  // the old colour must go
        s.setfillstyle(c.pattern, 13);
        if (c.pattern == kUserFill) s.setfillpattern(kF, 13);
        s.fillpoly(4, std::vector<int>{0, 0, 64, 0, 64, 64, 0, 64}.data());
        // Column 8 begins the second tile across, and 16 rows go through the pattern twice.
        for (int y = 0; y < 16; ++y) EXPECT_EQ(row(8, y, 8), c.rows[y % 8]) << "pattern " << c.pattern << " row " << y;
        EXPECT_EQ(count(13) + count(0), W * H);
    }
}

TEST(Screen16Clip, FarLinesDrawTheSamePixelsAsTheirVisiblePart) {
    // Each far line runs through the same on-screen point with the same
    // slope as its near twin, so the rounding puts the same pixels down.
    struct Case {
        int x0, y0, x1, y1;
        int nx0, ny0, nx1, ny1;
    } cases[] = {
        {-32000, -24000, 32000, 24000, 0, 0, 640, 480},      {-32768, 5, 32767, 5, -1, 5, 640, 5},
        {320, -32768, 320, 32767, 320, -1, 320, 480},        {32700, -32000, -32000, 32700, 701, -1, 220, 480},
        {-31680, 13040, 32320, -12560, -320, 496, 960, -16},
    };
    for (const Case& c : cases) {
        // Both screens keep the defaults they are made with, so only the coordinates differ.
        Screen16 far, near;
        far.moveto(c.x0, c.y0);
        far.lineto(c.x1, c.y1);
        near.moveto(c.nx0, c.ny0);
        near.lineto(c.nx1, c.ny1);
        int differ = 0, set = 0;
        for (int i = 0; i < W * H; ++i) {
            differ += far.pixels()[i] != near.pixels()[i];
            set += near.pixels()[i] != 0;
        }
        EXPECT_EQ(differ, 0) << c.x0 << "," << c.y0;
        // Two blank screens would also agree, so the near line must have drawn something.
        EXPECT_GT(set, 0);
    }
}

TEST_F(Screen, ExtremeCoordinatesStayInsideTheBuffer) {
    const int big = 32767, neg = -32768;
    s.setlinestyle(kSolidLine, 0u, 3);
    // The last line spans 4000000000 in x, more than a 32-bit int holds, so its length needs wider
    // arithmetic. The one before runs down the last column 3 wide, where its right side falls off
    // the screen.
    const int lines[][4] = {{neg, neg, big, big},           {big, neg, neg, big}, {neg, 0, neg, 479},
                            {big, big, big, big},           {-1, -1, 640, 480},   {639, -5, 639, 500},
                            {2000000000, 1, -2000000000, 2}};
    for (const auto& l : lines) {
        s.moveto(l[0], l[1]);
        s.lineto(l[2], l[3]);
    }
    EXPECT_EQ(s.getpixel(639, 240), 15);
    const int huge_square[] = {neg, neg, big, neg, big, big, neg, big};
    s.setfillstyle(kSolidFill, 5);
    s.fillpoly(4, huge_square);
    EXPECT_EQ(count(5), W * H);
    const int spikes[] = {neg, 240, 320, 239, big, 240, 320, 241, 320, big, 319, 240, 320, neg, 321, 240};
    // The spikes have no pixel check of their own; the point is that filling them finishes within
    // the buffer.
    s.fillpoly(8, spikes);
    s.setlinestyle(kSolidLine, 0u, 100000);
    s.moveto(neg, neg);
    s.lineto(big, neg);
    EXPECT_EQ(s.line_thickness(), Screen16::kMaxThickness);
    s.putpixel(neg, big);
    s.putpixel(640, 0);
    EXPECT_EQ(s.getpixel(-1, 0), 0);
    EXPECT_EQ(s.getpixel(0, 480), 0);
    // The current position keeps the end as given, not the point where the line was clipped.
    EXPECT_EQ(s.getx(), big);
}

}  // namespace
