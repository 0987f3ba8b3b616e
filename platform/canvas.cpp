/*
 * Draws lines, polygons and single pixels on a cairo image and can repeat the drawing on another
 * cairo context. The drawing calls check their input, pack it with the current pen and brush into
 * an Op and pass it to draw(), which runs draw_op() on the image and then keeps the Op if vectors
 * are wanted. replay() runs the same draw_op() over the kept list. load_cairo() has to succeed
 * before the cairo calls are used, and ok_ records whether the image can be drawn on.
 * ScreenOnCanvas sits on top and translates palette indices, patterns and line styles for a
 * Canvas.
 */
#include "quaverna/platform/canvas.h"

#include <cairo.h>

#include <algorithm>
#include <cmath>
#include <iterator>

#include "quaverna/platform/cairolib.h"
#include "quaverna/platform/palette.h"
#include "quaverna/platform/screen16.h"

namespace quaverna {

namespace {

// Limits both sides of the canvas and, through the clamp on scale_, the sides of the scaled image.
constexpr int kMaxSide = 16384;
constexpr int kHatchStep = 8;
enum Hatch { kHorizontal = 0, kSolid = 1, kForward = 2, kBackward = 3, kCross = 4, kDiagonalCross = 5 };
// The order matters: these values are the style numbers that callers pass to setlinestyle().
enum PenStyle { kPenSolid, kPenDash, kPenDot, kPenDashDot, kPenDashDotDot, kPenNull };

// Cairo's fixed-point coordinates hold about 2^23; the painter's device
// coordinates are 16-bit anyway.
int clamp16(int v) { return std::clamp(v, -32768, 32767); }

// Red sits in the lowest byte, so 0x000080FF gives red 1.0, green about 0.5 and blue 0.
void set_source(cairo_t* cr, uint32_t bgr) {
    cairo.set_source_rgb(cr, (bgr & 0xFF) / 255.0, (bgr >> 8 & 0xFF) / 255.0, (bgr >> 16 & 0xFF) / 255.0);
}

bool known_brush(int style) { return style >= kHorizontal && style <= kDiagonalCross; }

}  // namespace

// Carries its own copy of the pen and brush, so later changes to the canvas's settings do not
// alter a replay. The ground colour is not stored here; draw_op() gets it as an argument.
struct Canvas::Op {
    enum Kind { Polyline, Polygon, Pixel } kind;
    int pen_width, pen_style;
    uint32_t pen_colour;
    int brush_style;
    uint32_t brush_colour;
    std::vector<int> points;  // x, y pairs, clamped to 16 bits
};

namespace {

// The pen set up on cr; false for the null pen.
bool set_pen(cairo_t* cr, const Canvas::Op& op) {
    if (op.pen_style == kPenNull) return false;
    set_source(cr, op.pen_colour);
    cairo.set_line_width(cr, op.pen_width);
    // Butt caps keep thin dashes at their exact length; round caps would add half the pen width at
    // both ends of each dash and eat into the gaps.
    cairo.set_line_cap(cr, op.pen_width > 1 ? CAIRO_LINE_CAP_ROUND : CAIRO_LINE_CAP_BUTT);
    cairo.set_line_join(cr, op.pen_width > 1 ? CAIRO_LINE_JOIN_ROUND : CAIRO_LINE_JOIN_MITER);
    // Lengths alternate between drawn and skipped, in canvas units. kDashDot draws 9, skips 6,
    // draws 3 and skips 6, then repeats after 24.
    static const double kDash[] = {18, 6};
    static const double kDot[] = {3, 3};
    static const double kDashDot[] = {9, 6, 3, 6};
    static const double kDashDotDot[] = {9, 3, 3, 3, 3, 3};
    if (op.pen_width == 1) {
        switch (op.pen_style) {
        case kPenDash: cairo.set_dash(cr, kDash, 2, 0); break;
        case kPenDot: cairo.set_dash(cr, kDot, 2, 0); break;
        case kPenDashDot: cairo.set_dash(cr, kDashDot, 4, 0); break;
        case kPenDashDotDot: cairo.set_dash(cr, kDashDotDot, 6, 0); break;
        // Solid and unknown styles set no dash. None can be left over from an earlier operation,
        // because draw_op() restores the state after each one.
        default: break;
        }
    }
    return true;
}

// Needs at least one x, y pair, since p[0] and p[1] are read unchecked; drawpoly() and fillpoly()
// ensure this by refusing fewer than two points.
void add_path(cairo_t* cr, const std::vector<int>& p, double off) {
    cairo.new_path(cr);
    cairo.move_to(cr, p[0] + off, p[1] + off);
    for (size_t i = 2; i + 1 < p.size(); i += 2) cairo.line_to(cr, p[i] + off, p[i + 1] + off);
}

// Odd widths are centred on pixel centres, so a 1-wide line covers one row
// of whole pixels.
void stroke(cairo_t* cr, const Canvas::Op& op, bool closed) {
    if (!set_pen(cr, op)) return;
    // At y = 5 a pen of width 1 is centred on 5.5 and covers 5 to 6; a pen of width 2 stays on 5
    // and covers 4 to 6.
    add_path(cr, op.points, op.pen_width % 2 ? 0.5 : 0.0);
    // Closing the path gives the last corner a proper join, where a plain line back to the start
    // would leave two caps.
    if (closed) cairo.close_path(cr);
    cairo.stroke(cr);
}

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
    // Rounds down to a multiple of 8, also below zero: 13 gives 8 and -1 gives -8. Lines therefore
    // keep their place whatever polygon is filled, and neighbouring fills match up.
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
    if (kind == kBackward || kind == kDiagonalCross)
        for (double c = first(x0 + y0); c <= x1 + y1; c += kHatchStep) {
            cairo.move_to(cr, x0 + 0.5, c - x0 + 0.5);
            cairo.line_to(cr, x1 + 0.5, c - x1 + 0.5);
        }
    stroke_hatch(cr, colour);
}

// Hatch gaps are painted in the ground colour, as the old system's opaque
// background did.
void fill(cairo_t* cr, const Canvas::Op& op, int width, int height, uint32_t ground) {
    add_path(cr, op.points, 0.0);
    cairo.close_path(cr);
    cairo.set_fill_rule(cr, CAIRO_FILL_RULE_EVEN_ODD);
    if (op.brush_style == kSolid || !known_brush(op.brush_style)) {
        set_source(cr, op.brush_colour);
        cairo.fill(cr);
        return;
    }
    double x0, y0, x1, y1;
    // The extents must be read before clip(), which uses up the path.
    cairo.path_extents(cr, &x0, &y0, &x1, &y1);
    set_source(cr, ground);
    // The path is kept because the clip below needs it again. The clip holds the hatch inside the
    // polygon and lasts until the caller restores the state.
    cairo.fill_preserve(cr);
    cairo.clip(cr);
    // Hatch lines only where the polygon meets the canvas, so far-off points
    // cost nothing.
    x0 = std::max(x0, 0.0) - 1;
    y0 = std::max(y0, 0.0) - 1;
    x1 = std::min(x1, double(width)) + 1;
    y1 = std::min(y1, double(height)) + 1;
    // A polygon beside the canvas leaves an empty range: with width 100 and points from x = 200 to
    // 300, x0 is 199 and x1 is 101, so no hatch is drawn.
    if (x0 < x1 && y0 < y1) hatch(cr, op.brush_style, op.brush_colour, x0, y0, x1, y1);
}

void draw_op(cairo_t* cr, const Canvas::Op& op, int width, int height, uint32_t ground) {
    cairo.save(cr);
    switch (op.kind) {
    case Canvas::Op::Polyline: stroke(cr, op, false); break;
    case Canvas::Op::Polygon:
        // The inner save and restore drop the hatch clip before the outline is stroked; otherwise
        // the outer half of the outline would be cut off.
        cairo.save(cr);
        fill(cr, op, width, height, ground);
        cairo.restore(cr);
        stroke(cr, op, true);
        break;
    case Canvas::Op::Pixel:
        // Only the pen's colour counts for a pixel, so it is drawn even with the null pen.
        set_source(cr, op.pen_colour);
        cairo.rectangle(cr, op.points[0], op.points[1], 1, 1);
        cairo.fill(cr);
        break;
    }
    // cairo's save and restore do not cover the current path, so it is cleared separately.
    cairo.new_path(cr);
    cairo.restore(cr);
}

void paint_ground(cairo_t* cr, uint32_t ground) {
    cairo.save(cr);
    // The source operator replaces what is there instead of blending over it.
    cairo.set_operator(cr, CAIRO_OPERATOR_SOURCE);
    set_source(cr, ground);
    cairo.paint(cr);
    cairo.restore(cr);
}

}  // namespace

// The scale limit reads width_ and height_, so both must be declared before scale_ in the class.
// For 4000 x 3000 the limit is 16384 / 4000 = 4, which keeps the image at 16000 x 12000. It is
// never below 1, because the sides are clamped first.
Canvas::Canvas(int width, int height, bool keep_vectors, int scale)
    : width_(std::clamp(width, 1, kMaxSide)),
      height_(std::clamp(height, 1, kMaxSide)),
      scale_(std::clamp(scale, 1, kMaxSide / std::max(width_, height_))),
      keep_vectors_(keep_vectors) {
    if (!load_cairo()) return;
    image_ = cairo.image_surface_create(CAIRO_FORMAT_RGB24, image_width(), image_height());
    image_cr_ = cairo.create(image_);
    // Creating a context on a failed surface gives a context in an error state, so this one check
    // covers both calls.
    ok_ = cairo.status(image_cr_) == CAIRO_STATUS_SUCCESS;
    cairo.scale(image_cr_, scale_, scale_);
    // The old system drew without smoothing; so does the image, which keeps
    // its pixels predictable. Replays keep their target's smoothing.
    cairo.set_antialias(image_cr_, CAIRO_ANTIALIAS_NONE);
    paint_ground(image_cr_, ground_);
}

Canvas::~Canvas() {
    // Tests image_ and not ok_, because a surface and context in an error state still have to be
    // released.
    if (!image_) return;
    cairo.destroy(image_cr_);
    cairo.surface_destroy(image_);
}

// Clearing is required, not a courtesy: kept operations do not record their ground, so a replay
// would fill old hatch gaps with the new colour.
void Canvas::set_ground(uint32_t bgr) {
    ground_ = bgr;
    clear();
}

void Canvas::clear() {
    if (ok_) paint_ground(image_cr_, ground_);
    ops_.clear();
    ++version_;
    // The current position returns to the origin, while pen and brush stay as they are.
    cp_x_ = cp_y_ = 0;
}

cairo_surface_t* Canvas::image_surface() {
    if (!ok_) return nullptr;
    cairo.surface_flush(image_);
    return image_;
}

uint32_t Canvas::pixel(int x, int y) {
    if (x < 0 || y < 0 || x >= image_width() || y >= image_height() || !ok_) return 0;
    // Direct reads of the pixel data need a flush first, so that pending drawing has reached
    // memory.
    cairo.surface_flush(image_);
    const unsigned char* row = cairo.image_surface_get_data(image_) + size_t(y) * cairo.image_surface_get_stride(image_);
    const uint32_t xrgb = reinterpret_cast<const uint32_t*>(row)[x];
    // Swaps red and blue: 0x00112233 in the image is returned as 0x00332211.
    return (xrgb >> 16 & 0xFF) | (xrgb & 0xFF00) | (xrgb & 0xFF) << 16;
}

void Canvas::replay(cairo_t* cr) const {
    if (!ok_) return;
    cairo.save(cr);
    // Drops any path the caller had begun, which would otherwise survive save(); it is not brought
    // back afterwards.
    cairo.new_path(cr);
    paint_ground(cr, ground_);
    for (const Op& op : ops_) draw_op(cr, op, width_, height_, ground_);
    cairo.restore(cr);
}

// Callers check ok_ first. The operation is drawn before it is moved into the list, since the move
// may empty its points.
void Canvas::draw(Op&& op) {
    ++version_;
    draw_op(image_cr_, op, width_, height_, ground_);
    if (keep_vectors_) ops_.push_back(std::move(op));
}

void Canvas::moveto(int x, int y) {
    cp_x_ = clamp16(x);
    cp_y_ = clamp16(y);
}

void Canvas::lineto(int x, int y) {
    const int points[4] = {cp_x_, cp_y_, x, y};
    drawpoly(2, points);
    // The position moves even when nothing could be drawn. moveto() clamps as drawpoly() does, so
    // the next line starts exactly where this one ended.
    moveto(x, y);
}

void Canvas::drawpoly(int n, const int* points) {
    if (n < 2 || !points || !ok_) return;
    Op op{Op::Polyline, pen_width_, pen_style_, pen_colour_, brush_style_, brush_colour_, {}};
    op.points.reserve(size_t(n) * 2);
    for (int i = 0; i < 2 * n; ++i) op.points.push_back(clamp16(points[i]));
    draw(std::move(op));
}

void Canvas::fillpoly(int n, const int* points) {
    // Two points are accepted: they enclose no area, but the outline is still stroked.
    if (n < 2 || !points || !ok_) return;
    if (!known_brush(brush_style_)) ++unknown_fill_styles_;
    Op op{Op::Polygon, pen_width_, pen_style_, pen_colour_, brush_style_, brush_colour_, {}};
    op.points.reserve(size_t(n) * 2);
    for (int i = 0; i < 2 * n; ++i) op.points.push_back(clamp16(points[i]));
    draw(std::move(op));
}

void Canvas::putpixel(int x, int y) {
    // Pixels outside are dropped, not clamped, as clamping would pile them up on the border.
    if (!ok_ || x < 0 || y < 0 || x >= width_ || y >= height_) return;
    draw({Op::Pixel, pen_width_, pen_style_, pen_colour_, brush_style_, brush_colour_, {x, y}});
}

void Canvas::setcolor(int index) { pen_colour_ = palette_rgb(index); }

void Canvas::setcolor_RGB(int r, int g, int b) { pen_colour_ = rgb_value(r, g, b); }

void Canvas::setfillstyle(int style, int index) { set_brush(style, palette_rgb(index)); }

void Canvas::setfillstyle_RGB(int style, int r, int g, int b) { set_brush(style, rgb_value(r, g, b)); }

// Any style number is stored as given; an unknown one is counted by fillpoly() and painted solid
// by fill().
void Canvas::set_brush(int style, uint32_t bgr) {
    brush_style_ = style;
    brush_colour_ = bgr;
}

// Width 0 is the thinnest pen, one pixel, as on the old system.
void Canvas::setlinestyle(int width, int style) {
    pen_width_ = std::clamp(width, 1, 32767);
    pen_style_ = style;
}

// ---------------------------------------------------------------- the screen's look

namespace {

uint32_t screen_colour(int index) {
    const uint32_t rgb = kEgaColours[clamp_colour_index(index)];
    return rgb_value(int(rgb >> 16 & 0xFF), int(rgb >> 8 & 0xFF), int(rgb & 0xFF));
}

}  // namespace

// Setting the ground clears the canvas, so attaching a screen erases what was drawn before.
ScreenOnCanvas::ScreenOnCanvas(Canvas& canvas) : c_(canvas) {
    c_.set_ground(screen_colour(0));
    setcolor(15);
    setfillstyle(kSolidFill, 15);
    setlinestyle(1, kSolidLine);
}

void ScreenOnCanvas::setcolor(int index) {
    // The colour is taken apart with red in the low byte, because setcolor_RGB() wants separate
    // parts.
    const uint32_t c = screen_colour(index);
    c_.setcolor_RGB(int(c & 0xFF), int(c >> 8 & 0xFF), int(c >> 16 & 0xFF));
}

// Colours snap to the nearest palette entry, so the canvas shows only what the screen's palette
// offers.
void ScreenOnCanvas::setcolor_RGB(int r, int g, int b) { setcolor(nearest_palette_index(rgb_value(r, g, b))); }

void ScreenOnCanvas::setfillstyle(int pattern, int index) {
    // An unknown pattern leaves the previous brush in place; it must not reach the table lookup
    // below.
    if (pattern < kEmptyFill || pattern > kUserFill) return;
    // Hatch numbers of the canvas, by pattern; kSolid for no hatch.
    static const int kBrush[] = {
        kSolid, kSolid, kHorizontal, kBackward, kBackward, kForward, kForward,
        kCross, kDiagonalCross, kSolid, kSolid, kSolid, kSolid,
    };
    static_assert(std::size(kBrush) == kUserFill + 1, "a pattern has no brush");
    // The empty pattern ignores index and paints solid in colour 0, the ground set by the
    // constructor.
    c_.set_brush(kBrush[pattern], screen_colour(pattern == kEmptyFill ? 0 : index));
}

void ScreenOnCanvas::setfillstyle_RGB(int pattern, int r, int g, int b) {
    setfillstyle(pattern, nearest_palette_index(rgb_value(r, g, b)));
}

void ScreenOnCanvas::setlinestyle(int width, int style) {
    // An unknown style is ignored together with its width, so the earlier pen stays.
    if (style < kSolidLine || style > kUserBitLine) return;
    static const int kPen[] = {kPenSolid, kPenDot, kPenDashDot, kPenDash, kPenDot};
    static_assert(std::size(kPen) == kUserBitLine + 1, "a line style has no pen");
    c_.setlinestyle(std::clamp(width, 1, Screen16::kMaxThickness), kPen[style]);
}

}  // namespace quaverna
