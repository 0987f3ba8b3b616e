/*
 * Paints two scenes, a picture and a set of charts, by a fixed sequence of painter calls. Colour,
 * fill, zoom, rotation, plot rectangle and ranges persist between calls, so each helper works with
 * what the previous one left, and the scenes reset the rotation before they start. For a chart the
 * order is plot rectangle, ranges, axes, then data, because the axes are built from the current
 * size and ranges and the data are mapped through them.
 */
#include "quaverna/demo/drawtool.h"

#include <cmath>
#include <string>

namespace quaverna {

namespace {

constexpr char kBanner[] = "  QUAVERNA.GRAPHICS";
constexpr int kCategories = 5;
constexpr int kStackValues = kStackFields * kCategories;

}  // namespace

// For 1995, y is 1994 and days is 727810 + 498 - 19 + 4 = 728293, which leaves 6 after division by
// 7, so the result is 7, a Sunday.
int weekday_of_new_year(int year) {
    // Days before 1 January of `year` in the proleptic Gregorian calendar,
    // counted from a Monday.
    long y = long(year) - 1;
    // C++ division rounds toward zero, which would miscount leap days before year 1: for year 0, y
    // is -1 and -1 / 4 must give -1, not 0. The negative remainder below is lifted by 7 for the
    // same reason.
    auto div_floor = [](long a, long b) { return a / b - ((a % b != 0) && ((a < 0) != (b < 0))); };
    long days = 365 * y + div_floor(y, 4) - div_floor(y, 100) + div_floor(y, 400);
    long w = days % 7;
    if (w < 0) w += 7;
    return int(w) + 1;
}

// ---------------------------------------------------------------- drawing --

void Demo::draw_demo() {
    base_zoom = loc(100, 100);
    rotate(loc(0, 0), 0);
    setfillstyle(1, 15);
    fill = 1;
    set_zoom(0.1, 0.05);
    rectangle(0, 0, 5000, 10000);  // the white page, 500 x 500 on the device

    set_scroll(800, 500);
    bird();

    set_scroll(0, 500);
    set_zoom(0.35, 0.33);
    setcolor(0);
    load("trip.chr");
    calendar(80, 120, 1995, 0);

    load("lcom.chr");
    set_scroll(0, 0);
    zoom = loc(100, 100);
    setcolor(2);
    // Every letter is drawn at the same place, 230 right of the centre, and
    // turned there: from 180 degrees (left) over the top toward 0.
    const int length = int(sizeof kBanner) - 1;
    // The banner has 19 characters, so the whole-number step is 9 degrees and the last letter
    // stands at 180 - 18 * 9 = 18 degrees.
    const int step = 180 / length;
    for (int i = 0; i < length; ++i) {
        rotate(loc(250, 250), 180 - i * step);
        draw_char(480, 250, kBanner[i], 0);
    }
    rotate(loc(0, 0), 0);
}

void Demo::bird() {
    set_zoom(0.1, 0.05);
    setlinestyle(1, 0);
    setcolor(1);
    setfillstyle(1, 14);

    // Two rows of growing discs, radius 30 to 360, run toward each other: the centres go from y
    // 860 down to 1520 and from 2240 up to 1580, so the widest discs meet in the middle of the
    // body.
    for (int i = 1; i <= 12; ++i) {
        int r = 30 * i;
        ellipse(1600, 800 + 60 * i, 0, 360, r, r);
        ellipse(1600, 2300 - 60 * i, 0, 360, r, r);
    }
    dn(loc(1800, 1800));
    wing(loc(1900, 1400));
    // Mirrors about x 1600, the body's centre line, so the same coordinates give the other side.
    // It must be switched off again before the head is drawn.
    set_mirror(1600);  // the other half
    dn(loc(1800, 1800));
    wing(loc(1900, 1400));
    set_mirror(0);

    rotate(loc(0, 0), 0);
    ellipse(1600, 700, 0, 360, 360, 360);  // head
    // Each feather is drawn before the turn, so feather i stands at 6 * (i - 1) degrees, up to
    // 354, and the first relies on the zero rotation set above.
    for (int i = 0; i <= 60; ++i) {        // crest
        pero(1800, 700, 1);
        rotate(loc(1600, 700), 6 * i);
    }
    const loc tail(1600, 2000);
    rotate(tail, -90);
    pero(tail.x, tail.y, 7);
    rotate(tail, -100);
    pero(tail.x, tail.y, 5);
    rotate(tail, -80);
    pero(tail.x, tail.y, 5);
    rotate(loc(0, 0), 0);

    ellipse(1700, 600, 0, 360, 60, 130);  // eyes
    ellipse(1500, 600, 0, 360, 60, 130);
    ellipse(1700, 600, 0, 360, 60, 60);
    ellipse(1500, 600, 0, 360, 60, 60);
    ellipse(1600, 800, 0, 360, 20, 90);  // beak
}

// The angles run from -120 to 80 degrees and the sizes from 0 to 5, two feathers to a size except
// the last. The rotation is left at 80 degrees for the caller to undo.
void Demo::wing(loc at) {
    for (int i = 0; i <= 10; ++i) {
        rotate(at, 20 * i - 120);
        pero(at.x, at.y, i / 2);
    }
    set_zoom(0.1, 0.05);
}

void Demo::dn(loc at) {
    // The centre lies 40 units off the feather root in both directions, so the roots form a small
    // ring instead of meeting in one point. Steps 18 and 19 reach 360 and 380 degrees and fall on
    // the first two feathers.
    const loc c(at.x + 40, at.y + 40);
    rotate(c, -180);
    for (int i = 0; i < 20; ++i) {
        rotate(c, 20 * i);
        pero(at.x, at.y, 1);
    }
}

// The vane scales with s, from 40 * s to 300 * s along x, but the quill does not. At size 0 the
// vane shrinks to a point and only the quill shows.
void Demo::pero(int x, int y, int s) {
    int vane[] = {x + 40 * s, y,           x + 100 * s, y - 20 * s,  x + 230 * s, y - 30 * s, x + 300 * s,
                  y,          x + 230 * s, y + 30 * s,  x + 100 * s, y + 20 * s,  x + 40 * s, y};
    fillpoly(7, vane);
    moveto(x, y);
    lineto(x + 300, y);
}

int Demo::calendar(int x, int y, int year, int leap) {
    static const char* const kDays[] = {"Mo", "Tu", "We", "Th", "Fr", "Sa", "Su"};
    for (int block = 0, d = y + 15; block < 3; ++block, d += 280)
        for (int i = 0; i < 7; ++i) outtextxy(x, d + 30 * i, kDays[i], 0);

    struct Month {
        const char* name;
        int days;
    };
    const Month months[12] = {
        {"January", 31},   {"February", leap ? 29 : 28},
        {"March", 31},     {"April", 30},
        {"May", 31},       {"June", 30},
        {"July", 31},      {"August", 31},
        {"September", 30}, {"October", 31},
        {"November", 30},  {"December", 31},
    };
    // The weekday passes from month to month, so each begins where the last one ended. leap is not
    // derived from year; the caller must keep the two in agreement. The y - 30 puts weekday 1 at y
    // - 30 + 30 + 15 = y + 15, level with the "Mo" label.
    int w = weekday_of_new_year(year);
    for (int m = 0; m < 12; ++m)
        w = mon(x + 100 + 340 * (m % 4), y - 30 + 280 * (m / 4), months[m].name, w, months[m].days);
    return w;
}

int Demo::mon(int x, int y, const char* name, int first_day, int days) {
    fill = 1;
    setfillstyle(1, 15);
    outtextxy(x + 60, y, name, 0);
    int w = first_day;
    for (int day = 1; day <= days; ++day) {
        // A month of 31 days that starts on a Sunday needs six columns, 250 units from first to
        // last, which fits the 340 between months.
        if (w > 7) {  // next week column
            w = 1;
            x += 50;
        }
        outtextxy(x, y + 30 * w + 15, std::to_string(day).c_str(), 0);
        ++w;
    }
    // A month that ends on a Sunday hands Monday on, not an eighth day.
    return w > 7 ? 1 : w;
}

// ----------------------------------------------------------------- charts --

void Demo::auto_axes(int bottom, int left, int top, int right) {
    const int w = plot_width(), h = plot_height();
    set_axe(AXIS_BOTTOM, w, x_min, x_max, 0, nullptr, bottom, nullptr, nullptr, 0);
    set_axe(AXIS_LEFT, h, y_min, y_max, 0, nullptr, left, nullptr, nullptr, 0);
    set_axe(AXIS_TOP, w, x_min, x_max, 0, nullptr, top, nullptr, nullptr, 0);
    set_axe(AXIS_RIGHT, h, y_min, y_max, 0, nullptr, right, nullptr, nullptr, 0);
}

void Demo::graf_demo() {
    // Stays set after the return, so this object must outlive any later drawing through drawTool.
    drawTool = this;
    // Over whatever was drawn before: a window keeps its picture and this
    // painter its last rotation between scenes.
    rotate(loc(0, 0), 0);
    setfillstyle(1, 0);
    fill = 1;
    rectangle(0, 0, 1000, 1000);

    double xv[kCategories], ya[kCategories], yb[kCategories];
    for (int i = 0; i < kCategories; ++i) {
        xv[i] = i + 1;
        ya[i] = xv[i] * xv[i] - 10;
        yb[i] = xv[i] * xv[i] / 2.0;
    }
    std::vector<int> counters(20, 0);

    // 1: logarithmic manual labels, bars beside bars, line and markers.
    set_graf_clip(30, 10, 200, 200);
    marker_size = 8;
    // The first call on each range resets it, the later ones only widen it, and the last rounds it
    // to label steps. Both y sets must be in before the rounding; together they run from -9 to 15.
    calc_scale(xv, 0, 1, kCategories, -1);
    calc_scale(yb, 1, 1, kCategories, -1);
    calc_scale(ya, 1, 0, kCategories, -1);
    calc_scale(ya, 1, 0, kCategories, 1);
    setcolor(12);
    setfillstyle(1, 3);
    static const char* const kNames[] = {"One", "Two", "Three", "Four", "Five", "Six"};
    int log_pos[6];
    // Truncated pixel offsets: k = 1, 2, 3 and 6 give 0, 60, 95 and 155, all inside the plot width
    // of 171.
    for (int k = 1; k <= 6; ++k) log_pos[k - 1] = int(200 * std::log10(double(k)));
    set_axe(AXIS_BOTTOM, plot_width(), 0, 0, 6, log_pos, 5, log_pos, kNames, 1);
    set_axe(AXIS_LEFT, plot_height(), y_min, y_max, 0, nullptr, 2, nullptr, nullptr, 0);
    show_axes(14, 9, 1, 2, 3, 1, AXIS_BOTTOM | AXIS_LEFT);
    setcolor(14);
    setfillstyle(5, 11);
    cross();
    plot_data(xv, yb, kCategories, CHART_BAR, 1, &counters);
    setcolor(15);
    setfillstyle(6, 14);
    plot_data(xv, ya, kCategories, CHART_BAR, 1, &counters);
    marker_size = 4;
    setcolor(9);
    setfillstyle(1, 7);
    plot_data(xv, ya, kCategories, CHART_LINE_MARKER, 1, nullptr);
    marker_size = 8;

    // 2: four axes and 3-D bars.
    set_graf_clip(230, 20, 380, 210);
    // Without zeroing, these bars would be placed as if those of chart 1 stood beside them.
    counters.assign(20, 0);
    for (int i = 0; i < kCategories; ++i) {
        ya[i] = xv[i] * xv[i] - 10;
        yb[i] = xv[i] * xv[i] / 2.0 - 5;
    }
    calc_scale(xv, 0, 1, kCategories, 0);
    calc_scale(yb, 1, 1, kCategories, -1);
    calc_scale(ya, 1, 0, kCategories, -1);
    calc_scale(ya, 1, 0, kCategories, 1);
    calc_scale(xv, 0, 0, kCategories, 1);
    auto_axes(2, 2, 5, 2);
    show_axes(14, 12, 0, 7, 3, 1, 15);
    cross();
    fill = 1;
    plot_data(xv, ya, kCategories, CHART_BAR3D, 1, &counters);
    plot_data(xv, yb, kCategories, CHART_BAR3D, 1, &counters);

    // 3: a sine over a fixed range.
    double sx[100], sy[100];
    for (int k = 1; k <= 100; ++k) {
        // The argument is cut to a whole number, 3 for k = 1 and 360 for k = 100, so the samples
        // cover one full turn.
        sx[k - 1] = k;
        sy[k - 1] = trig.sin(int(3.6 * k)) / 1000.0;
    }
    set_graf_clip(420, 20, 600, 210);
    set_graf_scale(0, -1.0, 100.0, 2.0);
    auto_axes(2, 2, 2, 2);
    show_axes(14, 12, 3, 7, 3, 1, 15);
    cross();
    setlinestyle(3, 0);
    plot_data(sx, sy, 100, CHART_LINE, 0, nullptr);

    // The inset in the corner of chart 3: the same sine, scaled.
    setlinestyle(1, 1);
    for (double& v : sy) v *= 100.0;
    set_graf_clip(510, 35, 595, 90);
    rectangle(480, 20, 600, 120);
    // Resets the ranges, since the fixed ones of chart 3 are still set.
    calc_scale(sx, 0, 1, 100, 0);
    calc_scale(sy, 1, 1, 100, 0);
    set_axe(AXIS_BOTTOM, plot_width(), x_min, x_max, 0, nullptr, 2, nullptr, nullptr, 1);
    set_axe(AXIS_LEFT, plot_height(), y_min, y_max, 0, nullptr, 2, nullptr, nullptr, 0);
    show_axes(14, 12, -1, 7, 3, 1, AXIS_BOTTOM | AXIS_LEFT);
    cross();
    setlinestyle(3, 0);
    plot_data(sx, sy, 100, CHART_LINE, 0, nullptr);

    // 4: two stacked layers.
    set_graf_clip(20, 250, 240, 420);
    marker_size = 16;
    const double totals1[kCategories] = {10, 24, 15, 10, 5};
    const double totals2[kCategories] = {12, 25, 25, 15, 7};
    double layer1[kStackValues] = {}, layer2[kStackValues] = {};
    // Totals are cumulative, not layer heights: in the first category layer 1 spans 0 to 10 and
    // layer 2 spans 10 to 12. The zeros in the tables keep 0 in the y range, which becomes 0 to 30
    // after the factor 1.2.
    for (int i = 0; i < kCategories; ++i) {
        layer1[kStackFields * i + STACK_POS_TOTAL] = totals1[i];
        layer2[kStackFields * i + STACK_POS_PREV] = totals1[i];
        layer2[kStackFields * i + STACK_POS_TOTAL] = totals2[i];
    }
    calc_scale(xv, 0, 1, kCategories, 0);
    calc_scale(layer1, 1, 1, kStackValues, 0);
    calc_scale(layer2, 1, 0, kStackValues, -1);
    set_graf_scale(x_min, y_min * 1.2, x_max, y_max * 1.2);
    calc_scale(xv, 0, 0, kCategories, 1);
    auto_axes(5, 2, 5, 2);
    show_axes(14, 12, 0, 7, 3, 1, 15);
    cross();
    plot_data(xv, layer1, kCategories, CHART_STACKED, 3, nullptr);
    plot_data(xv, layer2, kCategories, CHART_STACKED, 3, nullptr);

    // 5: three layers with negative parts, then the same turned by 45 degrees.
    const double first[kStackValues] = {0, 0, -10, 10, 0, 0, -20, 10, 0, 0, 0, 10, 0, 0, 0, 20, 0, 0, 0, 2};
    const double second[kStackValues] = {-10, 10, -15, 20, -20, 10, -25, 15, 0, 10, 0, 17, 0, 20, 0, 22, 0, 2, 0, 12};
    draw_stacked(xv, first, second, rect{310, 250, 550, 450});
    // This rotation is still set when the scene ends. The narrower bars suit the smaller
    // rectangle.
    rotate(loc(250, 250), 45);
    marker_size = 8;
    set_graf_clip(120, 120, 330, 330);
    draw_stacked(xv, first, second, rect{150, 150, 300, 300});
}

void Demo::draw_stacked(const double* xv, const double* first, const double* second, rect r) {
    double third[kStackValues];
    std::copy(second, second + kStackValues, third);
    set_graf_clip(r.left, r.top, r.right, r.bottom);

    calc_scale(xv, 0, 1, kCategories, 0);
    // get_stacked changes the table in place, hence the copy of second. In the first category the
    // positive total goes from 20 to 21.
    get_stacked(xv, third, kCategories);
    // The third table alone sets the y range because its cumulative totals enclose the layers
    // below. With the demo's data that is -25 to 26, or -30 to 31.2 after the factor, before
    // rounding.
    calc_scale(third, 1, 1, kStackValues, -1);
    set_graf_scale(x_min, y_min * 1.2, x_max, y_max * 1.2);
    calc_scale(xv, 0, 0, kCategories, 1);
    calc_scale(third, 1, 0, kStackValues, 1);

    auto_axes(5, 2, 5, 2);
    show_axes(14, 12, 0, 7, 3, 1, 15);
    cross();

    struct Layer {
        const double* stack;
        int line, fill_colour;
    } layers[] = {{first, 9, 1}, {second, 11, 6}, {third, 10, 12}};
    for (const Layer& l : layers) {
        setcolor(l.line);
        setfillstyle(1, l.fill_colour);
        plot_data(xv, l.stack, kCategories, CHART_STACKED, 3, nullptr);
    }
}

}  // namespace quaverna
