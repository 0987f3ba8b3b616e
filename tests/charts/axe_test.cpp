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
    struct Case { double min, max, step; } cases[] = {
        {0, 7, 1}, {0, 25, 5}, {0, 150, 20}, {0, 0.5, 0.2}, {0, 10, 2},
        {-10, 10, 5}, {3, 10.5, 1}, {-100, -20, 10}, {0, 0.05, 0.02},
        // no step for a range that is empty, reversed or not finite
        {5, 5, 0}, {10, 0, 0}, {0, std::numeric_limits<double>::infinity(), 0},
        {std::nan(""), 1, 0},
    };
    for (const Case& c : cases)
        EXPECT_DOUBLE_EQ(Axe::ajust_axe(c.min, c.max), c.step) << c.min << ".." << c.max;
}

TEST(AxeLabels, ValuesTextsAndPositions) {
    struct Case {
        double min, max;
        std::vector<std::string> labels;
        std::vector<int16_t> positions;  // on an axis 80 long
    } cases[] = {
        {0, 10, texts({"0", "2", "4", "6", "8", "10"}), {1, 17, 33, 49, 65, 81}},
        {-10, 10, texts({"-10", "-5", "0", "5", "10"}), {1, 21, 41, 61, 81}},
        // 9 labels planned, 8 made: the last lands at 7/8 of the axis
        {3, 10.5, texts({"3", "4", "5", "6", "7", "8", "9", "10"}), {1, 11, 21, 31, 41, 51, 61, 71}},
        // all negative: descends from the value nearest zero at the start
        {-100, -20, texts({"-20", "-30", "-40", "-50", "-60", "-70", "-80", "-90", "-100"}),
         {1, 11, 21, 31, 41, 51, 61, 71, 81}},
        // spanning zero from an unround min; the last passes max
        {-9, 15, texts({"-9", "-4", "1", "6", "11", "16"}), {1, 17, 33, 49, 65, 81}},
        // rounding dust at zero reads as 0
        {-0.6, 0.6, texts({"-0.6", "-0.4", "-0.2", "0", "0.2", "0.4", "0.6"}),
         {1, 14, 27, 41, 54, 67, 81}},
        // ranges of whole decimal steps start and end on a label, although
        // 0.6 / 0.2 comes out a little under 3 and 3 x 0.2 a little over 0.6
        {0, 0.6, texts({"0", "0.2", "0.4", "0.6"}), {1, 27, 54, 81}},
        {0.6, 1.4, texts({"0.6", "0.8", "1", "1.2", "1.4"}), {1, 21, 41, 61, 81}},
        {-0.6, 0, texts({"0", "-0.2", "-0.4", "-0.6"}), {1, 27, 54, 81}},
        {-3, -2.98, texts({"-2.98", "-3"}), {1, 81}},
    };
    for (const Case& c : cases) {
        Axe a = automatic(c.min, c.max, 0, 80);
        EXPECT_EQ(a.labels, c.labels) << c.min << ".." << c.max;
        EXPECT_EQ(a.label_pos, c.positions) << c.min << ".." << c.max;
        EXPECT_EQ(a.n_labels, int(c.labels.size()));
        EXPECT_EQ(a.n_ticks, 0);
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
    // step 0.2: 0.6 is the only multiple made, the next passes 0.76
    Axe a = automatic(0.61, 0.76, 2);
    EXPECT_EQ(a.labels, texts({"0.6"}));
    EXPECT_EQ(a.tick_pos, std::vector<int16_t>{1});
}

TEST(AxeLabels, HopelessRangeMakesNoLabels) {
    const double inf = std::numeric_limits<double>::infinity();
    struct Case { double min, max; } cases[] = {
        {10, 0}, {0, inf}, {-inf, 0}, {std::nan(""), 5}, {0, std::nan("")},
        {-1e308, 1e308}, {0, 5e-324},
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
