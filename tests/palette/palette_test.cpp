/*
 * Checks palette lookup, index clamping and the packing of colour values.
 */
#include <gtest/gtest.h>

#include "quaverna/platform/palette.h"

using namespace quaverna;

// Entries are compared as plain numbers, not by likeness: 0x123456 gives green 0x00FF00, the
// largest value not above it.
TEST(Palette, NearestIndexIsLargestEntryNotAbove) {
    struct Case {
        uint32_t rgb;
        int index;
    } cases[] = {
        {0x000000, 0},
        {0xFFFFFF, 15},
        {0x00FF00, 10},
        {0x123456, 10},
        {0x0000FF, 12},
        {0x000100, 12},
        {rgb_value(0, 0, 200), 7},
        {rgb_value(255, 0, 0), 12},
        {0xFFFFFFFF, 15},
    };
    for (const Case& c : cases) EXPECT_EQ(nearest_palette_index(c.rgb), c.index) << std::hex << c.rgb;
}

TEST(Palette, IndicesOutsideTheTableAreClamped) {
    EXPECT_EQ(palette_rgb(-1), tricolors[0].rgb);
    EXPECT_EQ(palette_rgb(16), tricolors[15].rgb);
    EXPECT_EQ(palette_rgb(32767), tricolors[15].rgb);
    // Each part keeps its low eight bits, red lowest: 0xFF, 0xFF, 0x02.
    EXPECT_EQ(rgb_value(0x1FF, -1, 2), 0x02FFFFu);
}
