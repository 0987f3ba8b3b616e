/*
 * Draws lines, polygons and pixels on a cairo image and can keep them for redrawing elsewhere. A
 * drawing call packs its points with copies of the current pen and brush into an operation; that
 * is turned into figures, painted on the image at once and, if vectors are kept, stored. A replay
 * sends the stored operations through the same painting code to another cairo context. Setting the
 * ground clears picture and stored operations, so it belongs before the drawing. The last part
 * drives a canvas with the screen's colours, brushes and pens.
 */
#include "quaverna/platform/canvas.h"

#include <cairo.h>

#include <algorithm>
#include <cmath>
#include <iterator>

#include "quaverna/platform/cairolib.h"
#include "quaverna/platform/figures.h"
#include "quaverna/platform/palette.h"
#include "quaverna/platform/screen16.h"

namespace quaverna {

namespace {

// Bounds the canvas sides and also the longer side after scaling; see the constructor.
constexpr int kMaxSide = 16384;
constexpr int kHatchStep = 8;
enum Hatch { kHorizontal = 0, kSolid = 1, kForward = 2, kBackward = 3, kCross = 4, kDiagonalCross = 5 };

// Red is the lowest byte: 0x0000FF is pure red, 0xFF0000 pure blue.
void set_source(cairo_t* cr, uint32_t bgr) {
    cairo.set_source_rgb(cr, (bgr & 0xFF) / 255.0, (bgr >> 8 & 0xFF) / 255.0, (bgr >> 16 & 0xFF) / 255.0);
}

bool known_brush(int style) { return style >= kHorizontal && style <= kDiagonalCross; }

}  // namespace

struct Canvas::Op {
    // Pen and brush are held by value, so later changes to the canvas's settings leave stored
    // operations as they were drawn.
    Shape shape;
    Pen pen;
    Brush brush;
    std::vector<int> points;  // x, y pairs, clamped to 16 bits
};

namespace {

// Stroking uses up the current path, so a caller with more lines to add has to start a new one.
void stroke_hatch(cairo_t* cr, uint32_t colour) {
    set_source(cr, colour);
    cairo.set_line_width(cr, 1);
    cairo.set_line_cap(cr, CAIRO_LINE_CAP_BUTT);
    cairo.stroke(cr);
}

// Lines through the centres of the pixels of an 8 x 8 hatch cell repeated
// from the origin: rows y % 8 == 0, columns x % 8 == 0, diagonals
// (x - y) % 8 == 0 (forward) and (x + y) % 8 == 0 (backward).
void hatch(cairo_t* cr, int kind, uint32_t colour, double x0, double y0, double x1, double y1) {
    // Rounds down to a multiple of 8, below zero too (13 gives 8, -3 gives -8), so hatches of
    // neighbouring shapes line up. A line that starts outside the box is cut off by the clip set
    // in fill().
    auto first = [](double v) { return std::floor(v / kHatchStep) * kHatchStep; };
    cairo.new_path(cr);
    if (kind == kHorizontal || kind == kCross)
        for (double y = first(y0); y <= y1; y += kHatchStep) {
            cairo.move_to(cr, x0, y + 0.5);
            cairo.line_to(cr, x1, y + 0.5);
        }
    if (kind == kCross)
        for (double x = first(x0); x <= x1; x += kHatchStep) {
            cairo.move_to(cr, x + 0.5, y0);
            cairo.line_to(cr, x + 0.5, y1);
        }
    // Here c is x - y, constant along a line. A box from 0 to 16 both ways gives c = -16, -8, 0, 8
    // and 16; the line for 8 enters at y = -8 and is clipped until it reaches the box.
    if (kind == kForward || kind == kDiagonalCross)
        for (double c = first(x0 - y1); c <= x1 - y0; c += kHatchStep) {
            cairo.move_to(cr, x0 + 0.5, x0 - c + 0.5);
            cairo.line_to(cr, x1 + 0.5, x1 - c + 0.5);
        }
    if (kind == kDiagonalCross) {
        // Crossing diagonals in one path leave stray pixels next to the
        // crossings in cairo's unsmoothed strokes; each direction goes alone.
        stroke_hatch(cr, colour);
        cairo.new_path(cr);
    }
    // Now c is x + y, so y falls as x grows, and the range runs from the top left corner's sum to
    // the bottom right's.
    if (kind == kBackward || kind == kDiagonalCross)
        for (double c = first(x0 + y0); c <= x1 + y1; c += kHatchStep) {
            cairo.move_to(cr, x0 + 0.5, c - x0 + 0.5);
            cairo.line_to(cr, x1 + 0.5, c - x1 + 0.5);
        }
    stroke_hatch(cr, colour);
}

void add_path(cairo_t* cr, const Figure& f) {
    cairo.new_path(cr);
    const int count = int(f.points.size() / 2);
    for (size_t s = 0; s < f.starts.size(); ++s) {
        // Each start is a point index and a part ends where the next begins: starts 0 and 4 with 7
        // points give points 0 to 3 and 4 to 6. Empty parts are skipped.
        const int from = f.starts[s], to = s + 1 < f.starts.size() ? f.starts[s + 1] : count;
        if (from >= to) continue;
        cairo.move_to(cr, f.points[2 * from], f.points[2 * from + 1]);
        for (int i = from + 1; i < to; ++i) cairo.line_to(cr, f.points[2 * i], f.points[2 * i + 1]);
        if (f.closed || f.kind == Figure::Fill) cairo.close_path(cr);
    }
}

// An 8 x 8 tile repeated from the origin, each of its pixels a square of
// the user space (so N x N pixels on a canvas of scale N). Drawn as
// vectors, so a PDF holds it as squares, not as an image a viewer would
// smooth; each run of set bits in a row is one rectangle, set in a little
// for renderers that take every pixel a shape touches.
void set_tile(cairo_t* cr, const Brush& b) {
    const cairo_rectangle_t extents = {0, 0, 8, 8};
    cairo_surface_t* tile = cairo.recording_surface_create(CAIRO_CONTENT_COLOR, &extents);
    cairo_t* t = cairo.create(tile);
    cairo.set_antialias(t, CAIRO_ANTIALIAS_NONE);
    set_source(t, b.ground);
    cairo.paint(t);
    set_source(t, b.colour);
    constexpr double kIn = 1.0 / 256;
    // A run of 3 dots from x = 2 covers 2 + 1/256 to 5 - 1/256, so it stays inside its own three
    // squares.
    tile_runs(b.rows, [&](int x, int y, int n) { cairo.rectangle(t, x + kIn, y + kIn, n - 2 * kIn, 1 - 2 * kIn); });
    cairo.fill(t);
    cairo.destroy(t);
    cairo_pattern_t* pattern = cairo.pattern_create_for_surface(tile);
    cairo.pattern_set_extend(pattern, CAIRO_EXTEND_REPEAT);
    cairo.pattern_set_filter(pattern, CAIRO_FILTER_NEAREST);
    cairo.set_source(cr, pattern);
    // The context holds its own reference to the pattern, and the pattern one to the tile, so both
    // can be released here.
    cairo.pattern_destroy(pattern);
    cairo.surface_destroy(tile);
}

// Hatch gaps are painted in the ground colour, as the old system's opaque
// background did.
void fill(cairo_t* cr, const Figure& f, int width, int height, uint32_t ground) {
    add_path(cr, f);
    cairo.set_fill_rule(cr, f.nonzero ? CAIRO_FILL_RULE_WINDING : CAIRO_FILL_RULE_EVEN_ODD);
    if (f.brush.kind == Brush::Solid) {
        set_source(cr, f.brush.colour);
        cairo.fill(cr);
        return;
    }
    if (f.brush.kind == Brush::Tile) {
        set_tile(cr, f.brush);
        cairo.fill(cr);
        return;
    }
    // The order matters: the extents are read while the path exists, fill_preserve keeps the path
    // for the clip, and the clip then confines the hatch to the shape. It lasts until
    // draw_figure() restores the state.
    double x0, y0, x1, y1;
    cairo.path_extents(cr, &x0, &y0, &x1, &y1);
    set_source(cr, ground);
    cairo.fill_preserve(cr);
    cairo.clip(cr);
    // Hatch lines only where the polygon meets the canvas, so far-off points
    // cost nothing.
    x0 = std::max(x0, 0.0) - 1;
    y0 = std::max(y0, 0.0) - 1;
    x1 = std::min(x1, double(width)) + 1;
    y1 = std::min(y1, double(height)) + 1;
    // A shape wholly off the canvas fails this test: x from 500 to 600 on a width of 200 becomes
    // 499 to 201.
    if (x0 < x1 && y0 < y1) hatch(cr, f.brush.hatch, f.brush.colour, x0, y0, x1, y1);
}

void stroke(cairo_t* cr, const Figure& f) {
    set_source(cr, f.colour);
    cairo.set_line_width(cr, f.width);
    cairo.set_line_cap(cr, f.cap == Figure::Round    ? CAIRO_LINE_CAP_ROUND
                           : f.cap == Figure::Square ? CAIRO_LINE_CAP_SQUARE
                                                     : CAIRO_LINE_CAP_BUTT);
    cairo.set_line_join(cr, f.round_join ? CAIRO_LINE_JOIN_ROUND : CAIRO_LINE_JOIN_MITER);
    // No dash pattern needs resetting for solid lines, because draw_figure() restores the state
    // after each figure.
    if (!f.dashes.empty()) cairo.set_dash(cr, f.dashes.data(), int(f.dashes.size()), 0);
    add_path(cr, f);
    cairo.stroke(cr);
}

void draw_figure(cairo_t* cr, const Figure& f, int width, int height, uint32_t ground) {
    // Save and restore keep one figure's clip, dashes and line width from reaching the next. The
    // path is not part of cairo's saved state, hence the separate new_path below.
    cairo.save(cr);
    switch (f.kind) {
    case Figure::Stroke: stroke(cr, f); break;
    case Figure::Fill: fill(cr, f, width, height, ground); break;
    case Figure::Pixel:
        set_source(cr, f.colour);
        // One unit of user space, so a canvas of scale 3 gets a block of 3 x 3 image pixels.
        cairo.rectangle(cr, f.points[0], f.points[1], 1, 1);
        cairo.fill(cr);
        break;
    }
    cairo.new_path(cr);
    cairo.restore(cr);
}

void draw_op(cairo_t* cr, const Canvas::Op& op, int width, int height, uint32_t ground) {
    std::vector<Figure> figures;
    figures_of(op.shape, op.pen, op.brush, op.points.data(), int(op.points.size() / 2), width, height, figures,
               FigureForm::Pixels);
    for (const Figure& f : figures) draw_figure(cr, f, width, height, ground);
}

void paint_ground(cairo_t* cr, uint32_t ground) {
    cairo.save(cr);
    // The source operator replaces what is there instead of blending with it; the restore brings
    // back the caller's operator.
    cairo.set_operator(cr, CAIRO_OPERATOR_SOURCE);
    set_source(cr, ground);
    cairo.paint(cr);
    cairo.restore(cr);
}

}  // namespace

// The scale is cut so that the longer side still fits: 5000 x 100 at scale 4 gets 16384 / 5000 =
// 3. Since the sides are clamped first, the upper limit is at least 1.
Canvas::Canvas(int width, int height, bool keep_vectors, int scale)
    : width_(std::clamp(width, 1, kMaxSide)), height_(std::clamp(height, 1, kMaxSide)),
      scale_(std::clamp(scale, 1, kMaxSide / std::max(width_, height_))), keep_vectors_(keep_vectors) {
    if (!load_cairo()) return;
    image_ = cairo.image_surface_create(CAIRO_FORMAT_RGB24, image_width(), image_height());
    image_cr_ = cairo.create(image_);
    // A failed surface puts the context made from it in an error state, so one check covers both,
    // and cairo ignores the drawing calls that follow.
    ok_ = cairo.status(image_cr_) == CAIRO_STATUS_SUCCESS;
    cairo.scale(image_cr_, scale_, scale_);
    // The old system drew without smoothing; so does the image, which keeps
    // its pixels predictable. Replays keep their target's smoothing.
    cairo.set_antialias(image_cr_, CAIRO_ANTIALIAS_NONE);
    paint_ground(image_cr_, ground_);
}

Canvas::~Canvas() {
    // Without the library there is no image and the function table is empty, so nothing may be
    // called through it.
    if (!image_) return;
    cairo.destroy(image_cr_);
    cairo.surface_destroy(image_);
}

void Canvas::set_ground(uint32_t bgr) {
    ground_ = bgr;
    clear();
}

// Pen, brush and ground survive; the current point returns to the origin. The version changes even
// when the canvas has no image.
void Canvas::clear() {
    if (ok_) paint_ground(image_cr_, ground_);
    ops_.clear();
    ++version_;
    cp_x_ = cp_y_ = 0;
}

cairo_surface_t* Canvas::image_surface() {
    if (!ok_) return nullptr;
    // Finishes pending drawing before the pixels are accessed directly. The canvas still owns the
    // surface, so the caller must not destroy it.
    cairo.surface_flush(image_);
    return image_;
}

// Takes image pixels, not canvas units, so the scale counts. Outside the image the result is 0,
// the same as black.
uint32_t Canvas::pixel(int x, int y) {
    if (x < 0 || y < 0 || x >= image_width() || y >= image_height() || !ok_) return 0;
    cairo.surface_flush(image_);
    const unsigned char* row =
        cairo.image_surface_get_data(image_) + size_t(y) * cairo.image_surface_get_stride(image_);
    const uint32_t xrgb = reinterpret_cast<const uint32_t*>(row)[x];
    // Swaps cairo's red-high order to red-low, dropping the unused top byte: 0x112233 becomes
    // 0x332211.
    return (xrgb >> 16 & 0xFF) | (xrgb & 0xFF00) | (xrgb & 0xFF) << 16;
}

// Draws in canvas units under the caller's transformation. Without kept vectors only the ground is
// painted.
void Canvas::replay(cairo_t* cr) const {
    if (!ok_) return;
    cairo.save(cr);
    cairo.new_path(cr);
    paint_ground(cr, ground_);
    for (const Op& op : ops_) draw_op(cr, op, width_, height_, ground_);
    cairo.restore(cr);
}

// Callers check ok_ first, as nothing here does. The operation is moved into the list only after
// it has been painted.
void Canvas::draw(Op&& op) {
    ++version_;
    draw_op(image_cr_, op, width_, height_, ground_);
    if (keep_vectors_) ops_.push_back(std::move(op));
}

void Canvas::moveto(int x, int y) {
    // Cairo's fixed-point coordinates hold about 2^23; the painter's device
    // coordinates are 16-bit anyway.
    cp_x_ = sat16(x);
    cp_y_ = sat16(y);
}

void Canvas::lineto(int x, int y) {
    const int points[4] = {cp_x_, cp_y_, x, y};
    // Passes the raw end point: drawpoly() and moveto() saturate it alike, so the next segment
    // starts exactly where this one ends.
    drawpoly(2, points);
    moveto(x, y);
}

void Canvas::drawpoly(int n, const int* points) {
    if (n < 2 || !points || !ok_) return;
    Op op{Shape::Polyline, pen_, brush_, {}};
    op.points.reserve(size_t(n) * 2);
    for (int i = 0; i < 2 * n; ++i) op.points.push_back(sat16(points[i]));
    draw(std::move(op));
}

void Canvas::fillpoly(int n, const int* points) {
    if (n < 2 || !points || !ok_) return;
    // Counts polygons filled with an unknown style, not the calls that set one.
    if (unknown_brush_) ++unknown_fill_styles_;
    Op op{Shape::Polygon, pen_, brush_, {}};
    op.points.reserve(size_t(n) * 2);
    for (int i = 0; i < 2 * n; ++i) op.points.push_back(sat16(points[i]));
    draw(std::move(op));
}

void Canvas::putpixel(int x, int y) {
    // Points off the canvas are neither stored nor counted as a change; those that pass are small
    // enough to need no saturation.
    if (!ok_ || x < 0 || y < 0 || x >= width_ || y >= height_) return;
    draw({Shape::Pixel, pen_, brush_, {x, y}});
}

void Canvas::setcolor(int index) { pen_.colour = palette_rgb(index); }

void Canvas::setcolor_RGB(int r, int g, int b) { pen_.colour = rgb_value(r, g, b); }

void Canvas::setfillstyle(int style, int index) { set_brush(style, palette_rgb(index)); }

void Canvas::setfillstyle_RGB(int style, int r, int g, int b) { set_brush(style, rgb_value(r, g, b)); }

void Canvas::set_brush(int style, uint32_t bgr) {
    brush_style_ = style;
    // An unknown style fills solid in the requested colour, while brush_style_ keeps the number as
    // given.
    unknown_brush_ = !known_brush(style);
    brush_ = Brush{};
    brush_.kind = style == kSolid || unknown_brush_ ? Brush::Solid : Brush::Hatch;
    brush_.hatch = style;
    brush_.colour = bgr;
}

void Canvas::set_brush(const Brush& brush) {
    brush_ = brush;
    // A tile has no style number of its own and is recorded as solid.
    brush_style_ = brush.kind == Brush::Hatch ? brush.hatch : kSolid;
    unknown_brush_ = false;
}

void Canvas::set_pen(const Pen& pen) {
    pen_ = pen;
    pen_.width = std::clamp(pen.width, 1, 32767);
}

// Width 0 is the thinnest pen, one pixel, as on the old system.
void Canvas::setlinestyle(int width, int style) {
    pen_.rules = Pen::Window;
    pen_.width = std::clamp(width, 1, 32767);
    pen_.style = style;
}

void Canvas::set_antialias(bool on) {
    antialias_ = on;
    // Affects later drawing on the image only; stored operations carry no smoothing setting.
    if (ok_) cairo.set_antialias(image_cr_, on ? CAIRO_ANTIALIAS_DEFAULT : CAIRO_ANTIALIAS_NONE);
}

// Writes rows of red, green, blue bytes without padding, so out needs 3 x image width x count
// bytes. Returns the rows written: 10 asked from row 95 of 100 gives 5, and 0 means none.
int Canvas::rgb_rows(int y, int count, uint8_t* out) {
    if (!ok_ || !out || y < 0 || count <= 0 || y >= image_height()) return 0;
    count = std::min(count, image_height() - y);
    cairo.surface_flush(image_);
    const unsigned char* data = cairo.image_surface_get_data(image_);
    const int stride = cairo.image_surface_get_stride(image_);
    const int w = image_width();
    for (int r = 0; r < count; ++r) {
        const uint32_t* row = reinterpret_cast<const uint32_t*>(data + size_t(y + r) * stride);
        uint8_t* o = out + size_t(r) * w * 3;
        for (int x = 0; x < w; ++x) {
            o[3 * x] = uint8_t(row[x] >> 16);
            o[3 * x + 1] = uint8_t(row[x] >> 8);
            o[3 * x + 2] = uint8_t(row[x]);
        }
    }
    return count;
}

std::vector<Figure> Canvas::figures() const {
    std::vector<Figure> out;
    for (const Op& op : ops_)
        figures_of(op.shape, op.pen, op.brush, op.points.data(), int(op.points.size() / 2), width_, height_, out);
    return out;
}

// ---------------------------------------------------------------- the screen's look

ScreenOnCanvas::ScreenOnCanvas(Canvas& canvas) : c_(canvas) {
    // Wipes anything already on the canvas. The pen is then built in full before setcolor(), which
    // changes only its colour and hands the whole pen over.
    c_.set_ground(screen_display_colour(0));
    screen_pen(1, kSolidLine, screen_display_colour(15), pen_);
    setcolor(15);
    setfillstyle(kSolidFill, 15);
    setlinestyle(1, kSolidLine);
}

void ScreenOnCanvas::setcolor(int index) {
    pen_.colour = screen_display_colour(index);
    c_.set_pen(pen_);
}

// Arbitrary colours are reduced to the nearest palette entry, as the screen shows only those.
void ScreenOnCanvas::setcolor_RGB(int r, int g, int b) { setcolor(nearest_palette_index(rgb_value(r, g, b))); }

void ScreenOnCanvas::setfillstyle(int pattern, int index) {
    Brush b;
    // If screen_brush() refuses the pattern, the canvas keeps its previous brush; setlinestyle()
    // treats a refused pen the same way.
    if (screen_brush(pattern, screen_display_colour(index), b)) c_.set_brush(b);
}

void ScreenOnCanvas::setfillstyle_RGB(int pattern, int r, int g, int b) {
    setfillstyle(pattern, nearest_palette_index(rgb_value(r, g, b)));
}

void ScreenOnCanvas::setlinestyle(int width, int style) {
    if (screen_pen(width, style, pen_.colour, pen_)) c_.set_pen(pen_);
}

}  // namespace quaverna
