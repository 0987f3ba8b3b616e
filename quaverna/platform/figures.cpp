#include "quaverna/platform/figures.h"

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <cstring>
#include <utility>

#include "quaverna/platform/palette.h"
#include "quaverna/platform/screen16.h"

namespace quaverna {

bool operator==(const Brush& a, const Brush& b) {
    if (a.kind != b.kind || a.colour != b.colour) return false;
    if (a.kind == Brush::Hatch) return a.hatch == b.hatch;
    if (a.kind == Brush::Tile) return a.ground == b.ground && std::memcmp(a.rows, b.rows, 8) == 0;
    return true;
}

void hatch_rows(int hatch, uint8_t rows[8]) {
    for (int y = 0; y < 8; ++y) {
        uint8_t r = 0;
        if (hatch == 0 || hatch == 4) r |= y == 0 ? 0xFF : 0;
        if (hatch == 4) r |= 0x80;
        if (hatch == 2 || hatch == 5) r |= uint8_t(0x80 >> y);              // (x - y) % 8 == 0
        if (hatch == 3 || hatch == 5) r |= uint8_t(0x80 >> ((8 - y) & 7));  // (x + y) % 8 == 0
        rows[y] = r;
    }
}

uint32_t screen_display_colour(int index) {
    const uint32_t rgb = kEgaColours[clamp_colour_index(index)];
    return rgb_value(int(rgb >> 16 & 0xFF), int(rgb >> 8 & 0xFF), int(rgb & 0xFF));
}

bool screen_pen(int width, int style, uint32_t bgr, Pen& pen) {
    if (style < kSolidLine || style > kUserBitLine) return false;
    pen.rules = Pen::Screen;
    // The device layer's user style has the mask 1 (Screen16::setlinestyle).
    pen.mask = line_style_mask(style, 1u);
    pen.width = std::clamp(width, 1, Screen16::kMaxThickness);
    pen.style = style;
    pen.colour = bgr;
    return true;
}

bool screen_brush(int pattern, uint32_t bgr, Brush& brush) {
    if (pattern < kEmptyFill || pattern > kUserFill) return false;
    const uint8_t* rows = fill_pattern_rows(pattern);
    const bool solid = std::all_of(rows, rows + 8, [](uint8_t r) { return r == 0xFF; });
    const bool empty = std::all_of(rows, rows + 8, [](uint8_t r) { return r == 0; });
    brush = Brush{};
    brush.ground = screen_display_colour(0);
    if (solid || empty) {
        brush.kind = Brush::Solid;
        brush.colour = empty ? brush.ground : bgr;
        return true;
    }
    brush.kind = Brush::Tile;
    brush.colour = bgr;
    std::memcpy(brush.rows, rows, 8);
    return true;
}

namespace {

void start_subpath(Figure& f) { f.starts.push_back(int(f.points.size() / 2)); }
void add_point(Figure& f, double x, double y) {
    f.points.push_back(x);
    f.points.push_back(y);
}

// ---------------------------------------------------------------- window pens

void window_stroke(const Pen& pen, const int* p, int n, bool closed, std::vector<Figure>& out) {
    if (pen.style == 5) return;  // the null pen
    Figure f;
    f.kind = Figure::Stroke;
    f.colour = pen.colour;
    f.width = pen.width;
    f.cap = pen.width > 1 ? Figure::Round : Figure::Butt;
    f.round_join = pen.width > 1;
    f.closed = closed;
    if (pen.width == 1) {
        switch (pen.style) {
        case 1: f.dashes = {18, 6}; break;
        case 2: f.dashes = {3, 3}; break;
        case 3: f.dashes = {9, 6, 3, 6}; break;
        case 4: f.dashes = {9, 3, 3, 3, 3, 3}; break;
        default: break;
        }
    }
    const double off = pen.width % 2 ? 0.5 : 0.0;
    start_subpath(f);
    for (int i = 0; i < n; ++i) add_point(f, p[2 * i] + off, p[2 * i + 1] + off);
    out.push_back(std::move(f));
}

// ---------------------------------------------------------------- screen pens

// The on and off runs of a mask from bit 15, starting with on (an empty on
// run when the mask starts off), an even number of them.
std::vector<int> mask_runs(uint16_t mask) {
    std::vector<int> runs;
    bool on = true;
    int len = 0;
    for (int i = 0; i < 16; ++i) {
        const bool bit = mask & (0x8000u >> i);
        if (bit != on) {
            runs.push_back(len);
            on = bit;
            len = 0;
        }
        ++len;
    }
    runs.push_back(len);
    if (runs.size() % 2) runs.push_back(0);
    // The shortest period that repeats over the 16 steps, so a dotted line
    // is "2 2", not eight pairs.
    for (size_t period = 2; period < runs.size(); period += 2) {
        if (runs.size() % period) continue;
        bool repeats = true;
        for (size_t i = period; i < runs.size() && repeats; ++i) repeats = runs[i] == runs[i - period];
        if (repeats) {
            runs.resize(period);
            break;
        }
    }
    return runs;
}

constexpr double kThinWidth = 0.9;

struct Segment {
    int64_t x0, y0, x1, y1;
};

// Thin dashed lines: one subpath a line, from half a step before its first
// pixel to half a step after its last, dashed in steps of the major axis
// (a step is longer than a unit on a slanted line), so each pixel centre of
// the screen's line lies in the middle of its dash or gap.
void screen_dashed(const Pen& pen, const std::vector<Segment>& segs, std::vector<Figure>& out) {
    Figure f;
    f.kind = Figure::Stroke;
    f.colour = pen.colour;
    f.width = 1;
    f.cap = Figure::Butt;
    const std::vector<int> runs = mask_runs(pen.mask);
    for (const Segment& s : segs) {
        const double dx = double(s.x1 - s.x0), dy = double(s.y1 - s.y0);
        const double n = std::max(std::fabs(dx), std::fabs(dy));
        if (n == 0) {
            if (pen.mask & 0x8000) {
                Figure px;
                px.kind = Figure::Pixel;
                px.colour = pen.colour;
                add_point(px, double(s.x0), double(s.y0));
                out.push_back(std::move(px));
            }
            continue;
        }
        // Every line of one call has the same step length only when they
        // share a slope; each line therefore gets its own figure unless
        // the step is the same as the last one's.
        const double step = std::hypot(dx, dy) / n;
        if (!f.points.empty() && std::fabs(f.dashes[0] - runs[0] * step) > 1e-9 * step) {
            out.push_back(f);
            f.points.clear();
            f.starts.clear();
        }
        if (f.points.empty()) {
            f.dashes.clear();
            for (int r : runs) f.dashes.push_back(r * step);
        }
        start_subpath(f);
        add_point(f, s.x0 + 0.5 - dx / (2 * n), s.y0 + 0.5 - dy / (2 * n));
        add_point(f, s.x1 + 0.5 + dx / (2 * n), s.y1 + 0.5 + dy / (2 * n));
    }
    if (!f.points.empty()) out.push_back(std::move(f));
}

// Wide (or any) lines as the screen draws them: the steps 0 ... n along the
// major axis, each a column of `width` pixels across it around the rounded
// ideal line; the runs of set mask bits become parallelograms that hold
// exactly those pixel centres.
void screen_bands(const Pen& pen, const std::vector<Segment>& segs, int width, int height, std::vector<Figure>& out) {
    Figure f;
    f.kind = Figure::Fill;
    f.nonzero = true;
    f.brush.kind = Brush::Solid;
    f.brush.colour = pen.colour;
    const double lo = -double((pen.width - 1) / 2) - 0.5, hi = double(pen.width / 2) + 0.5;
    for (const Segment& s : segs) {
        const bool x_major = std::llabs(s.x1 - s.x0) >= std::llabs(s.y1 - s.y0);
        const int64_t a0 = x_major ? s.x0 : s.y0, a1 = x_major ? s.x1 : s.y1;
        const int64_t b0 = x_major ? s.y0 : s.x0, b1 = x_major ? s.y1 : s.x1;
        const int64_t sa = a1 >= a0 ? 1 : -1, sb = b1 >= b0 ? 1 : -1;
        const int64_t n = (a1 - a0) * sa, m = (b1 - b0) * sb;
        const double slope = n > 0 ? double(m) / double(n) : 0.0;
        // A pixel centre halfway between two rows goes to the one the
        // screen's rounding takes (away from the start in the minor sense).
        const double tie = sb * (1.0 / 1024);
        // The steps whose major coordinate is on the device.
        const int64_t a_size = x_major ? width : height;
        int64_t first = sa > 0 ? -1 - a0 : a0 - a_size;
        int64_t last = sa > 0 ? a_size - a0 : a0 + 1;
        first = std::max<int64_t>(first, 0);
        last = std::min<int64_t>(last, n);
        auto corner = [&](double t, double across) {
            const double a = double(a0) + 0.5 + double(sa) * t;
            const double b = double(b0) + 0.5 + double(sb) * t * slope + across + tie;
            if (x_major) add_point(f, a, b);
            else add_point(f, b, a);
        };
        for (int64_t i = first; i <= last;) {
            if (!(pen.mask & (0x8000u >> (i & 15)))) {
                ++i;
                continue;
            }
            int64_t j = i;
            while (j + 1 <= last && (pen.mask & (0x8000u >> ((j + 1) & 15)))) ++j;
            const double t0 = double(i) - 0.5, t1 = double(j) + 0.5;
            start_subpath(f);
            // One turning sense for every piece, so nonzero filling makes
            // their union.
            const bool flip = sa * (x_major ? 1 : -1) < 0;
            if (!flip) {
                corner(t0, lo);
                corner(t1, lo);
                corner(t1, hi);
                corner(t0, hi);
            } else {
                corner(t0, hi);
                corner(t1, hi);
                corner(t1, lo);
                corner(t0, lo);
            }
            i = j + 1;
        }
    }
    if (!f.points.empty()) out.push_back(std::move(f));
}

// ---------------------------------------------------------------- the screen's pixels

constexpr double kInset = 1.0 / 256;

void add_rect(Figure& f, double x0, double y0, double x1, double y1) {
    start_subpath(f);
    add_point(f, x0 + kInset, y0 + kInset);
    add_point(f, x1 - kInset, y0 + kInset);
    add_point(f, x1 - kInset, y1 - kInset);
    add_point(f, x0 + kInset, y1 - kInset);
}

// The screen's line (Screen16::styled_line and thin_line): step i of n along
// the major axis at minor offset floor((2 i m + n) / 2n), drawn where its
// mask bit is set, `width` pixels across from -(width - 1) / 2; the steps
// whose major coordinate is on the device, in runs of one minor offset.
void line_pixels(const Pen& pen, const Segment& s, int width, int height, Figure& f) {
    const bool x_major = std::llabs(s.x1 - s.x0) >= std::llabs(s.y1 - s.y0);
    const int64_t a0 = x_major ? s.x0 : s.y0, a1 = x_major ? s.x1 : s.y1;
    const int64_t b0 = x_major ? s.y0 : s.x0, b1 = x_major ? s.y1 : s.x1;
    const int64_t a_size = x_major ? width : height;
    const int64_t sa = a1 >= a0 ? 1 : -1, sb = b1 >= b0 ? 1 : -1;
    const int64_t n = (a1 - a0) * sa, m = (b1 - b0) * sb;
    const int64_t lo = std::max<int64_t>(sa > 0 ? -a0 : a0 - (a_size - 1), 0);
    const int64_t hi = std::min<int64_t>(sa > 0 ? a_size - 1 - a0 : a0, n);
    const int64_t den = 2 * std::max<int64_t>(n, 1);
    const int64_t below = (pen.width - 1) / 2, above = pen.width / 2;
    auto emit = [&](int64_t a_first, int64_t a_last, int64_t b) {
        const double amin = double(std::min(a_first, a_last)), amax = double(std::max(a_first, a_last)) + 1;
        const double bmin = double(b - below), bmax = double(b + above + 1);
        if (x_major) add_rect(f, amin, bmin, amax, bmax);
        else add_rect(f, bmin, amin, bmax, amax);
    };
    bool open = false;
    int64_t run_a = 0, run_b = 0, last_a = 0;
    for (int64_t i = lo; i <= hi; ++i) {
        const bool on = pen.mask & (0x8000u >> (i & 15));
        const int64_t a = a0 + sa * i, b = b0 + sb * ((2 * i * m + n) / den);
        if (open && (!on || b != run_b)) {
            emit(run_a, last_a, run_b);
            open = false;
        }
        if (on && !open) {
            open = true;
            run_a = a;
            run_b = b;
        }
        last_a = a;
    }
    if (open) emit(run_a, last_a, run_b);
}

// The screen's rows of a filled polygon, rows of one span merged into
// rectangles.
void polygon_pixels(const int* p, int n, int width, int height, Figure& f) {
    struct Rect {
        int x0, x1, y0, y1;
    };
    // open: the rectangles that reached the row before the current one;
    // next: those that reach the current row.
    std::vector<Rect> open, next;
    int row = -1;
    auto emit = [&f](std::vector<Rect>& rects) {
        for (const Rect& r : rects) add_rect(f, r.x0, r.y0, r.x1, r.y1);
        rects.clear();
    };
    polygon_spans(n, p, width, height, [&](int y, int x0, int x1) {
        if (y != row) {
            emit(open);
            open.swap(next);
            row = y;
        }
        for (auto it = open.begin(); it != open.end(); ++it)
            if (it->x0 == x0 && it->x1 == x1 && it->y1 == y) {
                Rect r = *it;
                r.y1 = y + 1;
                open.erase(it);
                next.push_back(r);
                return;
            }
        next.push_back({x0, x1, y, y + 1});
    });
    emit(open);
    emit(next);
}

void screen_line_pixels(const Pen& pen, const int* p, int n, bool closed, int width, int height,
                        std::vector<Figure>& out) {
    if (pen.mask == 0 || n < 1) return;
    Figure f;
    f.kind = Figure::Fill;
    f.nonzero = true;
    f.brush.kind = Brush::Solid;
    f.brush.colour = pen.colour;
    for (int i = 0; i + 1 < n; ++i)
        line_pixels(pen, {p[2 * i], p[2 * i + 1], p[2 * i + 2], p[2 * i + 3]}, width, height, f);
    if (n == 1) line_pixels(pen, {p[0], p[1], p[0], p[1]}, width, height, f);
    if (closed && n > 1) line_pixels(pen, {p[2 * n - 2], p[2 * n - 1], p[0], p[1]}, width, height, f);
    if (!f.points.empty()) out.push_back(std::move(f));
}

void screen_lines(const Pen& pen, const int* p, int n, bool closed, int width, int height, std::vector<Figure>& out) {
    if (pen.mask == 0 || n < 1) return;
    if (pen.width == 1 && pen.mask == 0xFFFF) {
        // One path: a line through the pixel centres, its ends reaching past
        // the end pixels' centres. A little under a unit wide: a slanted
        // line of width 1 is more than a unit thick along its major axis and
        // takes pixels beside the screen's; at kThinWidth fewer are taken
        // than are missed.
        Figure f;
        f.kind = Figure::Stroke;
        f.colour = pen.colour;
        f.width = kThinWidth;
        f.cap = Figure::Square;
        f.round_join = true;
        f.closed = closed && n > 2;
        start_subpath(f);
        for (int i = 0; i < n; ++i) add_point(f, p[2 * i] + 0.5, p[2 * i + 1] + 0.5);
        if ((closed && n == 2) || n == 1) add_point(f, p[0] + 0.5, p[1] + 0.5);
        out.push_back(std::move(f));
        return;
    }
    std::vector<Segment> segs;
    for (int i = 0; i + 1 < n; ++i) segs.push_back({p[2 * i], p[2 * i + 1], p[2 * i + 2], p[2 * i + 3]});
    if (n == 1) segs.push_back({p[0], p[1], p[0], p[1]});
    if (closed && n > 1) segs.push_back({p[2 * n - 2], p[2 * n - 1], p[0], p[1]});
    if (pen.width == 1) screen_dashed(pen, segs, out);
    else screen_bands(pen, segs, width, height, out);
}

void lines(const Pen& pen, const int* p, int n, bool closed, int width, int height, std::vector<Figure>& out,
           FigureForm form) {
    if (pen.rules == Pen::Window) window_stroke(pen, p, n, closed, out);
    else if (form == FigureForm::Pixels) screen_line_pixels(pen, p, n, closed, width, height, out);
    else screen_lines(pen, p, n, closed, width, height, out);
}

}  // namespace

void figures_of(Shape shape, const Pen& pen, const Brush& brush, const int* points, int n, int width, int height,
                std::vector<Figure>& out, FigureForm form) {
    switch (shape) {
    case Shape::Polyline: lines(pen, points, n, false, width, height, out, form); break;
    case Shape::Polygon: {
        Figure f;
        f.kind = Figure::Fill;
        f.brush = brush;
        if (pen.rules == Pen::Screen && form == FigureForm::Pixels) {
            f.nonzero = true;
            polygon_pixels(points, n, width, height, f);
            if (!f.points.empty()) out.push_back(std::move(f));
        } else {
            start_subpath(f);
            for (int i = 0; i < n; ++i) add_point(f, points[2 * i], points[2 * i + 1]);
            out.push_back(std::move(f));
        }
        lines(pen, points, n, true, width, height, out, form);
        break;
    }
    case Shape::Pixel: {
        Figure f;
        f.kind = Figure::Pixel;
        f.colour = pen.colour;
        add_point(f, points[0], points[1]);
        out.push_back(std::move(f));
        break;
    }
    }
}

}  // namespace quaverna
