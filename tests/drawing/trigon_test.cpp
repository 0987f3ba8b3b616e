#include "quaverna/drawing/trigon.h"

#include <climits>

#include <gtest/gtest.h>

using namespace quaverna;

TEST(Trigonometry, TellingRowsAndFolding) {
    // 30 and 210 truncate to +-499, 330 to -500: a rounded table fails here.
    struct Case { int angle; int sine; } kCases[] = {
        {0, 0},      {1, 17},     {30, 499},   {45, 707},  {60, 866},   {89, 999},
        {90, 1000},  {150, 499},  {180, 0},    {210, -499}, {270, -1000}, {330, -500},
        {359, -17},  {360, 0},    {450, 1000}, {720, 0},   {-90, -1000}, {-1, -17},
        {-360, 0},   {-30, -500}, {1000000, Trigonometry().sin(1000000 % 360)},
    };
    const Trigonometry t;
    ASSERT_EQ(t.table.size(), 362u);
    for (const Case& c : kCases) EXPECT_EQ(t.sin(c.angle), c.sine) << "sin " << c.angle;
    EXPECT_EQ(t.cos(0), 1000);
    EXPECT_EQ(t.cos(90), 0);
    EXPECT_EQ(t.cos(180), -1000);
    EXPECT_EQ(t.cos(INT_MIN), t.sin(90 - INT_MIN % 360)) << "no overflow forming 90 - angle";
}
