#pragma once
// The painter's coordinate pipeline (mirror, rotations, scroll, zoom), points, error values.
#include "quaverna/fileio/language_level.h"
#include <cstdint>
#include <memory>
#include <vector>

#include "quaverna/drawing/bgi_font.h"
#include "quaverna/drawing/trigon.h"
#include "quaverna/platform/device.h"
#include "quaverna/platform/errorcode.h"

namespace quaverna {

// The values the drawing core leaves in qv_error_code.
enum : int {
    QV_NO_ERROR = 0,
    QV_FONT_NOT_READ = 2,  // font file not opened, not read or not a font
    QV_CHAR_OUTSIDE_FONT = 3,
    QV_OUT_OF_MEMORY = 4,
    QV_NO_FONT = 5,  // text drawn while no font is loaded
};

// Truncation toward zero, saturated as sat16 (platform/device.h); NaN gives 0.
int16_t sat16_from_double(double v);

constexpr int32_t kZoomScale = 100;  // zoom in per cent, 100 = 1:1

struct loc {
    int16_t x = 0;
    int16_t y = 0;
    constexpr loc() = default;
    constexpr loc(int x_, int y_) : x(sat16(x_)), y(sat16(y_)) {}
    friend constexpr loc operator-(loc a, loc b) { return loc(a.x - b.x, a.y - b.y); }
    friend constexpr bool operator==(loc a, loc b) { return a.x == b.x && a.y == b.y; }
    friend constexpr bool operator!=(loc a, loc b) { return !(a == b); }
};

struct rect {
    int16_t left = 0;
    int16_t top = 0;
    int16_t right = 0;
    int16_t bottom = 0;
};

// One nested rotation.
struct RInfo {
    loc centre;
    int16_t angle = 0;  // degrees, counter-clockwise on a y-down device
};

// The nested rotations. Storage changes only in steps of 20 entries, and
// size reports the entries allocated.
class Stack {
public:
    static constexpr int kStep = 20;

    Stack();
    void push(const RInfo* r);
    void push(const RInfo& r) { push(&r); }
    // Removes the top entry; on an empty stack it does nothing.
    void pop();
    // Empties the stack back to 20 allocated entries.
    void flash();

    int count = 0;
    int size = 0;
    std::vector<RInfo> data;  // data.size() == size

private:
    void resize_storage(int entries);
};

// The coordinate pipeline: every point of every figure passes transform
// (mirror, rotations, scroll, zoom) before it reaches a device.
class Paint : public BGI_Font {
public:
    Paint();

    // Caller coordinates to device coordinates. Inputs outside 16 bits are
    // saturated first.
    loc transform(int x, int y);
    // One point about rot_centre by rot_angle, mirror-aware.
    loc rot(int x, int y);
    // Sets the current rotation; in nested mode (rot_mode 1) also pushes it.
    void rotate(loc centre, int angle);

    void set_zoom(double zx, double zy);
    void set_base_zoom(double zx, double zy);
    void set_scroll(int x, int y) { scroll = loc(x, y); }
    void set_add_scroll(int x, int y) { add_scroll = loc(x, y); }
    // 0 or negative switches mirroring off.
    void set_mirror(int axis_x) { mirror = sat16(axis_x); }
    void set_fill(int flag) { fill = flag; }
    // Empties the rotation stack and makes the identity current.
    void set_rot_mode(int mode);

    Trigonometry trig;
    loc zoom{100, 100};
    loc base_zoom{100, 100};
    loc scroll;
    loc add_scroll;
    int fill = 0;
    int16_t mirror = 0;
    loc rot_centre;
    int16_t rot_angle = 0;
    int rot_mode = 0;
    std::unique_ptr<Stack> rot_stack;
};

}  // namespace quaverna
