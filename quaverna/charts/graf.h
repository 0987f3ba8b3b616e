#pragma once
// The chart plotter Graf: data ranges to pixels, the chart types, markers, grid and axes.
#include "quaverna/fileio/language_level.h"
#include <string>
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
    Result show_axes(int axis_colour, int label_colour, int grid_style, int grid_colour, int thickness,
                     int tick_thickness, int mask);

    // ---- chart furniture
    // Base-10 logarithmic axes: each axis of mask is labelled at the
    // decades of its range with minor ticks at 2 ... 9 times each, and the
    // data are mapped by their logarithm along x when mask holds
    // AXIS_BOTTOM, along y when it holds AXIS_LEFT (a value or range end at
    // or below 0 maps to the low edge). calc_scale with mode > 0 rounds
    // such a range out to whole decades. Set before set_axe; 0 for linear.
    void set_log_axes(int mask);
    bool log_x() const { return (log_labels() & AXIS_BOTTOM) != 0; }
    bool log_y() const { return (log_labels() & AXIS_LEFT) != 0; }

    // A title beside the labels of an axis (which: one axis bit), drawn by
    // show_axes in the label colour and font: centred along the axis,
    // outside its labels; on a left or right axis turned to run upward
    // unless turned is 0, then horizontal above the axis' top end. Empty
    // text: no title.
    void set_axis_title(int which, const std::string& text, int turned = 1);
    // A title centred above the chart (above a top axis and its title when
    // one is drawn), at twice the label size; drawn by show_axes.
    void set_chart_title(const std::string& text);

    // A legend: each add_legend makes an entry of the text and a sample of
    // plot type `type` (1 ... 3: a line and/or marker `marker`; 4 ... 6: a
    // bar) in the pen, fill and marker size the painter has now, so call it
    // beside the plot_data it describes. show_legend draws the entries in a
    // box, in a corner of the plot rectangle (LEGEND_TOP_LEFT ...) or with
    // its top-left corner at (x, y) (LEGEND_AT), framed in frame_colour,
    // filled with fill_colour (-1: not filled), the texts in text_colour in
    // the label font; then the entries are forgotten. It leaves the
    // painter's settings as they were. A failure says the font did not load
    // (the box and samples are drawn all the same).
    enum : int {
        LEGEND_AT = 0,
        LEGEND_TOP_LEFT = 1,
        LEGEND_TOP_RIGHT = 2,
        LEGEND_BOTTOM_LEFT = 3,
        LEGEND_BOTTOM_RIGHT = 4
    };
    void add_legend(const std::string& text, int type, int marker);
    Result show_legend(int where, int frame_colour, int text_colour, int fill_colour, int x = 0, int y = 0);
    void clear_legend() { legend_.clear(); }
    std::size_t legend_entries() const { return legend_.size(); }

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
    struct LegendEntry {
        std::string text;
        int type, marker, marker_size;
        Settings pen;
    };
    struct Title {
        std::string text;
        int turned = 1;
    };
    // The titles of show_axes, after the axes of mask.
    void show_titles(int label_colour, int mask);
    // How far the labels of the axis in slot reach out from it, in pixels.
    int label_reach(int slot);
    double log_fraction(double v, double lo, double hi) const;

    Title axis_title_[4];
    std::string chart_title_;
    std::vector<LegendEntry> legend_;

    void bars(const double* x, const double* y, int n, std::vector<int>* bar_count);
    void bars3d(const double* x, const double* y, int n, std::vector<int>* bar_count);
    void stacked(const double* x, const double* stack, int n);
    // Pixel of the zero line above the bottom edge, for bars.
    int zero_offset() const;
    // The unrounded pixel of x, before the bar offsets are added.
    double x_pixel(double x) const;
};

}  // namespace quaverna
