#include <gtest/gtest.h>

#include "quaverna/platform/plotter.h"

using namespace quaverna;

TEST(Plotter, Placeholder) { EXPECT_EQ(Plotter(10, 10).size(), 0u); }
