// A chart with four axes: months below (manual labels), the month number
// above, the amount on the left and the same amount in per cent of 60 on
// the right; bars, a line with markers, and beside it a stacked chart. Written as a 16-colour screen (PNG) and an RGB canvas (PNG, SVG).
//   chart OUTDIR
#include <cstdio>
#include <string>
#include <vector>

#include <quaverna/charts/graf.h>
#include <quaverna/drawing/settings_guard.h>
#include <quaverna/platform/canvas.h>
#include <quaverna/platform/imagefile.h>
#include <quaverna/platform/screen16.h>

using namespace quaverna;

// Ok, or why the axes could not write their labels.
static Result draw_chart(Graf& g) {
    const double month[] = {1, 2, 3, 4, 5, 6};
    const double rain[] = {42, 35, 51, 28, 60, 47};
    const double sun[] = {20, 31, 38, 45, 52, 40};

    // The plot rectangle in pixels and the data ranges (calc_scale can
    // also find them from the data).
    g.set_graf_clip(60, 60, 339, 269);
    g.set_graf_scale(0, 0, 7, 70);
    const int w = g.plot_width(), h = g.plot_height();

    static const char* const kMonths[] = {"Jan", "Feb", "Mar", "Apr", "May", "Jun"};
    std::vector<int> at;
    for (double m : month) at.push_back(g.px(m) - g.clip_x1);
    // Manual axes (min == max): label positions and texts as given.
    g.set_axe(AXIS_BOTTOM, w, 0, 0, 6, at.data(), 6, at.data(), kMonths, 0);
    g.set_axe(AXIS_TOP, w, g.x_min, g.x_max, 0, nullptr, 1, nullptr, nullptr, 0);
    // Automatic axes (min != max): labels on round steps, 2 minor ticks each.
    g.set_axe(AXIS_LEFT, h, g.y_min, g.y_max, 0, nullptr, 2, nullptr, nullptr, 0);
    g.set_axe(AXIS_RIGHT, h, 0, 100 * g.y_max / 60, 0, nullptr, 1, nullptr, nullptr, 0);
    Result axes;  // says why, when the axes found no font for their labels
    {
        // show_axes leaves colour, font and justification as the axes set
        // them; the guard gives the caller's back at the end of the scope.
        PaintSettingsGuard keep(g);
        axes = g.show_axes(14, 15, 1, 8, 1, 1, AXIS_BOTTOM | AXIS_LEFT | AXIS_TOP | AXIS_RIGHT);
    }
    std::vector<int> counters;  // bar sets stand side by side
    g.setcolor(9);
    g.setfillstyle(1, 9);
    g.plot_data(month, rain, 6, CHART_BAR, 0, &counters);
    g.setcolor(14);
    g.setfillstyle(1, 14);
    g.plot_data(month, sun, 6, CHART_BAR, 0, &counters);
    g.marker_size = 4;
    g.setcolor(12);
    g.plot_data(month, sun, 6, CHART_LINE_MARKER, 3, nullptr);
    g.marker_size = 8;

    // The stacked chart: get_stacked adds a layer onto the table, and each
    // layer is drawn on top of the ones before.
    g.set_graf_clip(420, 60, 599, 249);
    g.set_graf_scale(0, 0, 7, 120);
    for (int i = 0; i < 6; ++i) at[i] = g.px(month[i]) - g.clip_x1;
    g.set_axe(AXIS_BOTTOM, g.plot_width(), 0, 0, 6, at.data(), 0, nullptr, kMonths, 1);
    g.set_axe(AXIS_LEFT, g.plot_height(), 0, 120, 0, nullptr, 2, nullptr, nullptr, 0);
    g.show_axes(14, 15, -1, 8, 1, 1, AXIS_BOTTOM | AXIS_LEFT);
    double stack[6 * kStackFields] = {};
    const double* layers[] = {rain, sun};
    const int colours[] = {9, 14};
    for (int k = 0; k < 2; ++k) {
        g.get_stacked(layers[k], stack, 6);
        g.setcolor(7);
        g.setfillstyle(1, colours[k]);
        g.plot_data(month, stack, 6, CHART_STACKED, 0, nullptr);
    }

    // The title in the font the axes left loaded, centred above the chart.
    g.setcolor(15);
    g.hjust = 1;
    g.vjust = 0;
    g.mult_x = g.mult_y = 2;
    g.moveto(320, 24);
    g.outtext("Rain and sun", 0);
    return axes;
}

int main(int argc, char** argv) {
    if (argc != 2) {
        std::fprintf(stderr, "usage: chart OUTDIR\n");
        return 2;
    }
    const std::string dir = std::string(argv[1]) + "/";

    Screen16 screen;
    screen.initgraph();
    Graf on_screen(&screen);
    bool ok = true;
    if (Result drawn = draw_chart(on_screen); !drawn) {
        std::fprintf(stderr, "chart: %s\n", drawn.message().c_str());
        ok = false;
    }

    Canvas canvas(640, 300);
    Graf on_canvas(&canvas);
    on_canvas.setfillstyle(1, 0);
    on_canvas.fill = 1;
    on_canvas.rectangle(0, 0, 639, 299);  // a black ground, as on the screen
    on_canvas.fill = 0;
    draw_chart(on_canvas);

    for (const Result& saved : {save_png(screen, dir + "chart-screen.png"), save_png(canvas, dir + "chart.png"),
                                save_svg(canvas, dir + "chart.svg")}) {
        if (!saved) std::fprintf(stderr, "chart: %s\n", saved.message().c_str());
        ok = ok && saved.ok();
    }
    return ok ? 0 : 1;
}
