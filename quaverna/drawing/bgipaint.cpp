/*
 * Draws figures on a lent Device in two layers. The lower one, To_Paint, passes device coordinates
 * straight on and records each pen, fill and line setting as it is sent, so that apply can send
 * them again. The upper one, QV_Paint, turns caller coordinates into device coordinates with
 * transform, then calls the lower layer by its qualified name. Rectangles, filled ellipses and
 * bars are built as point arrays that go through drawpoly, where the fill flag picks between an
 * outline and a filled shape.
 */
#include "quaverna/drawing/bgipaint.h"

#include <array>

#include "quaverna/platform/palette.h"

namespace quaverna {

// The record is cleared first, so settings meant to outlive a change of device must be copied
// before this call. device_ has to be set before setcolor and setfillstyle, which return early
// without one. No line style is sent, so line_known stays false until setlinestyle.
void To_Paint::set_device(Device* device) {
    device_ = device;
    settings_ = Settings{};
    if (device_ != nullptr) {
        setcolor(0);
        setfillstyle(1, 0);
    }
}

void To_Paint::lineto(int x, int y) {
    if (device_ != nullptr) device_->lineto(x, y);
}

void To_Paint::moveto(int x, int y) {
    if (device_ != nullptr) device_->moveto(x, y);
}

void To_Paint::drawpoly(int n, const int* points) {
    if (device_ != nullptr && n > 0 && points != nullptr) device_->drawpoly(n, points);
}

void To_Paint::fillpoly(int n, const int* points) {
    if (device_ != nullptr && n > 0 && points != nullptr) device_->fillpoly(n, points);
}

void To_Paint::putpixel(int x, int y) {
    if (device_ != nullptr) device_->putpixel(x, y);
}

int To_Paint::getx() { return device_ != nullptr ? device_->getx() : 0; }

int To_Paint::gety() { return device_ != nullptr ? device_->gety() : 0; }

void To_Paint::setcolor(int index) {
    if (device_ == nullptr) return;
    settings_.colour_known = true;
    settings_.rgb = false;
    settings_.colour = clamp_colour_index(index);
    device_->setcolor(settings_.colour);
}

// Only the low byte of each part is kept, so 300 becomes 44 and -1 becomes 255.
void To_Paint::setcolor_RGB(int r, int g, int b) {
    if (device_ == nullptr) return;
    settings_.colour_known = true;
    settings_.rgb = true;
    settings_.r = r & 0xFF;
    settings_.g = g & 0xFF;
    settings_.b = b & 0xFF;
    device_->setcolor_RGB(settings_.r, settings_.g, settings_.b);
}

void To_Paint::setfillstyle(int style, int index) {
    if (device_ == nullptr) return;
    settings_.fill_known = true;
    settings_.fill_rgb = false;
    settings_.fill_style = style;
    settings_.fill_colour = clamp_colour_index(index);
    device_->setfillstyle(style, settings_.fill_colour);
}

void To_Paint::setfillstyle_RGB(int style, int r, int g, int b) {
    if (device_ == nullptr) return;
    settings_.fill_known = true;
    settings_.fill_rgb = true;
    settings_.fill_style = style;
    settings_.fill_r = r & 0xFF;
    settings_.fill_g = g & 0xFF;
    settings_.fill_b = b & 0xFF;
    device_->setfillstyle_RGB(style, settings_.fill_r, settings_.fill_g, settings_.fill_b);
}

void To_Paint::setlinestyle(int width, int style) {
    if (device_ == nullptr) return;
    settings_.line_known = true;
    settings_.line_width = width;
    settings_.line_style = style;
    device_->setlinestyle(width, style);
}

// The rgb flags choose which form is sent, since the fields of the other form may be stale.
// Unknown settings are skipped and leave the device as it is.
void To_Paint::apply(const Settings& s) {
    if (s.colour_known && s.rgb) setcolor_RGB(s.r, s.g, s.b);
    if (s.colour_known && !s.rgb) setcolor(s.colour);
    if (s.fill_known && s.fill_rgb) setfillstyle_RGB(s.fill_style, s.fill_r, s.fill_g, s.fill_b);
    if (s.fill_known && !s.fill_rgb) setfillstyle(s.fill_style, s.fill_colour);
    if (s.line_known) setlinestyle(s.line_width, s.line_style);
}

int To_Paint::getcolor(unsigned long rgb) const { return nearest_palette_index(uint32_t(rgb)); }

QV_Paint::QV_Paint(Device* device) { set_device(device); }

// This overrides the slot draw_char calls, so strokes of text are transformed like any other
// figure.
void QV_Paint::moveto(int x, int y) {
    const loc p = transform(x, y);
    To_Paint::moveto(p.x, p.y);
}

void QV_Paint::lineto(int x, int y) {
    const loc p = transform(x, y);
    To_Paint::lineto(p.x, p.y);
}

void QV_Paint::putpixel(int x, int y) {
    const loc p = transform(x, y);
    To_Paint::putpixel(p.x, p.y);
}

int QV_Paint::getx() { return transform(To_Paint::getx(), 0).x; }

int QV_Paint::gety() { return transform(0, To_Paint::gety()).y; }

void QV_Paint::drawpoly(int n, int* points) {
    if (n <= 0 || points == nullptr) return;
    for (int i = 0; i < n; ++i) {
        const loc p = transform(points[2 * i], points[2 * i + 1]);
        points[2 * i] = p.x;
        points[2 * i + 1] = p.y;
    }
    // The qualified names matter: a plain fillpoly here would call back into drawpoly without end
    // and transform the points again.
    if (fill != 0) To_Paint::fillpoly(n, points);
    else To_Paint::drawpoly(n, points);
}

void QV_Paint::fillpoly(int n, int* points) {
    const int saved = fill;
    fill = 1;
    drawpoly(n, points);
    fill = saved;
}

void QV_Paint::rectangle(int x1, int y1, int x2, int y2) {
    // The first corner is repeated because drawpoly does not close an outline itself.
    int points[] = {x1, y1, x2, y1, x2, y2, x1, y2, x1, y1};
    drawpoly(5, points);
}

void QV_Paint::ellipse(int x, int y, int start, int end, int rx, int ry) {
    if (rx <= 0 || ry <= 0) return;
    // Angles saturate to 16 bits like the other arguments: that also bounds
    // the one-degree walk below to 65536 steps.
    start = sat16(start);
    end = sat16(end);
    const int32_t cx = sat16(x), cy = sat16(y), ax = sat16(rx), ay = sat16(ry);
    auto point_x = [&](int a) { return int(sat16(cx + ax * trig.cos(a) / kSinScale)); };
    auto point_y = [&](int a) { return int(sat16(cy - ay * trig.sin(a) / kSinScale)); };
    moveto(point_x(start), point_y(start));
    if (fill == 0) {
        // The end angle is included, so 0 to 360 returns to its first point; an end below start
        // draws no line.
        for (int64_t a = start; a <= end; ++a) lineto(point_x(int(a)), point_y(int(a)));
        return;
    }
    // 365 entries hold 360 arc points, the centre and the uncounted copy of
    // the first point that closes a sector.
    std::array<int, 2 * kEllipsePoints> buffer;
    const int64_t last = std::min<int64_t>(end, int64_t(start) + 360);
    int count = 0;
    for (int64_t a = start; a < last; ++a) {
        buffer[2 * count] = point_x(int(a));
        buffer[2 * count + 1] = point_y(int(a));
        ++count;
    }
    if (count == 0) return;
    // The centre is added only for a sector. From 0 to 90 the loop stores 90 points, for 0 to 89
    // degrees, and the centre makes count 91; from 0 to 400 last is 360, so no centre is added.
    if ((int64_t(end) - start) % 360 != 0 && last - start < 360) {
        buffer[2 * count] = cx;
        buffer[2 * count + 1] = cy;
        buffer[2 * count + 2] = buffer[0];
        buffer[2 * count + 3] = buffer[1];
        ++count;
    }
    fillpoly(count, buffer.data());
}

void QV_Paint::bar3d(int left, int top, int right, int bottom, int depth, int topflag) {
    const int r2 = right + depth, b2 = bottom - depth, t2 = top - depth;
    int front[] = {left, top, right, top, right, bottom, left, bottom, left, top};
    fillpoly(5, front);
    if (topflag != 0) {
        const bool bottom_up = bottom < top;
        // The lid sits on the edge with the smaller y. With top 50, bottom 20 and depth 5, lid is
        // 20 and lid2 is 15.
        const int lid = bottom_up ? bottom : top;
        const int lid2 = bottom_up ? b2 : t2;
        int cover[] = {right, lid, r2, lid2, left + depth, lid2, left, lid, right, lid};
        drawpoly(5, cover);
    }
    int side[] = {right, top, right, bottom, r2, b2, r2, t2, right, top};
    drawpoly(5, side);
}

void QV_Paint::outtext(const char* text, int vertical) { outtextxy(getx(), gety(), text, vertical); }

}  // namespace quaverna
