#include <gtest/gtest.h>

#include <cmath>

#include "quaverna/charts/graf.h"
#include "tests/charts/recorded.h"

using namespace quaverna;

namespace {

// A 100 x 100 plot rectangle at (0, 0) on a Recorder: px(x) = 10 x for x in
// 0 ... 10, py(y) = 99 - 5 (y + 10) for y in -10 ... 10.
struct Plot : ::testing::Test {
    Recorder rec;
    Graf g{&rec};
    void SetUp() override {
        g.set_graf_clip(0, 0, 99, 99);
        g.set_graf_scale(0, -10, 10, 10);
        g.marker_size = 4;
    }
    // The front faces of the bars drawn so far (with fill off, the only
    // filled polygons), as left, top, right, bottom.
    std::vector<std::vector<int>> fronts() {
        std::vector<std::vector<int>> out;
        for (const RecordedCall& c : calls_of(rec, RecordedCall::Op::fillpoly))
            out.push_back({c.x(0), c.y(0), c.x(2), c.y(2)});
        return out;
    }
};

using Box = std::vector<std::vector<int>>;

}  // namespace

TEST_F(Plot, MappingAndItsZeroWidthGuard) {
    EXPECT_EQ(g.px(0), 0);
    EXPECT_EQ(g.px(5), 50);
    EXPECT_EQ(g.py(-10), 99);
    EXPECT_EQ(g.py(10), -1);
    EXPECT_EQ(g.py(4), 29);
    g.set_graf_scale(3, 7, 3, 7);
    EXPECT_EQ(g.px(100), 0);
    EXPECT_EQ(g.py(100), 99);
}

TEST_F(Plot, CalcScale) {
    const double v[] = {3, 47, 12};
    const double flat[] = {5, 5};
    const double nan[] = {std::nan("")};
    struct Case {
        const double* data;
        int n, y_axis, reset, mode;
        double x_min, x_max, y_min, y_max;  // start, then expected
        double want_min, want_max;
    } cases[] = {
        {v, 3, 1, 0, 1, 0, 10, 0, 0, 0, 50},  // widened from (0, 0), rounded to steps of 10
        {v, 3, 0, 0, 1, 0, 0, 0, 0, 0, 50},           {v, 3, 1, 1, 0, 0, 10, -100, 100, 3, 47},  // reset sets exactly
        {v, 3, 1, 1, 1, 0, 10, -100, 100, -100, 100},  // reset with rounding only widens
        {v, 3, 1, 0, 0, 0, 10, 5, 20, 3, 47},         {flat, 2, 1, 1, 0, 0, 10, 0, 0, 5, 5},
        {flat, 2, 1, 0, 1, 0, 10, 5, 5, 5, 5},  // zero width: left unrounded
        {nan, 1, 1, 0, 1, 0, 10, 0, 1, 0, 1},   // NaN widens nothing
    };
    for (const Case& c : cases) {
        g.set_graf_scale(c.x_min, c.y_min, c.x_max, c.y_max);
        g.calc_scale(c.data, c.y_axis, c.reset, c.n, c.mode);
        double lo = c.y_axis ? g.y_min : g.x_min, hi = c.y_axis ? g.y_max : g.x_max;
        EXPECT_DOUBLE_EQ(lo, c.want_min) << &c - cases;
        EXPECT_DOUBLE_EQ(hi, c.want_max) << &c - cases;
    }
}

TEST_F(Plot, CalcScaleMakesBarRoomOnTheXRange) {
    // two bar widths (2 x 4 pixels of 100 over a range of 10) beyond the
    // outer bars: on the left for a negative first value, the right for a
    // positive last one
    const double y[] = {-1, 2, 3};
    g.calc_scale(y, 1, 1, 3, -1);
    EXPECT_DOUBLE_EQ(g.x_min, -0.8);
    EXPECT_DOUBLE_EQ(g.x_max, 10.8);
    const double x[] = {1, 2};
    g.calc_scale(x, 0, 1, 2, -1);  // not for the x range itself
    EXPECT_DOUBLE_EQ(g.x_min, 1);
    g.set_graf_clip(0, 0, -1, 99);  // no width: nothing changes
    g.calc_scale(x, 1, 1, 2, 0);
    EXPECT_DOUBLE_EQ(g.y_min, -1);
}

TEST_F(Plot, CrossFollowsZeroOrTheEdges) {
    struct Case {
        double x_min, y_min, x_max, y_max;
        int x0, y0;
    } cases[] = {
        {1, 2, 5, 8, 0, 99},  // all positive: the left and bottom edges
        {-5, -10, 5, 10, 50, 50},
        {-5, -8, -1, -2, 99, 0},  // all negative: the right and top edges
        {0, 0, 0, 0, 0, 99},      // no range
    };
    for (const Case& c : cases) {
        rec.clear();
        g.set_graf_scale(c.x_min, c.y_min, c.x_max, c.y_max);
        g.cross();
        EXPECT_EQ(segments(rec), (std::vector<Segment>{{0, c.y0, 99, c.y0, {}}, {c.x0, 0, c.x0, 99, {}}}))
            << c.x_min << ".." << c.x_max;
    }
}

TEST_F(Plot, BarsBesideBarsAndNegativesOnTheOtherSide) {
    const double x[] = {5};
    const double a[] = {4}, b[] = {6}, neg[] = {-4}, neg2[] = {-2};
    std::vector<int> counters(2, 0);
    g.plot_data(x, a, 1, CHART_BAR, 0, &counters);
    g.plot_data(x, b, 1, CHART_BAR, 0, &counters);
    g.plot_data(x, neg, 1, CHART_BAR, 0, &counters);
    g.plot_data(x, neg2, 1, CHART_BAR, 0, &counters);
    // all stand on the zero line at y 49
    EXPECT_EQ(fronts(), (Box{{50, 29, 54, 49}, {54, 19, 58, 49}, {44, 69, 48, 49}, {40, 59, 44, 49}}));
    EXPECT_EQ(counters, (std::vector<int>{2, 2}));
}

TEST_F(Plot, BarsNeedCountersButStillMove) {
    const double x[] = {5, 6}, y[] = {4, 2};
    g.plot_data(x, y, 2, CHART_BAR, 0, nullptr);
    ASSERT_EQ(rec.calls().size(), 1u);
    EXPECT_EQ(rec.calls()[0].op, RecordedCall::Op::moveto);
    EXPECT_EQ(rec.calls()[0].x(), 50);
    EXPECT_EQ(rec.calls()[0].y(), 29);
    // a short counter array is grown to two counters a category
    std::vector<int> counters;
    g.plot_data(x, y, 2, CHART_BAR, 0, &counters);
    EXPECT_EQ(counters, (std::vector<int>{0, 1, 0, 1}));
}

TEST_F(Plot, Bars3dSinkNegativesAndHideTheSecondOnesSide) {
    const double x[] = {5}, pos[] = {4}, neg[] = {-4};
    std::vector<int> counters(2, 0);
    g.plot_data(x, neg, 1, CHART_BAR3D, 0, &counters);
    g.plot_data(x, neg, 1, CHART_BAR3D, 0, &counters);
    g.plot_data(x, pos, 1, CHART_BAR3D, 0, &counters);
    // half the depth (2) lower for the negatives; the second negative one has
    // its front filled and only its lower face outlined
    EXPECT_EQ(fronts(), (Box{{44, 71, 48, 51}, {40, 71, 44, 51}, {50, 29, 54, 49}}));
    std::vector<RecordedCall> outlines = calls_of(rec, RecordedCall::Op::drawpoly);
    ASSERT_EQ(outlines.size(), 5u);  // lid and side, face, lid and side
    EXPECT_EQ(outlines[2].points, (std::vector<int>{44, 51, 46, 49, 42, 49, 40, 51, 44, 51}));
    // with no counters every bar is the first: k = 0 puts it one width left
    rec.clear();
    g.plot_data(x, pos, 1, CHART_BAR3D, 0, nullptr);
    g.plot_data(x, neg, 1, CHART_BAR3D, 0, nullptr);
    EXPECT_EQ(fronts(), (Box{{46, 29, 50, 49}, {48, 71, 52, 51}}));
    EXPECT_EQ(calls_of(rec, RecordedCall::Op::drawpoly).size(), 4u);
}

TEST_F(Plot, StackedLayersDrawOnlyTheNewSegment) {
    // layers +2, -1, +3 at one category: segments 0..2, 0..-1, 2..5
    const double x[] = {5};
    double stack[kStackFields] = {0, 0, 0, 0};
    const int b2 = 2;  // half a bar: negative stacks sit that much lower
    Box want[] = {
        {{50, g.py(2), 54, g.py(0)}},
        {{46, g.py(-1) + b2, 50, g.py(0) + b2}},
        {{50, g.py(5), 54, g.py(2)}},
    };
    const double layers[] = {2, -1, 3};
    for (int i = 0; i < 3; ++i) {
        rec.clear();
        g.get_stacked(&layers[i], stack, 1);
        g.plot_data(x, stack, 1, CHART_STACKED, 0, nullptr);
        EXPECT_EQ(fronts(), want[i]) << "layer " << i;
    }
    EXPECT_EQ(std::vector<double>(stack, stack + 4), (std::vector<double>{-1, 2, -1, 5}));
}

TEST_F(Plot, LinesThenMarkers) {
    const double x[] = {0, 5, 10}, y[] = {-10, 0, 10};
    g.plot_data(x, y, 3, CHART_LINE_MARKER, 0, nullptr);
    std::vector<Segment> s = segments(rec);
    EXPECT_EQ(s, (std::vector<Segment>{{0, 99, 0, 99, {}}, {0, 99, 50, 49, {}}, {50, 49, 100, -1, {}}}));
    std::vector<RecordedCall> dots = calls_of(rec, RecordedCall::Op::putpixel);
    ASSERT_EQ(dots.size(), 3u);
    EXPECT_EQ(dots[1].x(), 50);
    EXPECT_EQ(rec.calls().back().op, RecordedCall::Op::putpixel);  // markers after all lines
    rec.clear();
    for (int type : {0, 7, 99}) g.plot_data(x, y, 3, type, 0, nullptr);
    for (const RecordedCall& c : rec.calls()) EXPECT_EQ(c.op, RecordedCall::Op::moveto);
}

TEST_F(Plot, Markers) {
    struct Case {
        int type;
        RecordedCall::Op op;
        int points;
    } cases[] = {
        {0, RecordedCall::Op::putpixel, 1},
        {1, RecordedCall::Op::fillpoly, 4},
        {2, RecordedCall::Op::fillpoly, 7},
        {3, RecordedCall::Op::fillpoly, 4},
        {4, RecordedCall::Op::fillpoly, 11},
        {5, RecordedCall::Op::fillpoly, 13},
        {7, RecordedCall::Op::fillpoly, 13},
        {8, RecordedCall::Op::fillpoly, 5},
        // with the current fill (off here)
        {9, RecordedCall::Op::drawpoly, 4},
        {10, RecordedCall::Op::drawpoly, 5},
        {11, RecordedCall::Op::drawpoly, 7},
    };
    for (const Case& c : cases) {
        rec.clear();
        g.show_marker(c.type, loc(20, 30));
        ASSERT_EQ(rec.calls().size(), 1u) << c.type;
        EXPECT_EQ(rec.calls()[0].op, c.op) << c.type;
        EXPECT_EQ(rec.calls()[0].n(), c.points) << c.type;
        EXPECT_EQ(g.fill, 0) << "fill restored after " << c.type;
    }
    rec.clear();
    g.show_marker(6, loc(20, 30));  // the plus: two rectangles
    ASSERT_EQ(rec.calls().size(), 2u);
    EXPECT_EQ(rec.calls()[0].points, (std::vector<int>{18, 26, 22, 26, 22, 34, 18, 34, 18, 26}));
    EXPECT_EQ(rec.calls()[1].points, (std::vector<int>{16, 28, 24, 28, 24, 32, 16, 32, 16, 28}));
    rec.clear();
    g.show_marker(4, loc(20, 30));  // star: 2s/3 etc. truncated
    EXPECT_EQ(rec.calls()[0].points, (std::vector<int>{18, 34, 20, 31, 22, 34, 22, 31, 24, 29, 21,
                                                       29, 20, 26, 19, 29, 16, 29, 18, 31, 18, 34}));
    rec.clear();
    for (int type : {12, 40, -1}) g.show_marker(type, loc(20, 30));
    EXPECT_TRUE(rec.calls().empty());
}

TEST_F(Plot, GridOnMinorTicksThenTheAxesAtTheirOrigins) {
    drawTool = &g;
    g.set_axe(AXIS_BOTTOM, 100, 0, 0, 0, nullptr, 3, std::vector<int>{1, 51, 101}.data(), nullptr, 0);
    g.set_axe(AXIS_LEFT, 100, 0, 0, 0, nullptr, 2, std::vector<int>{1, 41}.data(), nullptr, 0);
    g.set_axe(AXIS_RIGHT, 100, 0, 0, 0, nullptr, 0, nullptr, nullptr, 0);
    g.show_axes(14, 12, 1, 7, 3, 2, 15);
    std::vector<Segment> s = segments(rec);
    ASSERT_GE(s.size(), 3u);
    // the first tick of each axis gets no grid line
    EXPECT_EQ(s[0], (Segment{51, 0, 51, 99, {}}));
    EXPECT_EQ(s[1], (Segment{101, 0, 101, 99, {}}));
    EXPECT_EQ(s[2], (Segment{0, 59, 99, 59, {}}));
    for (int i = 0; i < 3; ++i) {
        EXPECT_EQ(s[i].pen.colour, 7);
        EXPECT_EQ(s[i].pen.line_style, 1);
        EXPECT_EQ(s[i].pen.line_width, 2);
    }
    EXPECT_TRUE(has_segment(s, {0, 100, 100, 100, {}}));  // bottom, below the plot
    EXPECT_TRUE(has_segment(s, {0, 0, 0, 100, {}}));      // left
    EXPECT_TRUE(has_segment(s, {100, 0, 100, 100, {}}));  // right, beside the plot
    EXPECT_EQ(rec.pen().line_style, 0);
    rec.clear();
    g.show_axes(14, 12, -1, 7, 3, 2, AXIS_LEFT);  // no grid, one axis
    EXPECT_EQ(segments(rec)[0], (Segment{0, 0, 0, 100, {}}));
    drawTool = nullptr;
}

TEST_F(Plot, LogarithmicAxesMapTheDataByTheirLogarithm) {
    g.set_log_axes(AXIS_BOTTOM | AXIS_LEFT);
    g.set_graf_scale(1, 1, 1000, 100);
    EXPECT_EQ(g.px(1), 0);
    EXPECT_EQ(g.px(10), 33);
    EXPECT_EQ(g.px(1000), 100);
    EXPECT_EQ(g.py(10), 49);
    EXPECT_EQ(g.py(0), 99) << "no logarithm: the low edge";
    EXPECT_EQ(g.py(-5), 99);
    // calc_scale rounds out to whole decades
    const double v[] = {3, 470};
    g.calc_scale(v, 1, 1, 2, 0);
    g.calc_scale(v, 1, 0, 2, 1);
    EXPECT_DOUBLE_EQ(g.y_min, 1);
    EXPECT_DOUBLE_EQ(g.y_max, 1000);
    // the axes of the mask get decade labels
    g.set_axe(AXIS_LEFT, 100, 1, 1000, 0, nullptr, 0, nullptr, nullptr, 0);
    EXPECT_EQ(g.get_axe(AXIS_LEFT)->labels, (std::vector<std::string>{"1", "10", "100", "1000"}));
    g.set_log_axes(0);
    g.set_axe(AXIS_LEFT, 100, 1, 1000, 0, nullptr, 0, nullptr, nullptr, 0);
    EXPECT_EQ(g.get_axe(AXIS_LEFT)->labels.front(), "100") << "linear again: 100 ... 1000";
    EXPECT_EQ(g.px(500), 49);
}

TEST_F(Plot, LabelFormatPerAxis) {
    EXPECT_TRUE(g.set_label_format(AXIS_LEFT, "%.1f"));
    g.set_axe(AXIS_LEFT, 100, 0, 1, 0, nullptr, 0, nullptr, nullptr, 0);
    g.set_axe(AXIS_BOTTOM, 100, 0, 1, 0, nullptr, 0, nullptr, nullptr, 0);
    EXPECT_EQ(g.get_axe(AXIS_LEFT)->labels[1], "0.2");
    EXPECT_EQ(g.get_axe(AXIS_LEFT)->labels[0], "0.0");
    EXPECT_EQ(g.get_axe(AXIS_BOTTOM)->labels[0], "0") << "each axis its own format";
    // set after the axis: labelled again at once; a bad one changes nothing
    EXPECT_TRUE(g.set_label_format(AXIS_BOTTOM, "%.2f"));
    EXPECT_EQ(g.get_axe(AXIS_BOTTOM)->labels[0], "0.00");
    EXPECT_FALSE(g.set_label_format(AXIS_BOTTOM, "%s"));
    EXPECT_FALSE(g.set_label_format(3, "%g"));
    EXPECT_EQ(g.get_axe(AXIS_BOTTOM)->labels[0], "0.00");
}

// Titles stand outside the labels, centred on their axis; the chart title
// above the plot. Each adds strokes only where it belongs.
TEST_F(Plot, TitlesOutsideTheLabels) {
    g.set_graf_clip(100, 100, 299, 249);
    g.set_axe(AXIS_BOTTOM, 200, 0, 10, 0, nullptr, 0, nullptr, nullptr, 0);
    g.set_axe(AXIS_LEFT, 150, 0, 10, 0, nullptr, 0, nullptr, nullptr, 0);
    ASSERT_TRUE(g.show_axes(14, 12, -1, 7, 1, 1, AXIS_BOTTOM | AXIS_LEFT));
    const std::size_t plain = rec.calls().size();
    auto strokes_of = [&](auto set) {
        rec.clear();
        g.set_axis_title(AXIS_BOTTOM, "");
        g.set_axis_title(AXIS_LEFT, "");
        g.set_chart_title("");
        set();
        EXPECT_TRUE(g.show_axes(14, 12, -1, 7, 1, 1, AXIS_BOTTOM | AXIS_LEFT));
        std::vector<RecordedCall> calls = rec.calls();
        EXPECT_GT(calls.size(), plain);
        return std::vector<RecordedCall>(calls.begin() + std::ptrdiff_t(plain), calls.end());
    };
    const int top = g.top;
    auto extent = [](const std::vector<RecordedCall>& cs, int& x0, int& y0, int& x1, int& y1) {
        x0 = y0 = 1 << 20;
        x1 = y1 = -(1 << 20);
        for (const RecordedCall& c : cs) {
            if (c.op != RecordedCall::Op::lineto) continue;
            x0 = std::min(x0, c.x()), x1 = std::max(x1, c.x());
            y0 = std::min(y0, c.y()), y1 = std::max(y1, c.y());
        }
    };
    int x0, y0, x1, y1;
    extent(strokes_of([&] { g.set_axis_title(AXIS_BOTTOM, "month"); }), x0, y0, x1, y1);
    EXPECT_GT(y0, 250 + 2 * top) << "below the labels";
    EXPECT_LE(std::abs((x0 + x1) / 2 - 200), 3) << "centred on the axis";
    extent(strokes_of([&] { g.set_axis_title(AXIS_LEFT, "degrees"); }), x0, y0, x1, y1);
    EXPECT_LT(x1, 100 - top) << "left of the labels";
    EXPECT_GT(y1 - y0, x1 - x0) << "turned: taller than wide";
    EXPECT_LE(std::abs((y0 + y1) / 2 - 175), 3);
    extent(strokes_of([&] { g.set_chart_title("Title"); }), x0, y0, x1, y1);
    EXPECT_LT(y1, 100);
    EXPECT_LE(std::abs((x0 + x1) / 2 - 200), 3);
}

TEST_F(Plot, LegendInACornerWithItsSamples) {
    g.set_graf_clip(100, 100, 299, 249);
    g.setcolor(9);
    g.setfillstyle(1, 9);
    g.add_legend("north", CHART_LINE_MARKER, 1);
    g.setcolor(12);
    g.setfillstyle(1, 12);
    g.add_legend("south", CHART_BAR, 0);
    g.setcolor(3);
    rec.clear();
    ASSERT_TRUE(g.show_legend(Graf::LEGEND_TOP_RIGHT, 15, 14, 0));
    EXPECT_EQ(g.legend_entries(), 0u) << "drawn once, then forgotten";
    const std::vector<RecordedCall> fills = calls_of(rec, RecordedCall::Op::fillpoly);
    ASSERT_GE(fills.size(), 3u);  // the box, the square marker, the bar sample
    const RecordedCall& box = fills[0];
    EXPECT_EQ(box.pen.colour, 15);
    EXPECT_EQ(box.x(1), 299 - 4) << "its right side 4 pixels in from the plot's";
    EXPECT_EQ(box.y(0), 104);
    EXPECT_EQ(fills[1].pen.colour, 9);
    EXPECT_EQ(fills.back().pen.colour, 12);
    // the line sample across the first row, in its colour
    bool line = false;
    for (const Segment& s : segments(rec)) line = line || (s.y1 == s.y2 && s.pen.colour == 9 && s.x2 - s.x1 >= 16);
    EXPECT_TRUE(line);
    EXPECT_EQ(rec.pen().colour, 3) << "the painter's pen given back";
}
