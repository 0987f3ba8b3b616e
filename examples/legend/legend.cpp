// Chart furniture: a two-axis line chart of two towns' monthly temperatures
// (degrees C on the left, F on the right, both labels formatted) with a
// legend, axis titles and a chart title; below it the rain as bars with
// their legend, and a logarithmic chart. Written as PNG, SVG and PDF.
//   legend OUTDIR
#include <cstdio>
#include <string>
#include <vector>

#include <quaverna/charts/graf.h>
#include <quaverna/platform/canvas.h>
#include <quaverna/platform/imagefile.h>

using quaverna::Graf;
using quaverna::Result;

// Each show_axes and show_legend says when its font did not load.
static void report(const Result& r, bool& ok) {
    if (!r) std::fprintf(stderr, "legend: %s\n", r.message().c_str());
    ok = ok && r.ok();
}

static bool draw(Graf& g) {
    using namespace quaverna;  // AXIS_..., CHART_...
    bool ok = true;
    const double month[] = {1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12};
    const double north[] = {-3.5, -2, 2.5, 7, 12, 15.5, 17, 16.5, 12.5, 7.5, 2.5, -1.5};
    const double south[] = {4, 5, 8, 11.5, 15.5, 19.5, 22, 21.5, 18, 13.5, 8.5, 5};
    const double rain_n[] = {48, 35, 40, 38, 52, 60, 72, 75, 58, 62, 60, 55};
    const double rain_s[] = {80, 65, 60, 55, 45, 30, 18, 22, 40, 70, 90, 85};

    // The temperatures: degrees C on the left, the same in F on the right.
    g.set_graf_clip(70, 50, 569, 229);
    g.set_graf_scale(0.5, -5, 12.5, 25);
    g.set_chart_title("Two towns, month by month");
    g.set_axis_title(AXIS_BOTTOM, "month");
    g.set_axis_title(AXIS_LEFT, "degrees C");
    g.set_axis_title(AXIS_RIGHT, "degrees F");
    g.set_label_format(AXIS_LEFT, "%+.0f");
    g.set_label_format(AXIS_RIGHT, "%.0f F");
    g.set_axe(AXIS_BOTTOM, g.plot_width(), 0.5, 12.5, 0, nullptr, 1, nullptr, nullptr, 0);
    g.set_axe(AXIS_LEFT, g.plot_height(), -5, 25, 0, nullptr, 2, nullptr, nullptr, 0);
    g.set_axe(AXIS_RIGHT, g.plot_height(), -5 * 1.8 + 32, 25 * 1.8 + 32, 0, nullptr, 2, nullptr, nullptr, 0);
    report(g.show_axes(0, 0, 1, 7, 1, 1, AXIS_BOTTOM | AXIS_LEFT | AXIS_RIGHT), ok);
    g.marker_size = 3;
    g.setcolor(9);
    g.setfillstyle(1, 9);
    g.plot_data(month, north, 12, CHART_LINE_MARKER, 1);
    g.add_legend("Northby", CHART_LINE_MARKER, 1);
    g.setcolor(12);
    g.setfillstyle(1, 12);
    g.plot_data(month, south, 12, CHART_LINE_MARKER, 3);
    g.add_legend("Southwick", CHART_LINE_MARKER, 3);
    report(g.show_legend(Graf::LEGEND_TOP_LEFT, 0, 0, 15), ok);

    // The rain as bars side by side, its legend in the upper right.
    g.set_graf_clip(70, 300, 329, 439);
    g.set_graf_scale(0.5, 0, 12.5, 100);
    g.set_chart_title("");
    g.set_axis_title(AXIS_RIGHT, "");
    g.set_axis_title(AXIS_LEFT, "mm");
    g.set_label_format(AXIS_LEFT, "%g");
    g.set_axe(AXIS_BOTTOM, g.plot_width(), 0.5, 12.5, 0, nullptr, 1, nullptr, nullptr, 0);
    g.set_axe(AXIS_LEFT, g.plot_height(), 0, 100, 0, nullptr, 2, nullptr, nullptr, 0);
    report(g.show_axes(0, 0, -1, 7, 1, 1, AXIS_BOTTOM | AXIS_LEFT), ok);
    g.marker_size = 8;
    std::vector<int> counters;
    g.setcolor(0);
    g.setfillstyle(1, 9);
    g.plot_data(month, rain_n, 12, CHART_BAR, 0, &counters);
    g.add_legend("Northby", CHART_BAR, 0);
    g.setfillstyle(1, 12);
    g.plot_data(month, rain_s, 12, CHART_BAR, 0, &counters);
    g.add_legend("Southwick", CHART_BAR, 0);
    report(g.show_legend(Graf::LEGEND_AT, 0, 0, 15, 200, 302), ok);

    // A logarithmic axis: labels at the decades, minor ticks at 2 ... 9.
    const double year[] = {1, 2, 3, 4, 5, 6, 7, 8};
    const double users[] = {3, 20, 150, 900, 4000, 30000, 120000, 800000};
    g.set_graf_clip(420, 300, 599, 439);
    g.set_graf_scale(0, 1, 9, 1e6);
    g.set_log_axes(AXIS_LEFT);
    g.set_axis_title(AXIS_LEFT, "users");
    g.set_axis_title(AXIS_BOTTOM, "year");
    g.set_label_format(AXIS_LEFT, "%.0e");
    g.set_axe(AXIS_BOTTOM, g.plot_width(), 0, 9, 0, nullptr, 1, nullptr, nullptr, 0);
    g.set_axe(AXIS_LEFT, g.plot_height(), 1, 1e6, 0, nullptr, 0, nullptr, nullptr, 0);
    report(g.show_axes(0, 0, 1, 7, 1, 1, AXIS_BOTTOM | AXIS_LEFT), ok);
    g.setcolor(2);
    g.setfillstyle(1, 2);
    g.marker_size = 3;
    g.plot_data(year, users, 8, CHART_LINE_MARKER, 8);
    g.set_log_axes(0);
    return ok;
}

int main(int argc, char** argv) {
    if (argc != 2) {
        std::fprintf(stderr, "usage: legend OUTDIR\n");
        return 2;
    }
    const std::string dir = std::string(argv[1]) + "/";
    quaverna::Canvas canvas(640, 480);
    Graf g(&canvas);
    g.setfillstyle(1, 15);
    g.fill = 1;
    g.rectangle(0, 0, 639, 479);  // a white ground
    g.fill = 0;
    bool ok = draw(g);
    for (const Result& saved :
         {quaverna::save_png(canvas, dir + "legend.png"), quaverna::save_svg(canvas, dir + "legend.svg"),
          quaverna::save_pdf(canvas, dir + "legend.pdf")}) {
        report(saved, ok);
    }
    return ok ? 0 : 1;
}
