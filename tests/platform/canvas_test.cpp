/*
 * Draws on a Canvas and reads the pixels back to fix which ones lines, outlines, fills and hatches
 * touch. Each test starts with a fresh canvas of 200 x 120 from the fixture, whose row and column
 * helpers turn a strip of pixels into a string that can be compared at a glance. Pen, brush and
 * position stay set from call to call, so the order of the setting calls before a drawing call
 * matters.
 */
#include <gtest/gtest.h>

#include <string>

#include "quaverna/platform/canvas.h"
#include "quaverna/platform/palette.h"

using namespace quaverna;

namespace {

// Colours are 0x00BBGGRR, so 0x0000FF in these tests is red.
constexpr uint32_t kWhite = 0xFFFFFF, kBlack = 0;

struct CanvasTest : ::testing::Test {
    Canvas c{200, 120};
    // '#' where the pixel has the colour, '.' where it is white, '?' else.
    std::string row(int x, int y, int len, uint32_t colour) {
        std::string r;
        for (int i = 0; i < len; ++i) {
            const uint32_t p = c.pixel(x + i, y);
            r += p == colour ? '#' : p == kWhite ? '.' : '?';
        }
        return r;
    }
    // The same signs as row, read downwards from (x, y).
    std::string column(int x, int y, int len, uint32_t colour) {
        std::string r;
        for (int i = 0; i < len; ++i) {
            const uint32_t p = c.pixel(x, y + i);
            r += p == colour ? '#' : p == kWhite ? '.' : '?';
        }
        return r;
    }
};

TEST_F(CanvasTest, FreshCanvasIsWhiteWithABlackOnePixelSolidPen) {
    ASSERT_TRUE(c.ok());
    EXPECT_EQ(c.pixel(0, 0), kWhite);
    EXPECT_EQ(c.pixel(199, 119), kWhite);
    EXPECT_EQ(c.pen_width(), 1);
    EXPECT_EQ(c.pen_style(), 0);
    EXPECT_EQ(c.pen_colour(), kBlack);
    EXPECT_EQ(c.brush_style(), 1);
    EXPECT_EQ(c.brush_colour(), kBlack);
    c.moveto(10, 20);
    c.lineto(30, 20);
    // The end point is not painted: from 10 to 30 gives the 20 pixels 10 to 29, while the position
    // still moves to 30.
    EXPECT_EQ(row(9, 20, 22, kBlack), ".####################.");
    EXPECT_EQ(row(9, 19, 22, kBlack), std::string(22, '.'));
    EXPECT_EQ(c.getx(), 30);
    EXPECT_EQ(c.gety(), 20);
}

TEST_F(CanvasTest, ColoursIndexedAndExact) {
    c.setcolor(12);
    EXPECT_EQ(c.pen_colour(), 0x0000FFu);
    // An index past the table is clamped to 15.
    c.setcolor(40);
    EXPECT_EQ(c.pen_colour(), palette_rgb(15));
    c.setcolor_RGB(255, 0, 0);
    EXPECT_EQ(c.pen_colour(), 0x0000FFu);
    c.setcolor_RGB(1, 2, 3);
    EXPECT_EQ(c.pen_colour(), 0x030201u);
    c.putpixel(50, 60);
    EXPECT_EQ(c.pixel(50, 60), 0x030201u);
    EXPECT_EQ(c.pixel(51, 60), kWhite);
    EXPECT_EQ(c.pixel(50, 61), kWhite);
    c.setfillstyle(4, 12);
    EXPECT_EQ(c.brush_style(), 4);
    EXPECT_EQ(c.brush_colour(), 0x0000FFu);
    // Blue keeps its low eight bits, 286 - 256 = 30 = 0x1E, and lands in the highest colour byte.
    c.setfillstyle_RGB(1, 10, 20, 30 + 256);
    EXPECT_EQ(c.brush_style(), 1);
    EXPECT_EQ(c.brush_colour(), 0x1E140Au);
    c.setcolor_RGB(10, 20, 30);
    const int box[] = {100, 100, 120, 100, 120, 120, 100, 120};
    c.fillpoly(4, box);
    EXPECT_EQ(c.pixel(110, 110), 0x1E140Au) << "the fill is drawn in exactly its colour";
}

TEST_F(CanvasTest, FilledPolygonIsOutlinedWithThePen) {
    c.setcolor(12);
    c.setfillstyle(1, 10);
    const int box[] = {10, 10, 50, 10, 50, 30, 10, 30};
    c.fillpoly(4, box);
    const uint32_t red = 0x0000FF, green = 0x00FF00;
    EXPECT_EQ(c.pixel(30, 20), green);
    EXPECT_EQ(c.pixel(11, 11), green);
    EXPECT_EQ(c.pixel(10, 20), red);
    // Unlike the end of a single line, the far sides of the outline are painted, at x = 50 and y =
    // 30, and nothing beyond them.
    EXPECT_EQ(c.pixel(50, 20), red);
    EXPECT_EQ(c.pixel(30, 10), red);
    EXPECT_EQ(c.pixel(30, 30), red);
    EXPECT_EQ(c.pixel(30, 31), kWhite);
    EXPECT_EQ(c.pixel(51, 20), kWhite);
    EXPECT_EQ(c.pixel(9, 20), kWhite);
}

TEST_F(CanvasTest, HatchBrushesDrawTheirLinesOverWhite) {
    // Hatch lines lie on rows y % 8 == 0, columns x % 8 == 0 and the
    // diagonals through (0, 0); the gaps are white, even over old paint.
    struct Case {
        int style;
        // The strips start at 17, one past a multiple of 8. Upright lines at x = 24 and 32 thus
        // show at positions 7 and 15, and style 3, where x + y is a multiple of 8, shows at x = 23
        // and 31, positions 6 and 14.
        const char* row_at_17;
        const char* column_at_17;
    } cases[] = {
        {0, "................", ".......#.......#"}, {4, ".......#.......#", ".......#.......#"},
        {2, "#.......#.......", "#.......#......."}, {3, "......#.......#.", "......#.......#."},
        {5, "#.....#.#.....#.", "#.....#.#.....#."},
    };
    for (const Case& k : cases) {
        c.clear();
        c.setlinestyle(1, 5);  // no outline, so the fill shows alone
        // A solid coat goes down first. If the hatch left its gaps unpainted, this colour would
        // show there as '?' in place of '.'.
        c.setfillstyle(1, 2);
        const int box[] = {0, 0, 120, 0, 120, 80, 0, 80};
        c.fillpoly(4, box);
        c.setfillstyle(k.style, 12);
        c.fillpoly(4, box);
        EXPECT_EQ(row(17, 17, 16, 0x0000FF), k.row_at_17) << "style " << k.style;
        EXPECT_EQ(column(17, 17, 16, 0x0000FF), k.column_at_17) << "style " << k.style;
        EXPECT_EQ(c.pixel(150, 50), kWhite);
    }
    EXPECT_EQ(c.unknown_fill_styles(), 0);
}

TEST_F(CanvasTest, UnknownFillStyleFillsSolidAndIsCounted) {
    c.setfillstyle(7, 9);
    const int tri[] = {20, 20, 100, 20, 60, 80};
    c.fillpoly(3, tri);
    EXPECT_EQ(c.pixel(60, 40), palette_rgb(9));
    // This point lies off the rows, columns and diagonals of every hatch, so paint here means a
    // solid fill.
    EXPECT_EQ(c.pixel(58, 41), palette_rgb(9));
    EXPECT_EQ(c.unknown_fill_styles(), 1);
}

TEST_F(CanvasTest, PenStyles) {
    struct Case {
        int style;
        // Dashes start with the line at x = 10. Style 1 is 18 on and 6 off, style 2 is 3 and 3,
        // style 3 is 9, 6, 3, 6, and style 4 is 9, 3, 3, 3, 3, 3; style 5 draws nothing.
        const char* pixels;
    } cases[] = {
        {0, "########################################"}, {1, "##################......################"},
        {2, "###...###...###...###...###...###...###."}, {3, "#########......###......#########......#"},
        {4, "#########...###...###...#########...###."}, {5, "........................................"},
    };
    for (const Case& k : cases) {
        c.clear();
        c.setlinestyle(1, k.style);
        c.moveto(10, 50);
        c.lineto(50, 50);
        EXPECT_EQ(row(10, 50, 40, kBlack), k.pixels) << "style " << k.style;
    }
    // Wider pens draw solid whatever their style.
    c.clear();
    c.setlinestyle(3, 2);
    c.moveto(10, 50);
    c.lineto(50, 50);
    // The strip runs from 12 to 41, clear of both ends, so the shape of the line's ends plays no
    // part.
    EXPECT_EQ(row(12, 50, 30, kBlack), std::string(30, '#'));
    // A pen of width 3 lies centred on its line: rows 49 to 51 for y = 50.
    EXPECT_EQ(column(30, 48, 5, kBlack), ".###.");
}

TEST_F(CanvasTest, NoStateLeaksFromOneCallToTheNext) {
    // A hatch fill clips to its polygon and a dashed pen sets a dash; if
    // either lived on, the solid shapes after them would show holes.
    c.setfillstyle(5, 1);
    const int small[] = {5, 5, 25, 5, 25, 25, 5, 25};
    c.fillpoly(4, small);
    c.setlinestyle(1, 1);
    c.moveto(0, 100);
    c.lineto(199, 100);
    c.setlinestyle(1, 0);
    c.setfillstyle(1, 10);
    const int big[] = {40, 40, 180, 40, 180, 90, 40, 90};
    c.fillpoly(4, big);
    // The inside of the box is x = 41 to 179, 139 pixels; the outline below adds both corners and
    // makes 141.
    EXPECT_EQ(row(41, 60, 139, 0x00FF00), std::string(139, '#'));
    EXPECT_EQ(row(40, 40, 141, kBlack), std::string(141, '#'));
}

TEST_F(CanvasTest, PolylineIsOpenAndKeepsThePosition) {
    c.moveto(3, 4);
    const int tri[] = {20, 20, 120, 20, 120, 90};
    c.drawpoly(3, tri);
    EXPECT_EQ(c.getx(), 3);
    EXPECT_EQ(c.gety(), 4);
    EXPECT_EQ(c.pixel(70, 20), kBlack);
    EXPECT_EQ(c.pixel(120, 50), kBlack);
    // (70, 55) is the middle of the side from (120, 90) back to (20, 20). fillpoly closes the
    // figure, so the same point turns black further down.
    EXPECT_EQ(c.pixel(70, 55), kWhite);  // the closing side is not drawn
    c.setlinestyle(1, 0);
    c.setfillstyle(1, 15);
    c.fillpoly(3, tri);
    EXPECT_EQ(c.pixel(70, 55), kBlack);
}

TEST_F(CanvasTest, FarCoordinatesAreClipped) {
    c.setlinestyle(1, 0);
    c.moveto(-32768, 60);
    c.lineto(32767, 60);
    EXPECT_EQ(row(0, 60, 200, kBlack), std::string(200, '#'));
    // The ends are 4000000000 apart on each axis, more than a signed 32-bit difference can hold.
    c.moveto(2000000000, -2000000000);
    c.lineto(-2000000000, 2000000000);
    c.setfillstyle(3, 4);
    const int huge[] = {-32768, -32768, 32767, -32768, 32767, 32767, -32768, 32767};
    c.fillpoly(4, huge);
    // Style 3 paints where x + y is a multiple of 8: 8 + 0 and 7 + 1 are on a line, 9 + 0 is not.
    EXPECT_EQ(c.pixel(8, 0), palette_rgb(4));
    EXPECT_EQ(c.pixel(9, 0), kWhite);
    EXPECT_EQ(c.pixel(7, 1), palette_rgb(4));
}

}  // namespace
