#include "platform/canvas.h"

#include <cairo.h>

#include <algorithm>
#include <cmath>

#include "platform/palette.h"

namespace {

constexpr int kMaxSide = 16384;
constexpr int kHatchStep = 8;
enum Hatch { kHorizontal = 0, kSolid = 1, kForward = 2, kBackward = 3, kCross = 4, kDiagonalCross = 5 };
enum PenStyle { kPenSolid, kPenDash, kPenDot, kPenDashDot, kPenDashDotDot, kPenNull };

// Cairo's fixed-point coordinates hold about 2^23; the painter's device
// coordinates are 16-bit anyway.
double coord(int v) { return double(std::clamp(v, -32768, 32767)); }

void set_source(cairo_t* cr, uint32_t bgr) {
    cairo_set_source_rgb(cr, (bgr & 0xFF) / 255.0, (bgr >> 8 & 0xFF) / 255.0, (bgr >> 16 & 0xFF) / 255.0);
}

}  // namespace

Canvas::Canvas(int width, int height)
    : width_(std::clamp(width, 1, kMaxSide)), height_(std::clamp(height, 1, kMaxSide)) {
    image_ = cairo_image_surface_create(CAIRO_FORMAT_RGB24, width_, height_);
    const cairo_rectangle_t extents = {0, 0, double(width_), double(height_)};
    record_ = cairo_recording_surface_create(CAIRO_CONTENT_COLOR_ALPHA, &extents);
    image_cr_ = cairo_create(image_);
    record_cr_ = cairo_create(record_);
    ok_ = cairo_status(image_cr_) == CAIRO_STATUS_SUCCESS && cairo_status(record_cr_) == CAIRO_STATUS_SUCCESS;
    paint_white();
}

Canvas::~Canvas() {
    cairo_destroy(image_cr_);
    cairo_destroy(record_cr_);
    cairo_surface_destroy(image_);
    cairo_surface_destroy(record_);
}

void Canvas::paint_white() {
    for (cairo_t* cr : {image_cr_, record_cr_}) {
        cairo_save(cr);
        cairo_set_operator(cr, CAIRO_OPERATOR_SOURCE);
        cairo_set_source_rgb(cr, 1, 1, 1);
        cairo_paint(cr);
        cairo_restore(cr);
    }
}

void Canvas::clear() {
    cairo_destroy(record_cr_);
    cairo_surface_destroy(record_);
    const cairo_rectangle_t extents = {0, 0, double(width_), double(height_)};
    record_ = cairo_recording_surface_create(CAIRO_CONTENT_COLOR_ALPHA, &extents);
    record_cr_ = cairo_create(record_);
    ok_ = cairo_status(image_cr_) == CAIRO_STATUS_SUCCESS && cairo_status(record_cr_) == CAIRO_STATUS_SUCCESS;
    paint_white();
    ++version_;
    cp_x_ = cp_y_ = 0;
}

cairo_surface_t* Canvas::image_surface() {
    cairo_surface_flush(image_);
    return image_;
}

uint32_t Canvas::pixel(int x, int y) {
    if (x < 0 || y < 0 || x >= width_ || y >= height_ || !ok_) return 0;
    cairo_surface_flush(image_);
    const unsigned char* row = cairo_image_surface_get_data(image_) + size_t(y) * cairo_image_surface_get_stride(image_);
    const uint32_t argb = reinterpret_cast<const uint32_t*>(row)[x];
    return (argb >> 16 & 0xFF) | (argb & 0xFF00) | (argb & 0xFF) << 16;
}

void Canvas::begin(cairo_t* cr) {
    ++version_;
    cairo_save(cr);
    cairo_new_path(cr);
    // The old system drew without smoothing; so does the image, which keeps
    // its pixels predictable. Vector files keep the viewer's smoothing.
    if (cr == image_cr_) cairo_set_antialias(cr, CAIRO_ANTIALIAS_NONE);
}

void Canvas::end(cairo_t* cr) const {
    cairo_new_path(cr);
    cairo_restore(cr);
}

bool Canvas::set_pen(cairo_t* cr) const {
    if (pen_style_ == kPenNull) return false;
    set_source(cr, pen_colour_);
    cairo_set_line_width(cr, pen_width_);
    cairo_set_line_cap(cr, pen_width_ > 1 ? CAIRO_LINE_CAP_ROUND : CAIRO_LINE_CAP_BUTT);
    cairo_set_line_join(cr, pen_width_ > 1 ? CAIRO_LINE_JOIN_ROUND : CAIRO_LINE_JOIN_MITER);
    static const double kDash[] = {18, 6};
    static const double kDot[] = {3, 3};
    static const double kDashDot[] = {9, 6, 3, 6};
    static const double kDashDotDot[] = {9, 3, 3, 3, 3, 3};
    if (pen_width_ == 1) {
        switch (pen_style_) {
        case kPenDash: cairo_set_dash(cr, kDash, 2, 0); break;
        case kPenDot: cairo_set_dash(cr, kDot, 2, 0); break;
        case kPenDashDot: cairo_set_dash(cr, kDashDot, 4, 0); break;
        case kPenDashDotDot: cairo_set_dash(cr, kDashDotDot, 6, 0); break;
        default: break;
        }
    }
    return true;
}

// Odd widths are centred on pixel centres, so a 1-wide line covers one row
// of whole pixels.
void Canvas::stroke_path(cairo_t* cr, int n, const int* points, bool closed) const {
    if (!set_pen(cr)) return;
    const double off = pen_width_ % 2 ? 0.5 : 0.0;
    cairo_new_path(cr);
    cairo_move_to(cr, coord(points[0]) + off, coord(points[1]) + off);
    for (int i = 1; i < n; ++i) cairo_line_to(cr, coord(points[2 * i]) + off, coord(points[2 * i + 1]) + off);
    if (closed) cairo_close_path(cr);
    cairo_stroke(cr);
}

void Canvas::fill_path(cairo_t* cr, int n, const int* points) {
    cairo_new_path(cr);
    cairo_move_to(cr, coord(points[0]), coord(points[1]));
    for (int i = 1; i < n; ++i) cairo_line_to(cr, coord(points[2 * i]), coord(points[2 * i + 1]));
    cairo_close_path(cr);
    cairo_set_fill_rule(cr, CAIRO_FILL_RULE_EVEN_ODD);
    if (brush_style_ == kSolid || brush_style_ < kHorizontal || brush_style_ > kDiagonalCross) {
        set_source(cr, brush_colour_);
        cairo_fill(cr);
        return;
    }
    double x0, y0, x1, y1;
    cairo_path_extents(cr, &x0, &y0, &x1, &y1);
    cairo_set_source_rgb(cr, 1, 1, 1);
    cairo_fill_preserve(cr);
    cairo_clip(cr);
    // Only the part of the polygon on the canvas gets hatch lines, so far-off
    // points cost nothing.
    x0 = std::max(x0, 0.0) - 1;
    y0 = std::max(y0, 0.0) - 1;
    x1 = std::min(x1, double(width_)) + 1;
    y1 = std::min(y1, double(height_)) + 1;
    if (x0 < x1 && y0 < y1) hatch(cr, brush_style_, x0, y0, x1, y1);
}

// Lines through the centres of the pixels of an 8 x 8 hatch cell repeated
// from the origin: rows y % 8 == 0, columns x % 8 == 0, diagonals
// (x - y) % 8 == 0 and (x + y) % 8 == 0.
void Canvas::hatch(cairo_t* cr, int kind, double x0, double y0, double x1, double y1) const {
    auto first = [](double v) { return std::floor(v / kHatchStep) * kHatchStep; };
    cairo_new_path(cr);
    if (kind == kHorizontal || kind == kCross)
        for (double y = first(y0); y <= y1; y += kHatchStep) {
            cairo_move_to(cr, x0, y + 0.5);
            cairo_line_to(cr, x1, y + 0.5);
        }
    if (kind == kCross)
        for (double x = first(x0); x <= x1; x += kHatchStep) {
            cairo_move_to(cr, x + 0.5, y0);
            cairo_line_to(cr, x + 0.5, y1);
        }
    if (kind == kForward || kind == kDiagonalCross)
        for (double c = first(x0 - y1); c <= x1 - y0; c += kHatchStep) {
            cairo_move_to(cr, x0 + 0.5, x0 - c + 0.5);
            cairo_line_to(cr, x1 + 0.5, x1 - c + 0.5);
        }
    if (kind == kDiagonalCross) {
        // Crossing diagonals in one path leave stray pixels at the crossings
        // in cairo's unsmoothed strokes; each direction goes on its own.
        stroke_hatch(cr);
        cairo_new_path(cr);
    }
    if (kind == kBackward || kind == kDiagonalCross)
        for (double c = first(x0 + y0); c <= x1 + y1; c += kHatchStep) {
            cairo_move_to(cr, x0 + 0.5, c - x0 + 0.5);
            cairo_line_to(cr, x1 + 0.5, c - x1 + 0.5);
        }
    stroke_hatch(cr);
}

void Canvas::stroke_hatch(cairo_t* cr) const {
    set_source(cr, brush_colour_);
    cairo_set_line_width(cr, 1);
    cairo_set_line_cap(cr, CAIRO_LINE_CAP_BUTT);
    cairo_stroke(cr);
}

void Canvas::moveto(int x, int y) {
    cp_x_ = std::clamp(x, -32768, 32767);
    cp_y_ = std::clamp(y, -32768, 32767);
}

void Canvas::lineto(int x, int y) {
    const int points[4] = {cp_x_, cp_y_, x, y};
    drawpoly(2, points);
    moveto(x, y);
}

void Canvas::drawpoly(int n, const int* points) {
    if (n < 2 || !points || !ok_) return;
    for (cairo_t* cr : {image_cr_, record_cr_}) {
        begin(cr);
        stroke_path(cr, n, points, false);
        end(cr);
    }
}

void Canvas::fillpoly(int n, const int* points) {
    if (n < 2 || !points || !ok_) return;
    if (brush_style_ < kHorizontal || brush_style_ > kDiagonalCross) ++unknown_fill_styles_;
    for (cairo_t* cr : {image_cr_, record_cr_}) {
        begin(cr);
        cairo_save(cr);
        fill_path(cr, n, points);
        cairo_restore(cr);
        stroke_path(cr, n, points, true);
        end(cr);
    }
}

void Canvas::putpixel(int x, int y) {
    if (!ok_) return;
    for (cairo_t* cr : {image_cr_, record_cr_}) {
        begin(cr);
        set_source(cr, pen_colour_);
        cairo_rectangle(cr, coord(x), coord(y), 1, 1);
        cairo_fill(cr);
        end(cr);
    }
}

void Canvas::setcolor(int index) { pen_colour_ = palette_rgb(index); }

void Canvas::setcolor_RGB(int r, int g, int b) { pen_colour_ = rgb_value(r, g, b); }

void Canvas::setfillstyle(int style, int index) {
    brush_style_ = style;
    brush_colour_ = palette_rgb(index);
}

// Width 0 is the thinnest pen, one pixel, as on the old system.
void Canvas::setlinestyle(int width, int style) {
    pen_width_ = std::clamp(width, 1, 32767);
    pen_style_ = style;
}
