#include "quaverna/drawing/trigon.h"

#include <climits>
#include <cmath>
#include <limits>

#include <gtest/gtest.h>

using namespace quaverna;

TEST(Trigonometry, TellingRowsAndFolding) {
    // 30 and 210 truncate to +-499, 330 to -500: a rounded table fails here.
    struct Case {
        int angle;
        int sine;
    } kCases[] = {
        {0, 0},      {1, 17},      {30, 499},
        {45, 707},   {60, 866},    {89, 999},
        {90, 1000},  {150, 499},   {180, 0},
        {210, -499}, {270, -1000}, {330, -500},
        {359, -17},  {360, 0},     {450, 1000},
        {720, 0},    {-90, -1000}, {-1, -17},
        {-360, 0},   {-30, -500},  {1000000, Trigonometry().sin(1000000 % 360)},
    };
    const Trigonometry t;
    ASSERT_EQ(t.table.size(), 362u);
    for (const Case& c : kCases) EXPECT_EQ(t.sin(c.angle), c.sine) << "sin " << c.angle;
    EXPECT_EQ(t.cos(0), 1000);
    EXPECT_EQ(t.cos(90), 0);
    EXPECT_EQ(t.cos(180), -1000);
    EXPECT_EQ(t.cos(INT_MIN), t.sin(90 - INT_MIN % 360)) << "no overflow forming 90 - angle";
}

// The table is written out; where long double is the x87 80-bit type, the
// formula it came from must still give every entry.
TEST(Trigonometry, TableIsTheExtendedPrecisionFormula) {
    if (std::numeric_limits<long double>::digits != 64) GTEST_SKIP() << "long double is not the x87 extended type here";
    const Trigonometry t;
    for (double b = 0.0; b < 360.0; b += 1.0) {
        const double r = double(b * static_cast<long double>(6.283185307179586) / 360.0L);
        const auto want = int16_t(std::sin(static_cast<long double>(r)) * 1000.0L);
        EXPECT_EQ(t.table[int(b)], want) << "sin " << b;
    }
    EXPECT_EQ(t.table[360], 0);
}

// On any processor: each entry is the truncated sine in double, except where
// sin x 1000 is an integer and only the rounding of the angle decides (those
// are the telling rows above).
TEST(Trigonometry, TableIsTheTruncatedSineEverywhere) {
    const Trigonometry t;
    for (int i = 0; i <= 360; ++i) {
        const double exact = std::sin(i * 6.283185307179586 / 360.0) * 1000.0;
        if (std::fabs(exact - std::round(exact)) < 1e-6) continue;
        EXPECT_EQ(t.table[i], int16_t(exact)) << "sin " << i;
    }
}
