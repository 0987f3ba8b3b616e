// A chart draws its axes with its own painter, whatever the global drawTool
// points at, and leaves drawTool as the caller had it.
#include <gtest/gtest.h>

#include "quaverna/charts/graf.h"
#include "quaverna/platform/recorder.h"

using namespace quaverna;

TEST(ChartAxes, DrawWithTheChartsOwnPainterAndGiveDrawToolBack) {
    Recorder other_device;
    QV_Paint other(&other_device);
    for (QV_Paint* before : {static_cast<QV_Paint*>(nullptr), &other}) {
        SCOPED_TRACE(before == nullptr ? "drawTool null" : "drawTool another painter");
        drawTool = before;
        Recorder rec;
        Graf g(&rec);
        g.set_graf_clip(10, 10, 109, 109);
        g.set_graf_scale(0, 0, 10, 10);
        g.set_axe(AXIS_BOTTOM, 100, 0, 10, 0, nullptr, 2, nullptr, nullptr, 0);
        g.set_axe(AXIS_LEFT, 100, 0, 10, 0, nullptr, 2, nullptr, nullptr, 0);
        g.show_axes(14, 12, -1, 7, 1, 1, AXIS_BOTTOM | AXIS_LEFT);
        EXPECT_EQ(drawTool, before);
        EXPECT_TRUE(other_device.calls().empty());
        int lines = 0;
        for (const RecordedCall& c : rec.calls()) lines += c.op == RecordedCall::Op::lineto;
        // two axis lines, their ticks and the labels' strokes
        EXPECT_GT(lines, 20);
        EXPECT_EQ(rec.pen().colour, 12) << "the labels' colour stays, as scripts expect";
    }
    drawTool = nullptr;
}
