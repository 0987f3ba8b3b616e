#include <gtest/gtest.h>

#include <algorithm>

#include "quaverna/demo/drawtool.h"
#include "tests/charts/recorded.h"

using namespace quaverna;

namespace {

struct DemoOnRecorder : ::testing::Test {
    Recorder rec;
    Demo demo{&rec};
    void TearDown() override { drawTool = nullptr; }

    std::vector<RecordedCall> filled_with(int style, int colour) {
        std::vector<RecordedCall> out;
        for (const RecordedCall& c : calls_of(rec, RecordedCall::Op::fillpoly))
            if (c.pen.fill_style == style && c.pen.fill_colour == colour) out.push_back(c);
        return out;
    }
};

}  // namespace

TEST(Calendar, WeekdayOfNewYear) {
    // 1 Monday ... 7 Sunday
    struct Case {
        int year, weekday;
    } cases[] = {
        {1995, 7}, {1996, 1}, {1997, 3}, {2000, 6}, {1900, 1}, {2024, 1}, {1, 1},
    };
    for (const Case& c : cases) EXPECT_EQ(weekday_of_new_year(c.year), c.weekday) << c.year;
}

TEST_F(DemoOnRecorder, MonthsChainTheirWeekdays) {
    demo.load("trip.chr");
    // January 1995 starts in the Sunday row and hands Wednesday on
    EXPECT_EQ(demo.mon(0, 0, "January", 7, 31), 3);
    // April 1995 ends on a Sunday: May starts on Monday, not an eighth day
    EXPECT_EQ(demo.mon(0, 0, "April", 6, 30), 1);
    EXPECT_EQ(demo.calendar(80, 120, 1995, 0), 1);
    EXPECT_EQ(demo.calendar(80, 120, 1995, 1), 2);
    EXPECT_EQ(demo.calendar(80, 120, 1996, 1), 3);
}

TEST_F(DemoOnRecorder, MonthWritesDaysDownTheWeekdayRows) {
    demo.load("trip.chr");
    // A month starting on Sunday: day 1 alone in the first column at the
    // Sunday row, day 2 on Monday of the next column, 50 further right.
    demo.mon(0, 0, "", 7, 2);
    auto x_range = [&](size_t from, size_t to, int& lo, int& hi, int& ylo, int& yhi) {
        lo = ylo = 1 << 30;
        hi = yhi = -(1 << 30);
        for (size_t i = from; i < to; ++i) {
            const RecordedCall& c = rec.calls()[i];
            lo = std::min(lo, c.x());
            hi = std::max(hi, c.x());
            ylo = std::min(ylo, c.y());
            yhi = std::max(yhi, c.y());
        }
    };
    // split the strokes at the moveto that starts day 2's glyph
    size_t split = 0;
    for (size_t i = 0; i < rec.calls().size(); ++i)
        if (rec.calls()[i].op == RecordedCall::Op::moveto && rec.calls()[i].x() >= 50) {
            split = i;
            break;
        }
    ASSERT_GT(split, 0u);
    int lo, hi, ylo, yhi;
    x_range(0, split, lo, hi, ylo, yhi);
    EXPECT_LT(hi, 50);
    EXPECT_EQ(yhi, 7 * 30 + 15);  // baseline of the Sunday row
    x_range(split, rec.calls().size(), lo, hi, ylo, yhi);
    EXPECT_GE(lo, 50);
    EXPECT_EQ(yhi, 1 * 30 + 15);  // Monday row
}

TEST_F(DemoOnRecorder, DrawingDemoOnAWhitePage) {
    demo.draw_demo();
    ASSERT_FALSE(rec.calls().empty());
    const RecordedCall& page = rec.calls().front();
    EXPECT_EQ(page.op, RecordedCall::Op::fillpoly);
    EXPECT_EQ(page.points, (std::vector<int>{0, 0, 500, 0, 500, 500, 0, 500, 0, 0}));
    EXPECT_EQ(page.pen.fill_colour, 15);
    // feathers and rings in yellow with blue outlines, text in black and the
    // banner in green
    EXPECT_FALSE(filled_with(1, 14).empty());
    for (const RecordedCall& c : filled_with(1, 14)) EXPECT_EQ(c.pen.colour, 1);
    int black = 0, green = 0;
    for (const Segment& s : segments(rec)) {
        black += s.pen.colour == 0;
        green += s.pen.colour == 2;
    }
    EXPECT_GT(black, 1000);
    EXPECT_GT(green, 100);
    // the painter is left unturned
    EXPECT_EQ(demo.rot_angle, 0);
    EXPECT_EQ(demo.transform(10, 20), loc(10, 20));
}

TEST_F(DemoOnRecorder, ChartOneLogAxisAndBarsOnBothSides) {
    demo.graf_demo();
    EXPECT_EQ(drawTool, &demo);
    const RecordedCall& clear = rec.calls().front();
    EXPECT_EQ(clear.points, (std::vector<int>{0, 0, 1000, 0, 1000, 1000, 0, 1000, 0, 0}));
    EXPECT_EQ(clear.pen.fill_colour, 0);

    // the logarithmic bottom axis: "One" at its start, "Six" 155 along
    std::vector<Segment> s = segments(rec);
    EXPECT_TRUE(has_segment(s, {30, 205, 30, 197, {}}));
    EXPECT_TRUE(has_segment(s, {185, 205, 185, 197, {}}));

    // yb bars (fill 5, 11) are the first at their categories, ya bars (fill
    // 6, 14) the second: negative ones hang left of x, positive ones stand
    // right beside the yb bars
    std::vector<RecordedCall> yb = filled_with(5, 11), ya = filled_with(6, 14);
    ASSERT_GE(yb.size(), 5u);
    ASSERT_GE(ya.size(), 5u);
    for (int i = 0; i < 5; ++i) {
        // front faces are the filled calls with four distinct corners
        const RecordedCall& b = yb[3 * i];
        const RecordedCall& a = ya[3 * i];
        int zero = b.y(2);
        if (i < 3) {  // -9, -6, -1
            EXPECT_LE(a.x(1), b.x(0)) << i;
            EXPECT_GT(a.y(0), zero) << i;
        } else {  // 6, 15
            EXPECT_EQ(a.x(0), b.x(1)) << i;
            EXPECT_LT(a.y(0), zero) << i;
        }
        EXPECT_EQ(a.y(2), zero) << i;
    }
}

TEST_F(DemoOnRecorder, TurnedChartKeepsItsAxesAndLabelsTurned) {
    demo.graf_demo();
    EXPECT_EQ(demo.rot_angle, 45);
    // the last figure is a bar's side face: its upright edge leans now
    const RecordedCall& last = rec.calls().back();
    ASSERT_EQ(last.n(), 5);
    EXPECT_NE(last.x(0), last.x(1));
    EXPECT_NE(last.y(0), last.y(1));
}

TEST_F(DemoOnRecorder, ChartDemoAgainOnTheSamePainterDrawsTheSame) {
    // A window keeps its painter between clicks: the second run must not
    // inherit the first one's 45-degree turn, ranges or axes.
    demo.graf_demo();
    std::vector<RecordedCall> first = rec.calls();
    rec.clear();
    demo.graf_demo();
    std::vector<RecordedCall> second = rec.calls();
    ASSERT_EQ(first.size(), second.size());
    // the clearing rectangle is outlined in whatever colour was last set
    for (size_t i = 1; i < first.size(); ++i) {
        ASSERT_EQ(first[i].points, second[i].points) << "call " << i;
        ASSERT_EQ(first[i].pen, second[i].pen) << "call " << i;
    }
}
