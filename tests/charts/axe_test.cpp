#include <gtest/gtest.h>

#include <cmath>
#include <limits>

#include "quaverna/charts/axe.h"

using namespace quaverna;

namespace {

Axe automatic(double min, double max, int sub, int length = 100) {
    return Axe(length, min, max, 0, nullptr, sub, nullptr, nullptr);
}

std::vector<std::string> texts(std::initializer_list<const char*> l) { return {l.begin(), l.end()}; }

}  // namespace

TEST(AxeStep, RoundStepForTheRange) {
    struct Case {
        double min, max, step;
    } cases[] = {
        {0, 7, 1},
        {0, 25, 5},
        {0, 150, 20},
        {0, 0.5, 0.2},
        {0, 10, 2},
        {-10, 10, 5},
        {3, 10.5, 1},
        {-100, -20, 10},
        {0, 0.05, 0.02},
        // no step for a range that is empty, reversed or not finite
        {5, 5, 0},
        {10, 0, 0},
        {0, std::numeric_limits<double>::infinity(), 0},
        {std::nan(""), 1, 0},
    };
    for (const Case& c : cases) EXPECT_DOUBLE_EQ(Axe::ajust_axe(c.min, c.max), c.step) << c.min << ".." << c.max;
}

TEST(AxeLabels, ValuesTextsAndPositions) {
    struct Case {
        double min, max;
        std::vector<std::string> labels;
        std::vector<int16_t> positions;  // on an axis 80 long
    } cases[] = {
        {0, 10, texts({"0", "2", "4", "6", "8", "10"}), {1, 17, 33, 49, 65, 81}},
        {-10, 10, texts({"-10", "-5", "0", "5", "10"}), {1, 21, 41, 61, 81}},
        // all negative: descends from the value nearest zero, each at its value
        {-100,
         -20,
         texts({"-20", "-30", "-40", "-50", "-60", "-70", "-80", "-90", "-100"}),
         {81, 71, 61, 51, 41, 31, 21, 11, 1}},
        // rounding dust at zero reads as 0
        {-0.6, 0.6, texts({"-0.6", "-0.4", "-0.2", "0", "0.2", "0.4", "0.6"}), {1, 14, 27, 41, 54, 67, 81}},
        // ranges of whole decimal steps start and end on a label, although
        // 0.6 / 0.2 comes out a little under 3 and 3 x 0.2 a little over 0.6
        {0, 0.6, texts({"0", "0.2", "0.4", "0.6"}), {1, 27, 54, 81}},
        {0.6, 1.4, texts({"0.6", "0.8", "1", "1.2", "1.4"}), {1, 21, 41, 61, 81}},
        {-0.6, 0, texts({"0", "-0.2", "-0.4", "-0.6"}), {81, 54, 27, 1}},
        {-3, -2.98, texts({"-2.98", "-3"}), {81, 1}},
    };
    for (const Case& c : cases) {
        Axe a = automatic(c.min, c.max, 0, 80);
        EXPECT_EQ(a.labels, c.labels) << c.min << ".." << c.max;
        EXPECT_EQ(a.label_pos, c.positions) << c.min << ".." << c.max;
        EXPECT_EQ(a.n_labels, int(c.labels.size()));
        EXPECT_EQ(a.n_ticks, 0);
    }
}

// A label stands where the chart plots its value, also when the range is
// not a whole number of steps; a label whose value lies outside the range
// is left out. On an axis 300 long the value v of min ... max belongs on
// pixel trunc(300 (v - min) / (max - min)) + 1.
TEST(AxeLabels, EachLabelStandsAtItsValue) {
    struct Case {
        double min, max;
        std::vector<std::string> labels;
        std::vector<int16_t> positions;
    } cases[] = {
        {1990, 2025, texts({"1990", "2000", "2010", "2020"}), {1, 86, 172, 258}},
        // 10 is a multiple of the step below min: no label
        {12, 37, texts({"15", "20", "25", "30", "35"}), {37, 97, 157, 217, 277}},
        {3, 10.5, texts({"3", "4", "5", "6", "7", "8", "9", "10"}), {1, 41, 81, 121, 161, 201, 241, 281}},
        {0, 0.0003, texts({"0", "0.0002"}), {1, 201}},
        {-100,
         -20,
         texts({"-20", "-30", "-40", "-50", "-60", "-70", "-80", "-90", "-100"}),
         {301, 263, 226, 188, 151, 113, 76, 38, 1}},
        // across zero the run passes max by a step: 30 is left out
        {-10, 25, texts({"-10", "0", "10", "20"}), {1, 86, 172, 258}},
        // a whole number of steps from a multiple of the step: the even
        // spread 300 i / 5 + 1 it always had
        {0, 10, texts({"0", "2", "4", "6", "8", "10"}), {1, 61, 121, 181, 241, 301}},
    };
    for (const Case& c : cases) {
        Axe a = automatic(c.min, c.max, 0, 300);
        EXPECT_EQ(a.labels, c.labels) << c.min << ".." << c.max;
        EXPECT_EQ(a.label_pos, c.positions) << c.min << ".." << c.max;
    }
}

TEST(AxeLabels, MinorTicksAtTheSubStepsBetweenTheLabels) {
    // 15 ... 35 of 12 ... 37 in halves of the step 5: 15, 17.5, ... 35
    Axe a = automatic(12, 37, 2, 300);
    std::vector<int16_t> want;
    for (int j = 0; j < 9; ++j) want.push_back(int16_t(36 + 30 * j + 1));
    EXPECT_EQ(a.tick_pos, want);
    EXPECT_EQ(a.n_ticks, 9);
    // all negative: from the lowest label up, a tick under every label
    Axe n = automatic(-100, -20, 2, 300);
    ASSERT_EQ(n.tick_pos.size(), 17u);
    EXPECT_EQ(n.tick_pos.front(), 1);
    EXPECT_EQ(n.tick_pos.back(), 301);
    for (int i = 0; i < n.n_labels; ++i) EXPECT_EQ(n.label_pos[i], n.tick_pos[2 * (n.n_labels - 1 - i)]) << n.labels[i];
}

// The picture of an axis over a whole number of steps stays as it was: the
// chart demo's frames and graf.vec's axes over 0 ... 10 with 401 pixels.
TEST(AxeLabels, WholeStepsKeepTheEvenSpread) {
    for (int length : {170, 191, 401}) {
        Axe a = automatic(0, 10, 2, length);
        ASSERT_EQ(a.n_labels, 6);
        for (int i = 0; i < 6; ++i) EXPECT_EQ(a.label_pos[i], length * i / 5 + 1) << length;
        ASSERT_EQ(a.n_ticks, 11);
        for (int i = 0; i < 11; ++i) EXPECT_EQ(a.tick_pos[i], length * i / 10 + 1) << length;
    }
}

TEST(AxeLabels, MinorTicksDivideEveryInterval) {
    Axe a = automatic(0, 10, 2);
    ASSERT_EQ(a.n_labels, 6);
    EXPECT_EQ(a.n_ticks, 11);
    ASSERT_EQ(a.tick_pos.size(), 11u);
    for (int i = 0; i < 11; ++i) EXPECT_EQ(a.tick_pos[i], 100 * i / 10 + 1) << i;
    // every label stands on a tick
    for (int i = 0; i < 6; ++i) EXPECT_EQ(a.label_pos[i], a.tick_pos[2 * i]);
}

TEST(AxeLabels, SingleLabelGetsOneTick) {
    // step 0.2: 0.8 is the only multiple inside 0.7 ... 0.96
    Axe a = automatic(0.7, 0.96, 2);
    EXPECT_EQ(a.labels, texts({"0.8"}));
    EXPECT_EQ(a.tick_pos, a.label_pos);
    // 0.61 ... 0.76 holds no multiple of its step 0.2: no label, no tick
    Axe none = automatic(0.61, 0.76, 2);
    EXPECT_EQ(none.n_labels, 0);
    EXPECT_TRUE(none.tick_pos.empty());
}

TEST(AxeLabels, HopelessRangeMakesNoLabels) {
    const double inf = std::numeric_limits<double>::infinity();
    struct Case {
        double min, max;
    } cases[] = {
        {10, 0}, {0, inf}, {-inf, 0}, {std::nan(""), 5}, {0, std::nan("")}, {-1e308, 1e308}, {0, 5e-324},
    };
    for (const Case& c : cases) {
        Axe a = automatic(c.min, c.max, 3);
        EXPECT_EQ(a.n_labels, 0) << c.min << ".." << c.max;
        EXPECT_EQ(a.n_ticks, 0);
        EXPECT_TRUE(a.labels.empty() && a.label_pos.empty() && a.tick_pos.empty());
    }
}

TEST(AxeLabels, RecomputingReplacesEverything) {
    Axe a = automatic(0, 10, 2);
    EXPECT_EQ(a.calc_labels(-10, 10, 0), 5);
    EXPECT_EQ(a.labels.front(), "-10");
    EXPECT_EQ(a.n_ticks, 0);
    EXPECT_TRUE(a.tick_pos.empty());
}

TEST(AxeManual, CopiesPositionsAndTexts) {
    int positions[] = {0, 60, 95, 999};
    int ticks[] = {5, 10};
    std::string one = "One";
    const char* names[] = {one.c_str(), "Two", "Three", "unused"};
    // equal ends always mean a manual axis
    Axe a(200, 3, 3, 3, positions, 2, ticks, names);
    one[0] = 'X';  // the axis holds its own copies
    EXPECT_EQ(a.labels, texts({"One", "Two", "Three"}));
    EXPECT_EQ(a.label_pos, (std::vector<int16_t>{0, 60, 95}));
    EXPECT_EQ(a.tick_pos, (std::vector<int16_t>{5, 10}));
    EXPECT_EQ(a.n_labels, 3);
    EXPECT_EQ(a.n_ticks, 2);
}

TEST(AxeManual, MissingArraysAndNegativeCounts) {
    Axe missing(100, 0, 0, 2, nullptr, 1, nullptr, nullptr);
    EXPECT_EQ(missing.labels, texts({"", ""}));
    EXPECT_EQ(missing.label_pos, (std::vector<int16_t>{0, 0}));
    EXPECT_EQ(missing.tick_pos, std::vector<int16_t>{0});
    Axe negative(100, 0, 0, -4, nullptr, -1, nullptr, nullptr);
    EXPECT_EQ(negative.n_labels, 0);
    EXPECT_EQ(negative.n_ticks, 0);
    EXPECT_EQ(negative.get_label_pos(loc(5, 5), 0), loc(0, 0));
}

TEST(AxeLog, LabelsAtTheDecadesTicksAt2To9) {
    Axe a(300, 0, 0, 0, nullptr, 0, nullptr, nullptr);
    EXPECT_EQ(a.calc_log_labels(1, 1e6), 7);
    EXPECT_EQ(a.labels, texts({"1", "10", "100", "1000", "10000", "100000", "1e+06"}));
    EXPECT_EQ(a.label_pos, (std::vector<int16_t>{1, 51, 101, 151, 201, 251, 301}));
    ASSERT_EQ(a.n_ticks, 6 * 8);
    // 2 x 10^0 at 300 log10(2) / 6 = 15.05: pixel 16
    EXPECT_EQ(a.tick_pos[0], 16);
    EXPECT_EQ(a.tick_pos[7], 48);  // 9: 300 x 0.954 / 6 = 47.7
    // a range between decades: only the decades inside get labels, the
    // minor ticks of 2 ... 9 inside it all stand
    EXPECT_EQ(a.calc_log_labels(3, 2000), 3);
    EXPECT_EQ(a.labels, texts({"10", "100", "1000"}));
    EXPECT_EQ(a.n_ticks, 7 + 8 + 8 + 1);  // 3 ... 9, 20 ... 90, 200 ... 900, 2000
    for (double bad : {0.0, -1.0}) EXPECT_EQ(a.calc_log_labels(bad, 10), 0);
}

TEST(AxeFormat, OneNumberConversionChecked) {
    struct Case {
        const char* format;
        bool ok;
    } cases[] = {
        {"%g", true},         {"%.1f", true},
        {"%+08.2e", true},    {"%.0f%%", true},
        {"%5.1f C", true},    {"%G", true},
        {"%a", true},         {"", false},
        {"no number", false}, {"%d", false},
        {"%s", false},        {"%n", false},
        {"%g %g", false},     {"%f%", false},
        {"%*f", false},       {"%.123f", false},
        {"%123f", false},     {"%lf", false},
        {"%%", false},        {"a long text before the number: %g, and after", false},
    };
    for (const Case& c : cases) EXPECT_EQ(Axe::format_ok(c.format), c.ok) << c.format;
}

// The format reaches snprintf as a C string: a NUL byte would end it inside
// the conversion ("%" alone), so it is neither a flag nor a letter.
TEST(AxeFormat, ANulByteEndsNoConversion) {
    for (const std::string& f : {std::string("%\0g", 3), std::string("%5\0f", 4), std::string("%.\0f", 4)})
        EXPECT_FALSE(Axe::format_ok(f)) << f.size();
}

TEST(AxeFormat, AnAutomaticAxisIsLabelledAgain) {
    Axe a = automatic(0, 1000000, 0, 300);
    EXPECT_EQ(a.labels[5], "1e+06");
    EXPECT_TRUE(a.set_format("%.0f"));
    EXPECT_EQ(a.labels[5], "1000000");
    EXPECT_EQ(a.labels[2], "400000");
    EXPECT_FALSE(a.set_format("%d"));
    EXPECT_EQ(a.format(), "%.0f");
    EXPECT_EQ(a.labels[5], "1000000");
}
