/*
 * Maps data values to pixels in a clip rectangle and draws series, markers, zero lines, grid and
 * axes there. The rectangle comes first, then the ranges, given directly or fitted by calc_scale,
 * because px and py read both at each call. plot_data picks the drawing routine by chart type.
 * Series of bars share a vector of counters that the caller keeps between calls, which sets them
 * side by side; stacked series share an array that get_stacked advances before each one is
 * plotted.
 */
#include "quaverna/charts/graf.h"

#include <algorithm>
#include <cmath>
#include <iterator>

#include "quaverna/drawing/settings_guard.h"

namespace quaverna {

namespace {

// Scratch points of one figure: drawpoly turns them into device coordinates
// in place, so every figure is built afresh.
struct Figure {
    // Room for 13 points, which markers 5 and 7 fill completely: 12 corners and the first one
    // again to close the outline. A larger shape needs a larger array.
    int points[2 * 13];
    int n = 0;
    void add(int x, int y) {
        points[2 * n] = x;
        points[2 * n + 1] = y;
        ++n;
    }
};

}  // namespace

void Graf::set_graf_clip(int x1, int y1, int x2, int y2) {
    clip_x1 = sat16(x1);
    clip_y1 = sat16(y1);
    clip_x2 = sat16(x2);
    clip_y2 = sat16(y2);
}

void Graf::set_graf_scale(double x_min, double y_min, double x_max, double y_max) {
    this->x_min = x_min;
    this->y_min = y_min;
    this->x_max = x_max;
    this->y_max = y_max;
}

// Fits the range of one axis to n values. A mode above 0 widens the present range, whatever reset
// says, and rounds it outward to label steps or decades. Otherwise reset replaces the range by the
// bare minimum and maximum, and without reset it is only widened. A negative mode for the y axis
// also changes the x range, so x has to be scaled first. An empty plot or no data changes nothing.
void Graf::calc_scale(const double* data, int y_axis, int reset, int n, int mode) {
    int w = plot_width(), h = plot_height();
    if (w == 0 || h == 0 || !data || n <= 0) return;
    auto [lo_it, hi_it] = std::minmax_element(data, data + n);
    double lo = *lo_it, hi = *hi_it;

    if (mode < 0 && y_axis) {
        // Two bar widths of room, in x data units, beside the outer bars.
        double m = (x_max - x_min) * marker_size * 2.0 / w;
        // Negative bars grow leftward and positive ones rightward, so an end gets room only if its
        // bar points outward. A range of 10, marker_size 5 and a width of 200 give m = 0.5.
        if (data[0] < 0) x_min -= m;
        if (data[n - 1] > 0) x_max += m;
    }
    double& min = y_axis ? y_min : x_min;
    double& max = y_axis ? y_max : x_max;
    if (reset && mode <= 0) {
        min = lo;
        max = hi;
        return;
    }
    min = std::min(min, lo);
    max = std::max(max, hi);
    if (mode > 0 && (y_axis ? log_y() : log_x())) {
        // Whole decades; a range that reaches 0 or below has none.
        if (min > 0 && max >= min) {
            // The 1e-9 keeps a limit that already is a power of ten from moving a whole decade
            // through rounding. A range of 3 to 250 becomes 1 to 1000.
            max = std::pow(10.0, std::ceil(std::log10(max) - 1e-9));
            min = std::pow(10.0, std::floor(std::log10(min) + 1e-9));
        }
    } else if (mode > 0) {
        // Limits of 3 and 47 give the step 10 and so the range 0 to 50. An empty range has step 0
        // and stays as it is.
        double step = Axe::ajust_axe(min, max);
        if (step > 0) {
            max = step * std::ceil(max / step);
            min = step * std::floor(min / step);
        }
    }
}

// How far v lies from lo to hi by logarithm: 10 on an axis of 1 to 1000 gives a third. A value or
// range without a logarithm gives 0, the start of the axis, instead of a NaN.
double Graf::log_fraction(double v, double lo, double hi) const {
    if (!(v > 0) || !(lo > 0) || !(hi > lo)) return 0;
    return (std::log10(v) - std::log10(lo)) / (std::log10(hi) - std::log10(lo));
}

// Left as a double so that the bar routines can add their offsets before the conversion to 16
// bits. An empty range puts each value on the left edge and avoids a division by zero.
double Graf::x_pixel(double x) const {
    if (x_max == x_min) return clip_x1;
    if (log_x()) return plot_width() * log_fraction(x, x_min, x_max) + clip_x1;
    return plot_width() * (x - x_min) / (x_max - x_min) + clip_x1;
}

int Graf::px(double x) const { return sat16_from_double(x_pixel(x)); }

// Pixel rows grow downward, so y_min falls on clip_y2 and larger values are subtracted from there.
int Graf::py(double y) const {
    if (y_max == y_min) return clip_y2;
    if (log_y()) return sat16_from_double(clip_y2 - plot_height() * log_fraction(y, y_min, y_max));
    return sat16_from_double(clip_y2 - plot_height() * (y - y_min) / (y_max - y_min));
}

// Height of the value 0 above clip_y2, where bars have their foot. If 0 is outside the range, the
// nearer edge takes its place. A range of -20 to 80 on 200 pixels gives 40.
int Graf::zero_offset() const {
    if (y_min > 0 || log_y()) return 0;  // a logarithmic axis has no 0: bars stand on its bottom
    if (y_max < 0) return plot_height();
    if (y_max == y_min) return 0;
    return sat16_from_double(plot_height() * (-y_min) / (y_max - y_min));
}

// For CHART_STACKED, y is the array kept by get_stacked, with kStackFields numbers per point; the
// other types read one number per point.
void Graf::plot_data(const double* x, const double* y, int n, int type, int marker, std::vector<int>* bar_count) {
    if (!x || !y || n <= 0) return;
    moveto(px(x[0]), py(y[0]));
    // Two counters per point, negative bars at 2i and the others at 2i + 1. The vector only grows,
    // so the counts of earlier series remain and the next bars stand beside theirs.
    if (bar_count && int(bar_count->size()) < 2 * n) bar_count->resize(2 * n, 0);
    switch (type) {
    case CHART_LINE:
    case CHART_LINE_MARKER:
        for (int i = 0; i < n; ++i) lineto(px(x[i]), py(y[i]));
        if (type == CHART_LINE) break;
        [[fallthrough]];
    case CHART_MARKER:
        for (int i = 0; i < n; ++i) show_marker(marker, loc(px(x[i]), py(y[i])));
        break;
    case CHART_BAR: bars(x, y, n, bar_count); break;
    case CHART_BAR3D: bars3d(x, y, n, bar_count); break;
    case CHART_STACKED: stacked(x, y, n); break;
    default: break;
    }
}

void Graf::bars(const double* x, const double* y, int n, std::vector<int>* bar_count) {
    // The counters decide where a bar stands, so without them nothing is drawn.
    if (!bar_count) return;
    const int b = marker_size;
    const int bottom = clip_y2 - zero_offset();
    for (int i = 0; i < n; ++i) {
        int up = y[i] >= 0 ? 1 : 0;
        int sg = up ? 1 : -1;
        // Counted before use, so k starts at 1. With b = 10 and x at pixel 100, non-negative bars
        // start at 100 and 110, negative ones at 85 and 75.
        int k = ++(*bar_count)[2 * i + up];
        // Non-negative bars stack rightward from x, negative ones leftward.
        int left = sat16_from_double(x_pixel(x[i]) + (sg * k - 1) * b - (1 - up) * ((sg * b) / 2));
        bar3d(left, py(y[i]), left + b, bottom, 0, 1);
    }
}

void Graf::bars3d(const double* x, const double* y, int n, std::vector<int>* bar_count) {
    const int b = marker_size;
    const int depth = b / 2;
    const int base = clip_y2 - zero_offset();
    for (int i = 0; i < n; ++i) {
        int up = y[i] >= 0 ? 1 : 0;
        int sg = up ? 1 : -1;
        // Without counters k stays 0, and bars of the same sign from several series fall on the
        // same place.
        int k = bar_count ? ++(*bar_count)[2 * i + up] : 0;
        int left = sat16_from_double(x_pixel(x[i]) + (sg * k - 1) * b - (1 - up) * ((sg * b) / 2));
        int right = left + b;
        // Negative bars sink by half the depth, so their lid shows below the
        // zero line.
        int d = up ? 0 : depth;
        int top = py(y[i]) + d;
        int bottom = base + d;
        // Read after the increment above, so a count of 1 means that this bar is itself the first.
        bool first_negative = !bar_count || (*bar_count)[2 * i] == 1;
        if (up || first_negative) {
            bar3d(left, top, right, bottom, depth, 1);
            continue;
        }
        // A negative bar behind the first one at its category: its side is
        // hidden, only the front and the lower face show.
        Figure front;
        front.add(left, top);
        front.add(right, top);
        front.add(right, bottom);
        front.add(left, bottom);
        front.add(left, top);
        fillpoly(front.n, front.points);
        Figure face;
        face.add(right, bottom);
        face.add(right + depth, bottom - depth);
        face.add(left + depth, bottom - depth);
        face.add(left, bottom);
        face.add(right, bottom);
        drawpoly(face.n, face.points);
    }
}

// Draws only the newest segment on each side, from the previous total to the present one. Where
// both fall on the same pixel row there is nothing to draw.
void Graf::stacked(const double* x, const double* stack, int n) {
    const int b = marker_size;
    const int depth = b / 2;
    for (int i = 0; i < n; ++i) {
        const double* s = stack + kStackFields * i;
        if (s[STACK_NEG_TOTAL] != 0) {
            // Negative stacks stand left of x, half a bar lower.
            int unclamped = sat16_from_double(x_pixel(x[i]) - b);
            int ya = py(s[STACK_NEG_TOTAL]) + b / 2;
            int yb = py(s[STACK_NEG_PREV]) + b / 2;
            // Only the left edge is held at 0; the right edge keeps its place, so a bar that
            // starts off the picture gets narrower instead of shifting.
            if (ya != yb) bar3d(std::max(0, unclamped), ya, unclamped + b, yb, depth, s[STACK_NEG_PREV] == 0 ? 1 : 0);
        }
        if (s[STACK_POS_TOTAL] >= 0) {
            int unclamped = px(x[i]);
            int ya = py(s[STACK_POS_TOTAL]);
            int yb = py(s[STACK_POS_PREV]);
            if (ya != yb) bar3d(std::max(0, unclamped), ya, unclamped + b, yb, depth, 1);
        }
    }
}

// Adds one series to the running totals; call it once per series, before plotting, on an array
// that began as zeros. The values 3, -2 and 4 at one point leave a positive segment from 3 to 7
// and a negative one from -2 to -2, which is not drawn.
void Graf::get_stacked(const double* values, double* stack, int n) {
    if (!values || !stack) return;
    for (int i = 0; i < n; ++i) {
        double* s = stack + kStackFields * i;
        double v = values[i];
        // Only the side just extended gets a segment of non-zero height.
        if (v >= 0) {
            s[STACK_POS_PREV] = s[STACK_POS_TOTAL];
            s[STACK_POS_TOTAL] += v;
            s[STACK_NEG_PREV] = s[STACK_NEG_TOTAL];
        } else {
            s[STACK_NEG_PREV] = s[STACK_NEG_TOTAL];
            s[STACK_NEG_TOTAL] += v;
            s[STACK_POS_PREV] = s[STACK_POS_TOTAL];
        }
    }
}

// Draws a marker that reaches marker_size pixels to each side of its centre. Types 1 to 8 switch
// the fill on, 9 to 11 use it as the caller left it, and an unknown type draws nothing.
void Graf::show_marker(int type, loc centre) {
    const int s = marker_size, h = s / 2;
    const int cx = centre.x, cy = centre.y;
    struct Offset {
        int x, y;
    };
    auto polygon = [&](std::initializer_list<Offset> offsets) {
        Figure f;
        for (Offset o : offsets) f.add(cx + o.x, cy + o.y);
        drawpoly(f.n, f.points);
    };
    const std::initializer_list<Offset> hexagon = {{-s, 0}, {-h, -s}, {h, -s}, {s, 0}, {h, s}, {-h, s}, {-s, 0}};
    const std::initializer_list<Offset> triangle = {{-s, s}, {s, s}, {0, -s}, {-s, s}};

    int saved_fill = fill;
    if (type >= 1 && type <= 8) fill = 1;
    switch (type) {
    case 0: putpixel(cx, cy); break;
    case 1: polygon({{-s, -s}, {s, -s}, {s, s}, {-s, s}}); break;
    case 2:
    case 11: polygon(hexagon); break;
    case 3:
    case 9: polygon(triangle); break;
    case 4:
        polygon({{-2 * s / 3, s},
                 {0, s / 3},
                 {2 * s / 3, s},
                 {h, s / 4},
                 {s, -s / 3},
                 {s / 3, -s / 3},
                 {0, -s},
                 {-s / 3, -s / 3},
                 {-s, -s / 3},
                 {-h, s / 4},
                 {-2 * s / 3, s}});
        break;
    case 5:
        polygon({{0, -s},
                 {h, -h},
                 {s, -h},
                 {3 * s / 4, 0},
                 {s, h},
                 {h, h},
                 {0, s},
                 {-h, h},
                 {-s, h},
                 {-3 * s / 4, 0},
                 {-s, -h},
                 {-h, -h},
                 {0, -s}});
        break;
    case 6:
        polygon({{-h, -s}, {h, -s}, {h, s}, {-h, s}, {-h, -s}});
        polygon({{-s, -h}, {s, -h}, {s, h}, {-s, h}, {-s, -h}});
        break;
    case 7:
        polygon({{0, -h},
                 {h, -s},
                 {s, -h},
                 {h, 0},
                 {s, h},
                 {h, s},
                 {0, h},
                 {-h, s},
                 {-s, h},
                 {-h, 0},
                 {-s, -h},
                 {-h, -s},
                 {0, -h}});
        break;
    case 8: polygon({{0, -s}, {s, 0}, {0, s}, {-s, 0}, {0, -s}}); break;
    case 10: rectangle(cx - s, cy - s, cx + s, cy + s); break;
    default: break;
    }
    // Each case has to end in break, not return, or the changed fill would stay with the caller.
    fill = saved_fill;
}

// Draws the two zero lines across the plot. A line whose zero lies outside the range moves to the
// nearer edge: with all x below 0 it stands at the right.
void Graf::cross() {
    const int w = plot_width(), h = plot_height();
    int x0, y0;
    if (x_max < 0) x0 = clip_x2;
    else if (x_min > 0 || x_max == x_min) x0 = clip_x1;
    else x0 = sat16_from_double(clip_x1 - w * x_min / (x_max - x_min));
    if (y_max < 0) y0 = clip_y1;
    else if (y_min > 0 || y_max == y_min) y0 = clip_y2;
    else y0 = sat16_from_double(h * y_min / (y_max - y_min) + clip_y2 + 1);
    moveto(clip_x1, y0);
    lineto(clip_x2, y0);
    moveto(x0, clip_y1);
    lineto(x0, clip_y2);
}

// Draws the grid first, so that the axes and then the titles lie over it. A font failure is
// reported only after everything has been drawn.
Result Graf::show_axes(int axis_colour, int label_colour, int grid_style, int grid_colour, int thickness,
                       int tick_thickness, int mask) {
    // The axes draw through the global drawTool; a chart points it at
    // itself for as long as its axes draw, and gives the caller's value back.
    const KeepValue<QV_Paint*> draw_tool(drawTool, this);
    setcolor(grid_colour);
    HV_Axes* bottom = get_axe(AXIS_BOTTOM);
    HV_Axes* left = get_axe(AXIS_LEFT);
    // The grid follows the ticks in tick_pos of the bottom and left axes, so it needs both; a
    // grid_style of -1 turns it off.
    if (grid_style != -1 && bottom && left) {
        setlinestyle(tick_thickness, grid_style);
        // The first tick of a manual axis, and a tick at the start of an
        // automatic one, would draw over the frame's other axis.
        auto skipped = [](const HV_Axes& a, size_t i) { return a.automatic ? a.tick_pos[i] <= 1 : i == 0; };
        for (size_t i = 0; i < bottom->tick_pos.size(); ++i) {
            if (skipped(*bottom, i)) continue;
            int tick = bottom->tick_pos[i];
            int x = clip_x1 + tick;
            moveto(x, clip_y1);
            lineto(x, clip_y2);
        }
        for (size_t i = 0; i < left->tick_pos.size(); ++i) {
            if (skipped(*left, i)) continue;
            int tick = left->tick_pos[i];
            // Ticks of the left axis count upward from its lower end. With clip_y1 = 10, length
            // 200 and tick 51 the line is at y = 159.
            int y = clip_y1 + left->length - tick;
            moveto(clip_x1, y);
            lineto(clip_x2, y);
        }
        // Back to style 0, so that the grid's style does not carry over into the axes.
        setlinestyle(tick_thickness, 0);
    }
    const loc origins[4] = {loc(clip_x1, clip_y2 + 1), loc(clip_x1, clip_y1), loc(clip_x1, clip_y1),
                            loc(clip_x2 + 1, clip_y1)};
    bool labels_ok = true;
    // One call per axis, since each slot has its own origin. labels_ok stands last so that a
    // failure does not keep the remaining axes from being drawn.
    for (int slot = 0; slot < 4; ++slot) {
        int bit = 1 << slot;
        if (mask & bit)
            labels_ok = show(origins[slot], axis_colour, label_colour, thickness, tick_thickness, bit) && labels_ok;
    }
    show_titles(label_colour, mask);
    if (labels_ok) return Result();
    // Asked again for the reason; the code the axes left stays for callers
    // that read it.
    const int code = qv_error_code;
    Result why = load_font(HV_Axes::kLabelFont);
    qv_error_code = code;
    // This second load succeeded and so gives no reason; the font's name is reported instead.
    if (why) return Result::failure(HV_Axes::kLabelFont, "the axis labels' font did not load");
    return Result::failure(why.file(), "the axis labels' font did not load: " + why.reason());
}

}  // namespace quaverna
