// A first program: a figure, a stroke-font text and a chart with four axes
// on an RGB canvas, saved as first.png in the folder given.   first OUTDIR
#include <cstdio>
#include <string>

#include <quaverna/charts/graf.h>
#include <quaverna/platform/canvas.h>
#include <quaverna/platform/imagefile.h>

int main(int argc, char** argv) {
    if (argc != 2) return std::fprintf(stderr, "usage: first OUTDIR\n"), 2;
    quaverna::Canvas canvas(400, 300);
    quaverna::Graf g(&canvas);  // a painter that also draws charts
    g.setcolor(4);
    g.rectangle(10, 10, 390, 290);  // a figure
    if (quaverna::Result font = g.load_font("trip.chr"); !font)
        std::fprintf(stderr, "first: %s\n", font.message().c_str());
    g.moveto(30, 50);
    g.outtext("Hello", 0);  // stroke-font text
    const double x[] = {1, 2, 3, 4}, y[] = {3, 1, 4, 2};
    g.set_graf_clip(150, 80, 349, 249);
    g.set_graf_scale(0, 0, 5, 5);
    for (int axis : {quaverna::AXIS_BOTTOM, quaverna::AXIS_TOP})  // automatic: range 0 ... 5
        g.set_axe(axis, g.plot_width(), 0, 5, 0, nullptr, 1, nullptr, nullptr, 0);
    for (int axis : {quaverna::AXIS_LEFT, quaverna::AXIS_RIGHT})
        g.set_axe(axis, g.plot_height(), 0, 5, 0, nullptr, 1, nullptr, nullptr, 0);
    g.show_axes(1, 1, -1, 0, 1, 1, 15);  // four automatic axes, no grid
    g.setcolor(2);
    g.plot_data(x, y, 4, quaverna::CHART_LINE_MARKER, 2);
    quaverna::Result saved = quaverna::save_png(canvas, std::string(argv[1]) + "/first.png");
    if (!saved) std::fprintf(stderr, "first: %s\n", saved.message().c_str());
    return saved ? 0 : 1;
}
