/*
 * Checks where an axis puts its line, ticks and labels, and how a frame keeps and draws its axes.
 * The label tests replace the text hooks with ones that only record, so positions and strings can
 * be compared without a font. The other tests draw through the global drawTool, which the fixture
 * points at a painter on a Recorder, and read the strokes back as segments.
 */
#include <gtest/gtest.h>

#include <string>
#include <tuple>

#include "quaverna/charts/axes2.h"
#include "tests/charts/recorded.h"

using namespace quaverna;

namespace {

// Catches what an axis hands to its text hooks, with a font 6 pixels high.
struct TextSpy : HV_Axes {
    using HV_Axes::HV_Axes;
    struct Text {
        int x, y;
        std::string s;
        int dir;
    };
    std::vector<Text> texts;
    std::string font;
    // Starts at values no justification uses, so a settextjustify call that never came fails the
    // comparison.
    int h = -1, v = -1;
    int getheight() override { return 6; }
    void load(const char* name) override { font = name; }
    void settextjustify(int h_, int v_) override {
        h = h_;
        v = v_;
    }
    void outtextxy(int x, int y, const char* s, int dir) override { texts.push_back({x, y, s, dir}); }
};

// A painter on a Recorder, made the axes' drawTool for one test.
struct AxisPainter : ::testing::Test {
    Recorder rec;
    // Keeps the address of rec, which therefore has to be declared first: members are built in
    // order and destroyed in reverse.
    QV_Paint painter{&rec};
    void SetUp() override { drawTool = &painter; }
    // The painter dies with the fixture, so the global must not go on pointing at it.
    void TearDown() override { drawTool = nullptr; }
};

}  // namespace

// With text_dir 0 the side changes v on a horizontal axis and h on a vertical one, the other
// staying centred at 1. With text_dir 1 the two swap roles.
TEST(AxisLabels, JustifiedToStandOutsideThePlot) {
    struct Case {
        int text_dir, vertical, side, h, v;
    } cases[] = {
        {0, 0, 0, 1, 2}, {0, 0, 1, 1, 0}, {0, 1, 0, 2, 1}, {0, 1, 1, 0, 1},
        {1, 0, 0, 2, 1}, {1, 0, 1, 0, 1}, {1, 1, 0, 1, 0}, {1, 1, 1, 1, 2},
    };
    for (const Case& c : cases) {
        TextSpy a(100, 0, 10, 0, nullptr, 0, nullptr, nullptr);
        a.set_type(c.side, c.vertical, c.text_dir);
        a.show_labels(loc(0, 0));
        EXPECT_EQ(a.font, "litt.chr");
        EXPECT_EQ(std::tie(a.h, a.v), std::tie(c.h, c.v)) << c.text_dir << c.vertical << c.side;
        ASSERT_FALSE(a.texts.empty());
        EXPECT_EQ(a.texts[0].dir, c.text_dir);
    }
}

// From the origin (50, 80), below gives y 80 + 6 = 86 and position 40 gives x 90. A vertical axis
// counts up from its bottom end at 80 + 100 = 180, so position 40 lands on y 140.
TEST(AxisLabels, OneFontHeightOffTheAxisOnTheOuterSide) {
    int pos[] = {1, 40};
    const char* names[] = {"a", "b"};
    struct Case {
        int side, vertical;
        loc first, second;
    } cases[] = {
        {0, 0, loc(51, 86), loc(90, 86)},    // below
        {1, 0, loc(51, 74), loc(90, 74)},    // above
        {0, 1, loc(44, 179), loc(44, 140)},  // left; position 1 is one above the bottom end
        {1, 1, loc(56, 179), loc(56, 140)},  // right
    };
    for (const Case& c : cases) {
        TextSpy a(100, 0, 0, 2, pos, 0, nullptr, names);
        a.set_type(c.side, c.vertical, 0);
        a.show_labels(loc(50, 80));
        ASSERT_EQ(a.texts.size(), 2u);
        EXPECT_EQ(loc(a.texts[0].x, a.texts[0].y), c.first) << c.side << c.vertical;
        EXPECT_EQ(loc(a.texts[1].x, a.texts[1].y), c.second) << c.side << c.vertical;
        EXPECT_EQ(a.texts[1].s, "b");
    }
}

TEST(AxisLabels, StopAtTheFirstPastTheAxisEnd) {
    // Automatic labels end at position length + 1, one pixel past the line:
    // both a horizontal and a vertical axis (counted upward) keep the last.
    TextSpy h(100, 0, 10, 0, nullptr, 0, nullptr, nullptr);
    h.set_type(0, 0, 0);
    h.show_labels(loc(0, 0));
    ASSERT_EQ(h.texts.size(), 6u);
    EXPECT_EQ(h.texts[5].s, "10");
    EXPECT_EQ(h.texts[5].x, 101);
    TextSpy v(100, 0, 10, 0, nullptr, 0, nullptr, nullptr);
    v.set_type(0, 1, 0);
    v.show_labels(loc(0, 0));
    EXPECT_EQ(v.texts.size(), 6u);
    // a manual axis stops at the first label too far, whatever follows
    int pos[] = {0, 101, 102, 60};
    const char* names[] = {"a", "b", "c", "d"};
    TextSpy m(100, 0, 0, 4, pos, 0, nullptr, names);
    m.show_labels(loc(0, 0));
    // Position 101 is still within length + 1; 102 ends the run, so "d" is dropped although 60
    // would fit.
    EXPECT_EQ(m.texts.size(), 2u);
}

TEST_F(AxisPainter, LineAndTicksInTheirWidths) {
    int pos[] = {1};
    int ticks[] = {51};
    HV_Axes a(100, 0, 0, 1, pos, 1, ticks, nullptr);
    a.set_type(0, 1, 0);
    a.show_axe(loc(10, 20), 14, 3, 1);
    std::vector<Segment> s = segments(rec);
    ASSERT_EQ(s.size(), 3u);
    // The vertical line runs down from y 20 to 120, and positions count back up from there: 120 -
    // 1 = 119 for the label's tick, 120 - 51 = 69 for the minor one.
    EXPECT_EQ(s[0], (Segment{10, 20, 10, 120, {}}));
    EXPECT_EQ(s[1], (Segment{6, 119, 14, 119, {}}));  // major: 4 to each side
    EXPECT_EQ(s[2], (Segment{8, 69, 12, 69, {}}));    // minor: 2
    // Comparing segments ignores the pen, so widths and colours need checks of their own.
    EXPECT_EQ(s[0].pen.line_width, 3);
    EXPECT_EQ(s[1].pen.line_width, 1);
    for (const Segment& each : s) EXPECT_EQ(each.pen.colour, 14);
}

TEST_F(AxisPainter, LabelsInTheirOwnColour) {
    HV_Axes a(100, 0, 10, 0, nullptr, 0, nullptr, nullptr);
    a.draw_axe(loc(10, 50), 14, 9, 1, 1);
    bool text_drawn = false;
    for (const Segment& s : segments(rec)) {
        // Ticks reach 4 pixels to each side of the axis at y 50, so a stroke wholly inside 46 to
        // 54 belongs to the axis and any other to a label.
        bool axis_part = s.y1 >= 46 && s.y1 <= 54 && s.y2 >= 46 && s.y2 <= 54;
        EXPECT_EQ(s.pen.colour, axis_part ? 14 : 9) << s.x1 << "," << s.y1;
        // labels hang below a bottom axis
        if (!axis_part) {
            text_drawn = true;
            EXPECT_GT(s.y1, 54);
        }
    }
    // Without this the loop would also pass when no label was drawn at all.
    EXPECT_TRUE(text_drawn) << "litt.chr not found";
}

TEST_F(AxisPainter, FrameSlots) {
    Axes2 frame;
    int pos[] = {5};
    const char* one[] = {"first"};
    const char* two[] = {"second"};
    frame.set_axe(AXIS_BOTTOM, 100, 0, 0, 1, pos, 0, nullptr, one, 0);
    frame.set_axe(AXIS_BOTTOM, 100, 0, 0, 1, pos, 0, nullptr, two, 0);
    frame.set_axe(AXIS_LEFT, 70, 0, 10, 0, nullptr, 2, nullptr, nullptr, 1);
    // None of these names a single slot. The checks below show that the bottom axis keeps "second"
    // and that no empty slot was filled.
    for (int which : {0, 3, 16, -1}) frame.set_axe(which, 10, 0, 0, 1, pos, 0, nullptr, one, 0);

    ASSERT_NE(frame.get_axe(AXIS_BOTTOM), nullptr);
    EXPECT_EQ(frame.get_axe(AXIS_BOTTOM)->labels[0], "second");
    EXPECT_EQ(frame.get_axe(AXIS_LEFT)->n_labels, 6);  // automatic
    EXPECT_EQ(frame.get_axe(AXIS_TOP), nullptr);
    EXPECT_EQ(frame.get_axe(AXIS_RIGHT), nullptr);
    EXPECT_EQ(frame.get_axe(3), nullptr);

    HV_Axes* left = frame.get_axe(AXIS_LEFT);
    EXPECT_EQ(std::tie(left->side, left->vertical, left->text_dir), std::make_tuple(0, 1, 1));
    struct Case {
        int which, side, vertical;
    } types[] = {{AXIS_TOP, 1, 0}, {AXIS_RIGHT, 1, 1}};
    for (const Case& c : types) {
        frame.set_axe(c.which, 10, 0, 0, 0, nullptr, 0, nullptr, nullptr, 0);
        HV_Axes* a = frame.get_axe(c.which);
        EXPECT_EQ(std::tie(a->side, a->vertical), std::tie(c.side, c.vertical)) << c.which;
    }
}

TEST_F(AxisPainter, FrameDrawsOnlyTheAxesItHolds) {
    Axes2 frame;
    // Equal ends and zero counts make a manual axis with no labels or ticks, leaving just its line
    // to compare.
    frame.set_axe(AXIS_BOTTOM, 100, 0, 0, 0, nullptr, 0, nullptr, nullptr, 0);
    frame.set_axe(AXIS_LEFT, 70, 0, 0, 0, nullptr, 0, nullptr, nullptr, 0);
    // The mask 15 asks for all four sides; the empty top and right slots are skipped.
    frame.show(loc(10, 10), 1, 1, 1, 1, 15);
    EXPECT_EQ(segments(rec), (std::vector<Segment>{{10, 10, 110, 10, {}}, {10, 10, 10, 80, {}}}));
    rec.clear();
    frame.show(loc(10, 10), 1, 1, 1, 1, AXIS_LEFT);
    EXPECT_EQ(segments(rec), (std::vector<Segment>{{10, 10, 10, 80, {}}}));
}
