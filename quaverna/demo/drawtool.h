#pragma once
// The built-in drawing and chart scenes (Demo) that the demo programs show.
#include "quaverna/fileio/language_level.h"
#include "quaverna/charts/graf.h"

namespace quaverna {

// The two built-in scenes. A front end makes a Demo, lends it a device with
// set_device and calls draw_demo or graf_demo; the painter's settings stay
// from one call to the next, so scenes may be drawn over each other.
//
// draw_demo paints its own white background over device (0, 0) - (500, 500);
// graf_demo clears device (0, 0) - (1000, 1000) to black and uses about
// 640 x 480. A 640 x 501 surface shows either scene whole.
class Demo : public Graf {
public:
    explicit Demo(Device* device = nullptr) : Graf(device) {}

    // The bird, the calendar of 1995 and the bent banner.
    void draw_demo();
    // Six charts, an inset and a stacked chart turned by 45 degrees. Makes
    // this object drawTool.
    void graf_demo();

    void bird();
    // 11 feathers growing from at.
    void wing(loc at);
    // A fan of 20 feathers.
    void dn(loc at);
    // One feather of the given size; its quill is always 300 long.
    void pero(int x, int y, int size);
    // Returns the weekday (1 Monday ... 7 Sunday) of 1 January of the next year.
    int calendar(int x, int y, int year, int leap);
    // One month; returns the weekday of the day after it.
    int mon(int x, int y, const char* name, int first_day, int days);
    // One stacked chart of three layers (first, second, and second plus xv)
    // into r; first and second hold kStackFields doubles per category.
    void draw_stacked(const double* xv, const double* first, const double* second, rect r);

private:
    // Four automatic axes over the current ranges, with the given minor
    // subdivisions.
    void auto_axes(int bottom, int left, int top, int right);
};

// 1 Monday ... 7 Sunday.
int weekday_of_new_year(int year);

}  // namespace quaverna
