#include "quaverna/drawing/paint.h"

#include <algorithm>
#include <cmath>
#include <new>

namespace quaverna {

int16_t sat16_from_double(double v) {
    if (std::isnan(v)) return 0;
    if (v <= INT16_MIN) return INT16_MIN;
    if (v >= INT16_MAX) return INT16_MAX;
    return int16_t(v);
}

Stack::Stack() { resize_storage(kStep); }

void Stack::resize_storage(int entries) {
    // Exactly `entries` allocated, so the block follows size in steps of 20.
    // Out of memory keeps the old block and reports code 4.
    try {
        std::vector<RInfo> block;
        block.reserve(entries);
        block.assign(data.begin(), data.begin() + std::min<int>(count, entries));
        block.resize(entries);
        data.swap(block);
        size = entries;
    } catch (const std::bad_alloc&) {
        qv_error_code = QV_OUT_OF_MEMORY;
    }
}

void Stack::push(const RInfo* r) {
    if (r == nullptr) return;
    if (count == size) {
        resize_storage(size + kStep);
        if (count == size) return;  // could not grow
    }
    data[count] = *r;
    ++count;
}

void Stack::pop() {
    if (count <= 0) return;  // an unmatched pop leaves the stack empty and usable
    if (size - count > 2 * kStep) resize_storage(size - kStep);
    --count;
}

void Stack::flash() {
    count = 0;
    resize_storage(kStep);
}

Paint::Paint() : BGI_Font(nullptr), rot_stack(std::make_unique<Stack>()) { qv_error_code = QV_NO_ERROR; }

loc Paint::rot(int x, int y) {
    int32_t c = rot_centre.x;
    int32_t a = rot_angle;
    if (mirror > 0) {
        c = sat16(2 * int32_t(mirror) - c);
        a = -a;
    }
    const int32_t cosine = trig.sin(90 - a);
    const int32_t sine = trig.sin(a);
    const int32_t dx = sat16(int32_t(sat16(x)) - c);
    const int32_t dy = sat16(int32_t(sat16(y)) - rot_centre.y);
    // Each product is divided on its own, truncating toward zero.
    const int32_t rx = c + dx * cosine / kSinScale + dy * sine / kSinScale;
    const int32_t ry = rot_centre.y - dx * sine / kSinScale + dy * cosine / kSinScale;
    return loc(rx, ry);
}

loc Paint::transform(int x, int y) {
    loc p(x, y);
    // Mirror the point first: rot mirrors the centre and turns the other
    // way, so the whole figure is reflected about x = mirror.
    if (mirror > 0) p.x = sat16(2 * int32_t(mirror) - p.x);
    if (rot_mode == 0) {
        p = rot(p.x, p.y);
    } else {
        for (int i = 0; i < rot_stack->count; ++i) {
            rot_centre = rot_stack->data[i].centre;
            rot_angle = rot_stack->data[i].angle;
            p = rot(p.x, p.y);
        }
    }
    const loc offset = scroll - add_scroll;
    const int32_t sx = sat16(int32_t(p.x) + offset.x);
    const int32_t sy = sat16(int32_t(p.y) + offset.y);
    return loc(zoom.x * sx / kZoomScale, zoom.y * sy / kZoomScale);
}

void Paint::rotate(loc centre, int angle) {
    rot_centre = centre;
    rot_angle = sat16(angle);
    if (rot_mode == 1) rot_stack->push(RInfo{rot_centre, rot_angle});
}

void Paint::set_zoom(double zx, double zy) {
    zoom.x = sat16_from_double(base_zoom.x * zx);
    zoom.y = sat16_from_double(base_zoom.y * zy);
}

void Paint::set_base_zoom(double zx, double zy) {
    base_zoom.x = sat16_from_double(100.0 * zx);
    base_zoom.y = sat16_from_double(100.0 * zy);
}

void Paint::set_rot_mode(int mode) {
    rot_mode = mode;
    rot_stack->flash();
    rotate(loc(0, 0), 0);
}

}  // namespace quaverna
