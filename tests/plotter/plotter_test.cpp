// The pen plotter device, its orders and its files, call by call.
#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <random>
#include <string>
#include <vector>

#include "quaverna/platform/plotfile.h"
#include "quaverna/platform/plotorder.h"
#include "quaverna/platform/plotter.h"
#include "quaverna/platform/screen16.h"

#include "../support/files.h"

using namespace quaverna;

namespace {

// Device coordinates of a plot's point.
PlotXY device(const Plot& p, PlotXY mm) { return {(mm.x - p.offset_x) / p.scale, (mm.y - p.offset_y) / p.scale}; }

// The result points into the plot's own pen list, so the plot must outlive it. A name with no pen
// gives null, and the callers assert on that before they read strokes.
const PlotPen* pen_named(const Plot& p, const std::string& name) {
    for (const PlotPen& pen : p.pens)
        if (pen.name == name) return &pen;
    return nullptr;
}

double length(const std::vector<PlotLine>& strokes) { return pen_down_length(strokes); }

size_t count(const std::string& text, const std::string& what) {
    size_t n = 0;
    // The search resumes one character after a match, not past its end, so overlapping matches
    // count too: "aa" occurs twice in "aaa".
    for (size_t at = text.find(what); at != std::string::npos; at = text.find(what, at + 1)) ++n;
    return n;
}

// The directions of a pen's segments, in degrees 0 ... 180 (y down).
std::vector<int> directions(const PlotPen& pen) {
    std::vector<int> d;
    for (const PlotLine& s : pen.strokes)
        for (size_t i = 1; i < s.size(); ++i) {
            const double a = std::atan2(s[i].y - s[i - 1].y, s[i].x - s[i - 1].x) * 180 / M_PI;
            // A segment drawn either way must give the same direction. The remainder of the
            // rounded angle lies in -179 ... 179, and adding 180 before the second remainder folds
            // it into 0 ... 179: -45 becomes 135, and 180 and -180 both become 0.
            d.push_back((int(std::lround(a)) % 180 + 180) % 180);
        }
    return d;
}

bool has_direction(const PlotPen& pen, int degrees, double share) {
    const std::vector<int> d = directions(pen);
    // The share is counted in segments, not in length, so a short link weighs as much as a long
    // hatch line. The tolerance of one degree does not wrap round: 179 is not taken as near 0.
    const size_t n = size_t(std::count_if(d.begin(), d.end(), [&](int a) { return std::abs(a - degrees) <= 1; }));
    // Without the test for empty, a pen that has only dots would pass with a share of zero.
    return !d.empty() && double(n) >= share * double(d.size());
}

// Four corners as x, y pairs, the first not repeated at the end. In device units the square spans
// 200 ... 400 by 150 ... 350, so its side is 200 and its outline 800, figures that the tests below
// rely on.
const int kSquare[] = {200, 150, 400, 150, 400, 350, 200, 350};

}  // namespace

// ------------------------------------------------------------------ strokes

TEST(Plotter, ALineOfLinetosIsOneStroke) {
    Plotter p(640, 480);
    p.setcolor(12);
    p.moveto(100, 100);
    p.lineto(300, 100);
    p.lineto(300, 200);
    const Plot plot = p.plot();
    ASSERT_EQ(plot.pens.size(), 1u);
    EXPECT_EQ(plot.pens[0].name, "light red");
    EXPECT_EQ(plot.pens[0].number, 1);
    EXPECT_EQ(plot.pens[0].palette_index, 12);
    EXPECT_EQ(plot.pens[0].rgb, kEgaColours[12]);
    ASSERT_EQ(plot.pens[0].strokes.size(), 1u);
    ASSERT_EQ(plot.pens[0].strokes[0].size(), 3u);
    // The drawing fills the page less its margins, centred.
    const PlotLine& s = plot.pens[0].strokes[0];
    // The limits start far outside any page, so the first point replaces all four.
    double x0 = 1e9, x1 = -1e9, y0 = 1e9, y1 = -1e9;
    for (PlotXY q : s) {
        x0 = std::min(x0, q.x);
        x1 = std::max(x1, q.x);
        y0 = std::min(y0, q.y);
        y1 = std::max(y1, q.y);
    }
    EXPECT_NEAR(x0, 10, 1e-6);  // 200 x 100 units: as wide as the page allows
    EXPECT_NEAR(x1, 287, 1e-6);
    EXPECT_NEAR((y0 + y1) / 2, 105, 1e-6);
    // The page is 297 mm wide with 10 mm margins, which leaves 277 mm for 200 units, or 1.385 mm a
    // unit. At that scale the height takes 138.5 of the 190 mm free, so the width decides.
    EXPECT_NEAR(plot.scale, 277.0 / 200, 1e-9);
}

TEST(Plotter, PensComeInPaletteOrderAndRgbColoursAfter) {
    Plotter p(640, 480);
    // The same line is drawn in four colours, in an order that is neither the palette's nor the
    // expected one, so the pens must have been sorted. Strokes in one pen do not remove equal ones
    // in another.
    const int line[] = {10, 10, 600, 400};
    p.setcolor_RGB(1, 2, 3);
    p.drawpoly(2, line);
    p.setcolor(9);
    p.drawpoly(2, line);
    p.setcolor(2);
    p.drawpoly(2, line);
    p.setcolor_RGB(255, 255, 85);  // the screen's yellow: the yellow pen
    p.drawpoly(2, line);
    const Plot plot = p.plot();
    ASSERT_EQ(plot.pens.size(), 4u);
    EXPECT_EQ(plot.pens[0].name, "green");
    EXPECT_EQ(plot.pens[1].name, "light blue");
    EXPECT_EQ(plot.pens[2].name, "yellow");
    EXPECT_EQ(plot.pens[3].name, "#010203");
    // An index of -1 marks a pen whose colour is not in the palette; such a pen is named by its
    // hex digits instead.
    EXPECT_EQ(plot.pens[3].palette_index, -1);
    for (size_t i = 0; i < plot.pens.size(); ++i) EXPECT_EQ(plot.pens[i].number, int(i) + 1);
}

TEST(Plotter, ConnectedSegmentsJoinAndRepeatedOnesAreDrawnOnce) {
    Plotter p(640, 480);
    p.setcolor(14);
    // The second line starts where the first ends, and the third is the second run backwards.
    // Drawn once, they make a path of 100 + 200 = 300 units; with the repeat it would be 500.
    const int a[] = {100, 100, 200, 100}, b[] = {200, 100, 200, 300}, again[] = {200, 300, 200, 100};
    p.drawpoly(2, a);
    p.drawpoly(2, b);
    p.drawpoly(2, again);
    const Plot plot = p.plot();
    ASSERT_EQ(plot.pens.size(), 1u);
    ASSERT_EQ(plot.pens[0].strokes.size(), 1u);
    EXPECT_NEAR(length(plot.pens[0].strokes), 300 * plot.scale, 1e-6);
}

TEST(Plotter, PixelsAreDotsAndWhatLiesOffTheDeviceIsCut) {
    Plotter p(640, 480);
    p.setcolor(10);
    p.putpixel(320, 240);
    p.putpixel(700, 240);  // off the device
    p.moveto(-1000, 100);
    p.lineto(1000, 100);
    const Plot plot = p.plot();
    ASSERT_EQ(plot.pens.size(), 1u);
    size_t dots = 0;
    for (const PlotLine& s : plot.pens[0].strokes) {
        // A dot is a stroke of a single point, which is how it is told from a line here.
        dots += s.size() == 1;
        for (PlotXY q : s) {
            const PlotXY d = device(plot, q);
            // Pixel centres lie on whole numbers, so the device's edges are half a unit outside
            // the first and last column: -0.5 and 639.5. The small slack covers rounding on the
            // way to millimetres and back.
            EXPECT_GE(d.x, -0.5 - 1e-6);
            EXPECT_LE(d.x, 639.5 + 1e-6);
        }
    }
    EXPECT_EQ(dots, 1u);
}

TEST(Plotter, DashedLinesAreDashesAndWideLinesSeveralStrokes) {
    Plotter dotted(640, 480);
    dotted.setcolor(15);
    dotted.setlinestyle(1, kDottedLine);
    dotted.moveto(0, 10);
    dotted.lineto(639, 10);
    dotted.moveto(0, 470);  // a second line, for the fit
    dotted.setlinestyle(1, kSolidLine);
    dotted.lineto(639, 470);
    const Plot d = dotted.plot();
    ASSERT_EQ(d.pens.size(), 1u);
    EXPECT_GT(d.pens[0].strokes.size(), 100u);  // 2 on, 2 off: 160 dashes

    Plotter wide(640, 480);
    wide.setcolor(15);
    wide.setlinestyle(3, kSolidLine);
    wide.moveto(10, 10);
    wide.lineto(600, 400);
    PlotSetup fine;
    // The drawing is 590 units wide, so a unit is about 0.47 mm and a line three units wide is
    // about 1.4 mm. A 0.1 mm pen cannot cover that in one pass.
    fine.pen_width_mm = 0.1;
    const Plot w = wide.plot(fine);
    ASSERT_EQ(w.pens.size(), 1u);
    EXPECT_GE(w.pens[0].strokes.size(), 3u);
}

// ------------------------------------------------------------------ fills

TEST(Plotter, ASolidFillIsItsOutlineAndDenseHatchingInside) {
    Plotter p(640, 480);
    p.setcolor(1);
    p.setfillstyle(kSolidFill, 14);
    p.fillpoly(4, kSquare);
    PlotSetup setup;
    setup.pen_width_mm = 0.5;
    const Plot plot = p.plot(setup);
    const PlotPen* outline = pen_named(plot, "blue");
    const PlotPen* hatch = pen_named(plot, "yellow");
    ASSERT_TRUE(outline && hatch);
    // The outline and the hatch have different colours and so different pens, which lets each
    // length be measured alone. The outline is four sides of 200 units.
    EXPECT_NEAR(length(outline->strokes), 800 * plot.scale, 1e-6);
    // Lines one pen width apart over the square: its area over the width.
    const double side = 200 * plot.scale;
    // Here the height decides the scale, 190 / 200 = 0.95, so the side is 190 mm and the expected
    // length 190 * 190 / 0.5 = 72200 mm. The tenth allowed either way leaves room for the inset at
    // the edges and the links between lines.
    EXPECT_NEAR(length(hatch->strokes), side * side / 0.5, 0.1 * side * side / 0.5);
    // Inside the outline, half a pen's width in, and joined back and forth.
    for (const PlotLine& s : hatch->strokes)
        for (PlotXY q : s) {
            const PlotXY d = device(plot, q);
            EXPECT_GE(d.x, 200);
            EXPECT_LE(d.x, 400);
            EXPECT_GE(d.y, 150);
            EXPECT_LE(d.y, 350);
        }
    // At 0.5 mm apart the square holds some 380 lines. So few strokes are possible only if the pen
    // stays down from one line to the next.
    EXPECT_LE(hatch->strokes.size(), 2u);
}

TEST(Plotter, HatchStylesDrawAtTheirAngles) {
    struct Case {
        int style;
        std::vector<int> angles;  // y grows downward: 135 is "/"
    };
    const Case cases[] = {
        {kLineFill, {0}},       {kLtSlashFill, {135}}, {kSlashFill, {135}},      {kBkSlashFill, {45}},
        {kLtBkSlashFill, {45}}, {kHatchFill, {0, 90}}, {kXHatchFill, {45, 135}},
    };
    for (const Case& c : cases) {
        Plotter p(640, 480);
        p.setcolor(15);
        // The hatch colour differs from the outline's, so the sides of the square do not count
        // among the hatch's directions.
        p.setfillstyle(c.style, 12);
        p.fillpoly(4, kSquare);
        const Plot plot = p.plot();
        const PlotPen* hatch = pen_named(plot, "light red");
        ASSERT_TRUE(hatch) << c.style;
        // The wanted share is split among the angles: 0.3 for a single one, 0.15 each for a
        // crossed pair. It is kept low because links between hatch lines are segments as well.
        for (int a : c.angles) EXPECT_TRUE(has_direction(*hatch, a, 0.3 / c.angles.size())) << c.style << " " << a;
    }
}

TEST(Plotter, DotStylesAreDotsAndTheEmptyStyleOnlyAnOutline) {
    for (int style : {kWideDotFill, kCloseDotFill}) {
        Plotter p(640, 480);
        p.setcolor(15);
        p.setfillstyle(style, 12);
        p.fillpoly(4, kSquare);
        const Plot plot = p.plot();
        const PlotPen* dots = pen_named(plot, "light red");
        ASSERT_TRUE(dots);
        EXPECT_GT(dots->strokes.size(), 500u);
        for (const PlotLine& s : dots->strokes) EXPECT_EQ(s.size(), 1u);
    }
    Plotter p(640, 480);
    p.setcolor(15);
    // The fill colour is set but gets no pen, since this style puts down no ink. What remains is
    // the outline in the current colour.
    p.setfillstyle(kEmptyFill, 12);
    p.fillpoly(4, kSquare);
    const Plot plot = p.plot();
    ASSERT_EQ(plot.pens.size(), 1u);
    EXPECT_EQ(plot.pens[0].name, "white");
}

TEST(Plotter, ALaterFillHidesTheStrokesBeneathIt) {
    Plotter p(640, 480);
    p.setcolor(10);
    p.moveto(0, 250);
    p.lineto(639, 250);
    p.setcolor(12);
    // The empty style has no hatch of its own, yet the polygon still covers what was drawn before
    // it. Any gap in the green line is thus due to the covering alone.
    p.setfillstyle(kEmptyFill, 0);
    p.fillpoly(4, kSquare);
    const Plot plot = p.plot();
    const PlotPen* line = pen_named(plot, "light green");
    ASSERT_TRUE(line);
    // The line runs from 0 to 639 and loses the 200 units under the square, which leaves 439. One
    // unit of slack is allowed for where the cuts fall.
    EXPECT_NEAR(length(line->strokes), (640 - 1 - 200) * plot.scale, 1.0 * plot.scale);
    for (const PlotLine& s : line->strokes)
        for (PlotXY q : s) {
            const double x = device(plot, q).x;
            // Points on the square's edges are allowed, as the cut ends of the line lie there.
            EXPECT_TRUE(x <= 200 + 1e-6 || x >= 400 - 1e-6) << x;
        }
}

TEST(Plotter, AStrokeOverAFillStaysClearOfItsHatching) {
    Plotter p(640, 480);
    p.setcolor(1);
    p.setfillstyle(kSolidFill, 14);
    p.fillpoly(4, kSquare);
    p.setcolor(4);  // red across the yellow square
    p.moveto(100, 250);
    p.lineto(500, 250);
    PlotSetup setup;
    setup.pen_width_mm = 0.5;
    const Plot plot = p.plot(setup);
    const PlotPen* hatch = pen_named(plot, "yellow");
    ASSERT_TRUE(hatch && pen_named(plot, "red"));
    // This is the reverse of device(): from device units to millimetres on the page, where the
    // pen's width is measured.
    const double line_y = plot.offset_y + plot.scale * 250;
    for (const PlotLine& s : hatch->strokes)
        for (size_t i = 1; i < s.size(); ++i) {
            // No yellow segment crosses or comes within a pen's width of the line.
            const double y0 = s[i - 1].y - line_y, y1 = s[i].y - line_y;
            // The product is negative only when the two ends lie on opposite sides of the line. An
            // end exactly on the line gives zero and is caught by the distance check that follows.
            EXPECT_FALSE(y0 * y1 < 0) << "a hatch line crosses the red line";
            // A straight segment that does not cross the line is nearest to it at one of its ends,
            // so checking the two ends is enough.
            EXPECT_GE(std::min(std::abs(y0), std::abs(y1)), 0.5 - 1e-6);
        }
}

TEST(Plotter, AFillUnderTheWholeDrawingIsThePaper) {
    Plotter p(640, 480);
    p.setcolor(0);
    p.setfillstyle(kSolidFill, 15);
    // The fill need not cover the whole device. It reaches only to x = 500, but what follows stays
    // within 100 ... 400 by 100 ... 200, so it lies beneath all of it.
    const int page[] = {0, 0, 500, 0, 500, 479, 0, 479};
    p.fillpoly(4, page);
    p.setcolor(1);
    p.moveto(100, 100);
    p.lineto(300, 200);
    p.setcolor(15);  // white on the white page: not drawn
    p.lineto(400, 100);
    const Plot plot = p.plot();
    EXPECT_EQ(plot.paper_rgb, 0xFFFFFFu);
    // Neither the fill's black outline nor its white hatch gets a pen once the fill has become the
    // paper.
    ASSERT_EQ(plot.pens.size(), 1u);
    EXPECT_EQ(plot.pens[0].name, "blue");

    // A fill that does not lie under what follows is hatched as any other.
    Plotter q(640, 480);
    q.setcolor(0);
    q.setfillstyle(kSolidFill, 15);
    q.fillpoly(4, kSquare);
    q.setcolor(1);
    // This line runs from corner to corner and leaves the square at both ends, so the square is
    // not beneath all that follows and stays a fill.
    q.moveto(0, 0);
    q.lineto(639, 479);
    const Plot qp = q.plot();
    EXPECT_EQ(qp.paper_rgb, 0u);  // the screen's black ground
    EXPECT_TRUE(pen_named(qp, "white"));
    // The outline has the ground's own colour but still gets a pen here, unlike a black line on
    // the bare ground.
    EXPECT_TRUE(pen_named(qp, "black"));
}

TEST(Plotter, StrokesInTheGroundsColourOnTheGroundAreNotDrawn) {
    Plotter screen(640, 480, PlotterRules::screen);  // a black ground
    screen.setcolor(0);
    screen.moveto(10, 10);
    screen.lineto(600, 400);
    EXPECT_TRUE(screen.plot().pens.empty());
    Plotter canvas(640, 480, PlotterRules::canvas);  // a white one
    canvas.setcolor(15);
    canvas.moveto(10, 10);
    canvas.lineto(600, 400);
    canvas.setcolor(0);
    // Changing the colour does not move the pen: this leg starts at (600, 400), where the white
    // one ended.
    canvas.lineto(600, 10);
    const Plot plot = canvas.plot();
    ASSERT_EQ(plot.pens.size(), 1u);
    EXPECT_EQ(plot.pens[0].name, "black");
    EXPECT_EQ(plot.pens[0].rgb, 0u);
}

TEST(Plotter, TheCanvasRulesReadItsHatchAndPenStyles) {
    Plotter p(640, 480, PlotterRules::canvas);
    p.setcolor(0);
    // Style numbers depend on the rules given to the constructor, so the same number may mean
    // another hatch on a screen plotter.
    p.setfillstyle(3, 12);  // the canvas's backward diagonal, "/"
    p.fillpoly(4, kSquare);
    const Plot plot = p.plot();
    const PlotPen* hatch = pen_named(plot, "light red");
    ASSERT_TRUE(hatch);
    EXPECT_TRUE(has_direction(*hatch, 135, 0.5));
    p.setlinestyle(1, 5);  // the null pen draws nothing
    p.moveto(0, 0);
    p.lineto(600, 0);
    // Making a plot does not use up the drawing. The second plot still has the black outline and
    // the light red hatch from before.
    EXPECT_EQ(p.plot().pens.size(), 2u);
}

TEST(Plotter, AnRgbFillHatchesInItsOwnPen) {
    Plotter p(640, 480);
    p.setcolor(15);
    // The pen's name is built from two lower-case hex digits for each part: 0, 128 and 255 give
    // 00, 80 and ff.
    p.setfillstyle_RGB(kSolidFill, 0, 128, 255);
    p.fillpoly(4, kSquare);
    const Plot plot = p.plot();
    ASSERT_TRUE(pen_named(plot, "#0080ff"));
    EXPECT_EQ(pen_named(plot, "#0080ff")->rgb, 0x0080FFu);
}

TEST(Plotter, PageSizes) {
    PlotSetup s;
    EXPECT_DOUBLE_EQ(s.page_width_mm(), 297);
    EXPECT_DOUBLE_EQ(s.page_height_mm(), 210);
    s.paper = PaperSize::letter;
    s.landscape = false;
    EXPECT_DOUBLE_EQ(s.page_width_mm(), 215.9);
    EXPECT_DOUBLE_EQ(s.page_height_mm(), 279.4);
    Plotter p(640, 480);
    p.setcolor(15);
    p.moveto(0, 0);
    p.lineto(639, 479);
    const Plot plot = p.plot(s);
    // Of the two possible scales the smaller is taken: the width gives 195.9 / 639, about 0.307,
    // and the height 259.4 / 479, about 0.542. The larger would run off the page's sides.
    EXPECT_NEAR(plot.scale, (215.9 - 20) / 639, 1e-9);
    EXPECT_EQ(plot.width_mm, 215.9);
}

TEST(Plotter, ClearForgetsTheDrawing) {
    Plotter p(640, 480);
    p.putpixel(1, 1);
    EXPECT_EQ(p.size(), 1u);
    p.clear();
    EXPECT_EQ(p.size(), 0u);
    // Plotting an empty drawing is allowed and gives a plot without pens.
    EXPECT_TRUE(p.plot().pens.empty());
}

// ------------------------------------------------------------------ order

TEST(PlotOrder, JoinDrawsOverlapsOnceAndKeepsDots) {
    const std::vector<PlotLine> in = {
        {{0, 0}, {10, 0}}, {{5, 0}, {15, 0}}, {{15, 0}, {15, 5}}, {{3, 3}}, {{3, 3}}, {{0, 0}},
    };
    const std::vector<PlotLine> out = join_strokes(in);
    double len = 0;
    size_t dots = 0;
    for (const PlotLine& s : out) {
        len += pen_down_length({s});
        dots += s.size() == 1;
    }
    // The first two lines overlap from 5 to 10, so together they cover 15, not 20. The upright
    // piece adds 5.
    EXPECT_DOUBLE_EQ(len, 20);
    EXPECT_EQ(dots, 1u);  // (0, 0) lies on a line; (3, 3) twice is one dot
    // The three lines meet end to end and make one stroke; the dot at (3, 3) is the other.
    EXPECT_EQ(out.size(), 2u);
}

TEST(PlotOrder, GreedyAndTwoOptBeatTheDrawingOrder) {
    // The fixed seed makes the strokes the same from run to run, so a failure can be repeated.
    std::mt19937 rng(7);
    std::uniform_real_distribution<double> at(0, 1000), step(-10, 10);
    std::vector<PlotLine> strokes;
    for (int i = 0; i < 3000; ++i) {
        const PlotXY a{at(rng), at(rng)};
        // The strokes are at most about 14 units long on a field of 1000, so the way between them
        // depends almost wholly on their order.
        strokes.push_back({a, {a.x + step(rng), a.y + step(rng)}});
    }
    const PlotXY home{0, 0};
    const double drawn = pen_up_travel(strokes, home);
    // Ordering works in place, so each method gets its own copy and the original stays for
    // comparison.
    std::vector<PlotLine> g = strokes, i = strokes;
    order_strokes(g, home, StrokeOrder::greedy);
    order_strokes(i, home, StrokeOrder::improved);
    const double greedy = pen_up_travel(g, home), improved = pen_up_travel(i, home);
    // Random jumps average about half the field's width, while 3000 strokes lie some 18 units
    // apart. A fifth is therefore a loose bound for going to a near stroke each time.
    EXPECT_LT(greedy, drawn / 5);
    // Equal is allowed, since the improvement may find nothing to gain.
    EXPECT_LE(improved, greedy);
    EXPECT_EQ(g.size(), strokes.size());
    // Ordering may not lose, add or change ink: the number of strokes is checked for one method,
    // the drawn length for the other.
    EXPECT_NEAR(pen_down_length(i), pen_down_length(strokes), 1e-6);
}

TEST(PlotOrder, ManyStrokesAreOrderedQuickly) {
    std::mt19937 rng(11);
    std::uniform_real_distribution<double> at(0, 3000);
    std::vector<PlotLine> strokes;
    for (int i = 0; i < 100000; ++i) strokes.push_back({{at(rng), at(rng)}, {at(rng), at(rng)}});
    // The steady clock cannot jump when the system time is set, which would spoil the measurement.
    const auto start = std::chrono::steady_clock::now();
    order_strokes(strokes, {0, 0}, StrokeOrder::improved);
    const double s = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
    // Comparing every stroke with every other would take about ten billion steps, so the bound is
    // there to catch a search that grows with the square of the count.
    EXPECT_LT(s, 20.0);  // about a second; generous for the sanitizers
    EXPECT_EQ(strokes.size(), 100000u);
}

// ------------------------------------------------------------------ files

namespace {

// The shared drawing is one blue stroke of two segments and one red dot, so it has two pens and
// two strokes. Its height of 479 units decides the scale, and it fills the page from y = 10 to y =
// 200 mm. The expected numbers in the tests below follow from this.
Plot two_pens() {
    Plotter p(640, 480);
    p.setcolor(1);
    p.moveto(0, 0);
    p.lineto(639, 0);
    p.lineto(639, 479);
    p.setcolor(4);
    p.putpixel(320, 240);
    return p.plot();
}

}  // namespace

TEST(PlotFiles, Hpgl) {
    const Plot plot = two_pens();
    const std::string h = hpgl_text(plot);
    // Searching backwards from position 0 can match only at the very start, so this tests the
    // prefix without scanning the rest.
    EXPECT_EQ(h.rfind("IN;\nPA;\nSP1;\n", 0), 0u) << h;
    EXPECT_NE(h.find("SP2;"), std::string::npos);
    EXPECT_EQ(h.substr(h.size() - 9), "PU;\nSP0;\n");
    // 0.025 mm units from the bottom left corner: the top of the drawing is
    // at y = 200 mm, 8000 units.
    EXPECT_NE(h.find(",8000"), std::string::npos) << h;
    // The pen is lifted once for each stroke and once more at the end, three times here.
    EXPECT_EQ(count(h, "PU"), plot.stroke_count() + 1);
}

TEST(PlotFiles, GcodeWithCommandsOfOnesOwn) {
    const Plot plot = two_pens();
    const std::string g = gcode_text(plot);
    for (const char* line : {"G21", "G90", "F2000\n", "G0 Z5\n", "G1 Z0\n", "M0 (pen 2: red)\n", "G0 X0 Y0\nM2\n"})
        EXPECT_NE(g.find(line), std::string::npos) << line;
    EXPECT_EQ(count(g, "M0 "), 1u);                       // between the two pens only
    EXPECT_NE(g.find("Y200\n"), std::string::npos) << g;  // y grows upward

    GcodeSetup servo;
    // A command may be several lines. The reader must be given the same setup later, because it
    // knows a lifted pen from a lowered one by these texts.
    servo.pen_up = "M3 S50\nG4 P0.2";
    servo.pen_down = "M3 S30";
    // In this text %n stands for the pen's number and %c for its colour name, so the change to the
    // second pen reads "M6 T2 (red)".
    servo.pen_change = "M6 T%n (%c)";
    servo.feed_mm_per_min = 1500;
    const std::string s = gcode_text(plot, servo);
    // The default commands lift the pen by moving Z. With the setup's own commands in their place
    // no Z may be left.
    EXPECT_EQ(s.find("Z"), std::string::npos);
    EXPECT_NE(s.find("M3 S50\nG4 P0.2\n"), std::string::npos);
    EXPECT_NE(s.find("M6 T2 (red)\n"), std::string::npos);
    EXPECT_NE(s.find("F1500\n"), std::string::npos);
    PlotTrace t;
    ASSERT_TRUE(read_gcode(s, plot.width_mm, plot.height_mm, t, servo));
    size_t down = 0;
    // Only lowered moves with some length count. That leaves the two blue segments and drops the
    // dot, which goes nowhere.
    for (const PlotMove& m : t.moves) down += m.down && (m.from.x != m.to.x || m.from.y != m.to.y);
    EXPECT_EQ(down, 2u);
}

TEST(PlotFiles, PlotterSvgHasALayerPerPenAndNoFill) {
    const Plot plot = two_pens();
    const std::string s = plot_svg_text(plot);
    EXPECT_NE(s.find("width=\"297mm\" height=\"210mm\" viewBox=\"0 0 297 210\""), std::string::npos);
    EXPECT_NE(s.find("inkscape:groupmode=\"layer\" inkscape:label=\"1 blue\""), std::string::npos);
    EXPECT_NE(s.find("inkscape:label=\"2 red\""), std::string::npos);
    EXPECT_EQ(count(s, "<path "), plot.stroke_count());
    // An SVG path is filled with black unless told otherwise. Equal counts show that every fill
    // given is "none".
    EXPECT_EQ(count(s, "fill="), count(s, "fill=\"none\""));
}

TEST(PlotFiles, HpglReadBackGivesTheStrokes) {
    const Plot plot = two_pens();
    PlotTrace t;
    std::string why;
    ASSERT_TRUE(read_hpgl(hpgl_text(plot), plot.width_mm, plot.height_mm, t, &why)) << why;
    size_t down = 0;
    for (const PlotMove& m : t.moves) down += m.down;
    EXPECT_EQ(down, 3u);  // two segments and the dot
    ASSERT_FALSE(t.moves.empty());
    // The file ends by putting the pen away, but that adds no move, so the last one still belongs
    // to the red pen.
    EXPECT_EQ(t.moves.back().pen, 2);
    EXPECT_FALSE(read_hpgl("IN;PD1;", 297, 210, t, &why));
    EXPECT_FALSE(why.empty());
}

TEST(PlotFiles, PreviewDrawsThePensAndTheTravelWhenAsked) {
    Plotter p(640, 480);
    p.setcolor(4);
    p.moveto(100, 100);
    p.lineto(500, 100);
    p.moveto(100, 400);
    p.lineto(500, 400);
    const Plot plot = p.plot();
    PlotTrace t;
    ASSERT_TRUE(read_hpgl(hpgl_text(plot), plot.width_mm, plot.height_mm, t));
    PreviewSetup look;
    look.pen_rgb = pen_colours(plot);
    look.pen_width_mm = 1;
    const PreviewImage plain = draw_preview(t, look);
    // The default is 4 pixels a millimetre: 297 * 4 = 1188 and 210 * 4 = 840. The lookups below
    // pass the same 4.
    EXPECT_EQ(plain.width, 1188);
    EXPECT_EQ(plain.height, 840);
    auto at = [](const PreviewImage& img, PlotXY mm, double ppm) {
        // Pixels are stored row by row from the top, three bytes each. The casts cut off the
        // fraction, which picks the pixel that contains the point.
        const size_t i = (size_t(mm.y * ppm) * img.width + size_t(mm.x * ppm)) * 3;
        return uint32_t(img.rgb[i]) << 16 | img.rgb[i + 1] << 8 | img.rgb[i + 2];
    };
    const PlotXY on_line{plot.offset_x + plot.scale * 300, plot.offset_y + plot.scale * 100};
    EXPECT_EQ(at(plain, on_line, 4), kEgaColours[4]);
    // Between the two lines the pen travels lifted: grey only when asked.
    look.travel = true;
    const PreviewImage travel = draw_preview(t, look);
    size_t grey_plain = 0, grey_travel = 0;
    for (size_t i = 0; i < plain.rgb.size(); i += 3) {
        // Grey means three equal parts that are not white. The red pen never has equal parts, so
        // its lines do not count, nor does the paper.
        grey_plain += plain.rgb[i] != 255 && plain.rgb[i] == plain.rgb[i + 1] && plain.rgb[i + 1] == plain.rgb[i + 2];
        grey_travel +=
            travel.rgb[i] != 255 && travel.rgb[i] == travel.rgb[i + 1] && travel.rgb[i + 1] == travel.rgb[i + 2];
    }
    EXPECT_EQ(grey_plain, 0u);
    // The lines are 300 units apart, which is 190 mm or 760 pixels at this scale, and the lifted
    // pen has to cross that gap. A hundred pixels is a low bar even for a thin or broken line.
    EXPECT_GT(grey_travel, 100u);
}

TEST(PlotFiles, SavedThroughTheSafeReplace) {
    qvtest::ScratchDir dir("plotter_test.");
    // An empty path would turn the names below into files in the working directory.
    ASSERT_FALSE(dir.path().empty());
    const Plot plot = two_pens();
    const std::string good = (dir.path() / "a.hpgl").string();
    ASSERT_TRUE(save_hpgl(plot, good));
    EXPECT_EQ(qvtest::slurp(good), hpgl_text(plot));
    ASSERT_TRUE(save_gcode(plot, (dir.path() / "a.gcode").string()));
    ASSERT_TRUE(save_plot_svg(plot, (dir.path() / "a-plot.svg").string()));
    PlotTrace t;
    ASSERT_TRUE(read_hpgl(hpgl_text(plot), plot.width_mm, plot.height_mm, t));
    const std::string png = (dir.path() / "a-plot.png").string();
    ASSERT_TRUE(save_preview_png(t, {}, png));
    // A PNG file starts with a byte that is not text, followed by these three letters, hence the
    // offset of 1.
    EXPECT_EQ(qvtest::slurp(png).substr(1, 3), "PNG");
    // The folder "no" was not created, so the file cannot be opened for writing. The failure must
    // come back as a result whose message names the file.
    const Result bad = save_hpgl(plot, (dir.path() / "no" / "such.hpgl").string());
    EXPECT_FALSE(bad);
    EXPECT_NE(bad.message().find("such.hpgl"), std::string::npos) << bad.message();
}
