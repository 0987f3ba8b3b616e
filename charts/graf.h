#pragma once
// The chart plotter Graf: data ranges to pixels, the chart types, markers, grid and axes.
#include "quaverna/fileio/language_level.h"
#include <vector>

#include "quaverna/charts/axes2.h"
#include "quaverna/drawing/bgipaint.h"

namespace quaverna {

// Plot types of Graf::plot_data.
enum : int {
    CHART_LINE = 1,
    CHART_MARKER = 2,
    CHART_LINE_MARKER = 3,
    CHART_BAR = 4,
    CHART_BAR3D = 5,
    CHART_STACKED = 6,
};

// One category of a stacked chart, as four doubles in this order.
enum : int { STACK_NEG_PREV = 0, STACK_POS_PREV = 1, STACK_NEG_TOTAL = 2, STACK_POS_TOTAL = 3 };
constexpr int kStackFields = 4;

// The chart plotter: a painter that maps data values into the plot rectangle
// and draws data sets, plus the zero cross, the grid and its own frame of
// four axes. Everything it plots goes through the painter's transform.
//
// Both bases have a setlinestyle: on a Graf it is the painter's own (the
// device line width and style); the frame's hooks, which act on drawTool,
// stay reachable as Axes2::setlinestyle and Axes2::line. Axes2::show draws
// through whatever drawTool is; show_axes draws through this chart.
class Graf : public QV_Paint, public Axes2 {
public:
    explicit Graf(Device* device = nullptr) : QV_Paint(device) {}

    using To_Paint::setlinestyle;

    // The plot rectangle, inclusive, in pixels.
    void set_graf_clip(int x1, int y1, int x2, int y2);
    void set_graf_scale(double x_min, double y_min, double x_max, double y_max);
    // Widens or sets the x range (y_axis 0) or the y range from n values.
    // mode < 0 on the y range first makes room for bars on the x range;
    // reset with mode <= 0 sets the range exactly; mode > 0 rounds outward
    // to whole label steps (a zero-width range is left unrounded).
    void calc_scale(const double* data, int y_axis, int reset, int n, int mode);
    // Draws n points of one data set. For CHART_STACKED, y is the stack
    // table (kStackFields doubles per category). bar_count holds two counters
    // per category (2i negative, 2i + 1 non-negative) so that successive bar
    // sets stand side by side; it is grown with zeros to 2n entries when
    // shorter. With no counters CHART_BAR draws nothing and CHART_BAR3D
    // takes every bar as the first at its category.
    void plot_data(const double* x, const double* y, int n, int type, int marker,
                   std::vector<int>* bar_count = nullptr);
    // Adds one layer of n values to the stack table (kStackFields per value).
    void get_stacked(const double* values, double* stack, int n);
    // Types 0 ... 11; others draw nothing.
    void show_marker(int type, loc centre);
    // The zero lines across the plot rectangle (its edges when 0 is outside
    // the range).
    void cross();
    // grid_style -1: no grid. The axes draw with this chart's own painter
    // whatever drawTool points at (it is set to this chart for the call and
    // given back after). Leaves the painter as the axes left it: colour
    // label_colour, font "litt.chr", the justification of the last labels
    // drawn, line width tick_thickness, solid. A failure says why the label
    // font did not load (the axes are drawn all the same, their labels in
    // the font loaded before, if any).
    Result show_axes(int axis_colour, int label_colour, int grid_style, int grid_colour,
                   int thickness, int tick_thickness, int mask);

    // Data value to pixel; a zero-width range maps everything to its low
    // edge.
    int px(double x) const;
    int py(double y) const;
    int plot_width() const { return clip_x2 - clip_x1 + 1; }
    int plot_height() const { return clip_y2 - clip_y1 + 1; }

    double x_min = 0, y_min = 0, x_max = 0, y_max = 0;
    int16_t clip_x1 = 0, clip_y1 = 0, clip_x2 = 0, clip_y2 = 0;
    int16_t marker_size = 8;  // marker half size and bar width

private:
    void bars(const double* x, const double* y, int n, std::vector<int>* bar_count);
    void bars3d(const double* x, const double* y, int n, std::vector<int>* bar_count);
    void stacked(const double* x, const double* stack, int n);
    // Pixel of the zero line above the bottom edge, for bars.
    int zero_offset() const;
    // The unrounded pixel of x, before the bar offsets are added.
    double x_pixel(double x) const;
};

}  // namespace quaverna
