#include "quaverna/platform/screen16.h"

#include <algorithm>
#include <cstddef>
#include <cstdlib>
#include <cstring>
#include <functional>

#include "quaverna/platform/palette.h"

namespace quaverna {

const uint32_t kEgaColours[16] = {
    0x000000, 0x0000AA, 0x00AA00, 0x00AAAA, 0xAA0000, 0xAA00AA, 0xAA5500, 0xAAAAAA,
    0x555555, 0x5555FF, 0x55FF55, 0x55FFFF, 0xFF5555, 0xFF55FF, 0xFFFF55, 0xFFFFFF,
};

namespace {

constexpr int kBackground = 0;

// The masks of the predefined line styles; bit 15 is the first pixel.
constexpr uint16_t kStyleMask[4] = {0xFFFF, 0xCCCC, 0xFC78, 0xF8F8};

// Rows top to bottom, most significant bit leftmost. The user pattern (12)
// lives in the screen object.
constexpr uint8_t kFillRows[12][8] = {
    {0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00},  // empty
    {0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF},  // solid
    {0xFF, 0xFF, 0x00, 0x00, 0xFF, 0xFF, 0x00, 0x00},  // lines
    {0x01, 0x02, 0x04, 0x08, 0x10, 0x20, 0x40, 0x80},  // light slashes
    {0x07, 0x0E, 0x1C, 0x38, 0x70, 0xE0, 0xC1, 0x83},  // slashes
    {0xE0, 0x70, 0x38, 0x1C, 0x0E, 0x07, 0x83, 0xC1},  // backslashes
    {0x80, 0x40, 0x20, 0x10, 0x08, 0x04, 0x02, 0x01},  // light backslashes
    {0xFF, 0x88, 0x88, 0x88, 0xFF, 0x88, 0x88, 0x88},  // hatch
    {0x81, 0x42, 0x24, 0x18, 0x18, 0x24, 0x42, 0x81},  // cross hatch
    {0xCC, 0x33, 0xCC, 0x33, 0xCC, 0x33, 0xCC, 0x33},  // interleave
    {0x80, 0x00, 0x08, 0x00, 0x80, 0x00, 0x08, 0x00},  // wide dots
    {0x88, 0x00, 0x22, 0x00, 0x88, 0x00, 0x22, 0x00},  // close dots
};

// Division rounding toward minus and plus infinity; den > 0.
int64_t floor_div(int64_t num, int64_t den) { return num >= 0 ? num / den : -((-num + den - 1) / den); }
int64_t ceil_div(int64_t num, int64_t den) { return -floor_div(-num, den); }

uint8_t colour_byte(int index) { return uint8_t(clamp_colour_index(index)); }

}  // namespace

uint16_t line_style_mask(int style, unsigned pattern) {
    if (style < kSolidLine || style > kUserBitLine) return 0;
    return style == kUserBitLine ? uint16_t(pattern & 0xFFFF) : kStyleMask[style];
}

const uint8_t* fill_pattern_rows(int pattern) {
    return pattern >= kEmptyFill && pattern < kUserFill ? kFillRows[pattern] : kFillRows[kSolidFill];
}

Screen16::Screen16() : pixels_(size_t(kWidth) * kHeight, kBackground) { set_defaults(); }

void Screen16::set_defaults() {
    colour_ = 15;
    fill_pattern_ = kSolidFill;
    fill_colour_ = 15;
    std::memset(user_fill_, 0xFF, sizeof user_fill_);
    line_style_ = kSolidLine;
    line_mask_ = kStyleMask[kSolidLine];
    thickness_ = 1;
    cp_x_ = cp_y_ = 0;
}

void Screen16::initgraph() {
    graphics_on_ = true;
    set_defaults();
    cleardevice();
}

void Screen16::closegraph() { graphics_on_ = false; }

void Screen16::cleardevice() {
    std::fill(pixels_.begin(), pixels_.end(), uint8_t(kBackground));
    cp_x_ = cp_y_ = 0;
}

int Screen16::getpixel(int x, int y) const {
    if (x < 0 || y < 0 || x >= kWidth || y >= kHeight) return 0;
    return pixels_[size_t(y) * kWidth + x];
}

int Screen16::rgb_rows(int y, int count, uint8_t* out) const {
    if (!out || y < 0 || y >= kHeight || count <= 0) return 0;
    count = std::min(count, kHeight - y);
    const uint8_t* src = pixels_.data() + size_t(y) * kWidth;
    for (size_t i = 0; i < size_t(count) * kWidth; ++i) {
        const uint32_t rgb = kEgaColours[src[i] & 15];
        out[3 * i] = uint8_t(rgb >> 16);
        out[3 * i + 1] = uint8_t(rgb >> 8);
        out[3 * i + 2] = uint8_t(rgb);
    }
    return count;
}

void Screen16::putpixel(int x, int y, int colour) {
    if (x < 0 || y < 0 || x >= kWidth || y >= kHeight) return;
    pixels_[size_t(y) * kWidth + x] = colour_byte(colour);
}

void Screen16::setcolor(int index) { colour_ = colour_byte(index); }

void Screen16::setcolor_RGB(int r, int g, int b) { setcolor(nearest_palette_index(rgb_value(r, g, b))); }

void Screen16::setfillstyle(int pattern, int colour) {
    if (pattern < kEmptyFill || pattern > kUserFill) return;
    fill_pattern_ = pattern;
    fill_colour_ = colour_byte(colour);
}

void Screen16::setfillstyle_RGB(int pattern, int r, int g, int b) {
    setfillstyle(pattern, nearest_palette_index(rgb_value(r, g, b)));
}

void Screen16::setfillpattern(const uint8_t rows[8], int colour) {
    std::memcpy(user_fill_, rows, sizeof user_fill_);
    fill_pattern_ = kUserFill;
    fill_colour_ = colour_byte(colour);
}

void Screen16::setlinestyle(int style, unsigned pattern, int thickness) {
    if (style < kSolidLine || style > kUserBitLine) return;
    line_style_ = style;
    line_mask_ = style == kUserBitLine ? uint16_t(pattern & 0xFFFF) : kStyleMask[style];
    thickness_ = std::clamp(thickness, 1, kMaxThickness);
}

void Screen16::moveto(int x, int y) {
    cp_x_ = sat16(x);
    cp_y_ = sat16(y);
}

void Screen16::lineto(int x, int y) {
    x = sat16(x);
    y = sat16(y);
    styled_line(cp_x_, cp_y_, x, y);
    cp_x_ = x;
    cp_y_ = y;
}

void Screen16::drawpoly(int n, const int* points) {
    if (n <= 0 || !points) return;
    if (n == 1) styled_line(sat16(points[0]), sat16(points[1]), sat16(points[0]), sat16(points[1]));
    for (int i = 1; i < n; ++i)
        styled_line(sat16(points[2 * i - 2]), sat16(points[2 * i - 1]), sat16(points[2 * i]), sat16(points[2 * i + 1]));
}

void Screen16::fillpoly(int n, const int* points) {
    if (n <= 0 || !points) return;
    fill_area(n, points);
    drawpoly(n, points);
    if (n > 1) styled_line(sat16(points[2 * n - 2]), sat16(points[2 * n - 1]), sat16(points[0]), sat16(points[1]));
}

// A thick line is thickness parallel thin lines, side by side across its
// major direction, all with the same mask.
void Screen16::styled_line(int64_t x0, int64_t y0, int64_t x1, int64_t y1) {
    if (line_mask_ == 0) return;
    const bool x_major = (x1 > x0 ? x1 - x0 : x0 - x1) >= (y1 > y0 ? y1 - y0 : y0 - y1);
    for (int64_t off = -(thickness_ - 1) / 2; off <= thickness_ / 2; ++off) {
        if (x_major) thin_line(x0, y0 + off, x1, y1 + off, colour_);
        else thin_line(x0 + off, y0, x1 + off, y1, colour_);
    }
}

// The pixel of step i (0 ... n along the major axis) lies at minor offset
// k(i) = floor((2 i m + n) / 2n), the rounded ideal position, with
// m = |minor delta|. The visible steps are found from the screen bounds by
// inverting k, so only they are walked; the mask starts at step 0 whatever
// is clipped away.
void Screen16::thin_line(int64_t x0, int64_t y0, int64_t x1, int64_t y1, uint8_t colour) {
    const bool x_major = std::abs(x1 - x0) >= std::abs(y1 - y0);
    const int64_t a0 = x_major ? x0 : y0, a1 = x_major ? x1 : y1;
    const int64_t b0 = x_major ? y0 : x0, b1 = x_major ? y1 : x1;
    const int64_t a_size = x_major ? kWidth : kHeight, b_size = x_major ? kHeight : kWidth;
    const int64_t sa = a1 >= a0 ? 1 : -1, sb = b1 >= b0 ? 1 : -1;
    const int64_t n = (a1 - a0) * sa, m = (b1 - b0) * sb;

    // Steps whose major coordinate is on the screen.
    int64_t lo = sa > 0 ? -a0 : a0 - (a_size - 1);
    int64_t hi = sa > 0 ? a_size - 1 - a0 : a0;
    lo = std::max<int64_t>(lo, 0);
    hi = std::min(hi, n);
    // Minor offsets on the screen.
    int64_t k_lo = std::max<int64_t>(sb > 0 ? -b0 : b0 - (b_size - 1), 0);
    int64_t k_hi = std::min(sb > 0 ? b_size - 1 - b0 : b0, m);
    if (lo > hi || k_lo > k_hi) return;
    if (m > 0) {
        lo = std::max(lo, ceil_div(2 * n * k_lo - n, 2 * m));
        hi = std::min(hi, floor_div(2 * n * (k_hi + 1) - n - 1, 2 * m));
        if (lo > hi) return;
    }

    const int64_t den = 2 * std::max<int64_t>(n, 1);
    const int64_t num = 2 * lo * m + n;
    int64_t k = num / den, rem = num % den;
    int64_t a = a0 + sa * lo;
    const ptrdiff_t step_a = x_major ? sa : sa * kWidth;
    const ptrdiff_t step_b = x_major ? sb * kWidth : sb;
    const int64_t b = b0 + sb * k;
    // An index, not a pointer: after the last pixel it may step past the
    // buffer, which an index may do and a pointer may not.
    int64_t at = x_major ? b * kWidth + a : a * kWidth + b;
    uint8_t* const px = pixels_.data();
    for (int64_t i = lo; i <= hi; ++i) {
        if (line_mask_ & (0x8000u >> (i & 15))) px[at] = colour;
        at += step_a;
        rem += 2 * m;
        if (rem >= den) {
            rem -= den;
            at += step_b;
        }
    }
}

// Even-odd rule sampled at pixel centres: a pixel belongs to the polygon
// when (x + 0.5, y + 0.5) is inside. A centre exactly on an edge goes to the
// span on its right, which is the top-left rule: two polygons that share an
// edge share no pixel and leave none out.
void Screen16::fill_area(int n, const int* points) {
    polygon_spans(n, points, kWidth, kHeight, [this](int y, int x0, int x1) { fill_span(y, x0, x1); });
}

void polygon_spans(int n, const int* points, int width, int height, const std::function<void(int, int, int)>& span) {
    if (n < 3 || !points) return;
    const int64_t kWidth = width, kHeight = height;
    struct Edge {
        int64_t y_top, y_end;  // rows y_top <= y < y_end
        int64_t q, r, den;     // x start of the row as ceil of (q * den + r) / den
        int64_t inc_q, inc_r;  // change per row
    };
    std::vector<Edge> edges;
    edges.reserve(size_t(n));
    int64_t y_min = INT64_MAX, y_max = INT64_MIN;
    for (int i = 0; i < n; ++i) {
        const int j = (i + 1) % n;
        int64_t xa = sat16(points[2 * i]), ya = sat16(points[2 * i + 1]);
        int64_t xb = sat16(points[2 * j]), yb = sat16(points[2 * j + 1]);
        if (ya == yb) continue;
        if (ya > yb) {
            std::swap(xa, xb);
            std::swap(ya, yb);
        }
        const int64_t first = std::max<int64_t>(ya, 0);
        const int64_t end = std::min<int64_t>(yb, kHeight);
        if (first >= end) continue;
        // The span starts at ceil(X - 1/2) with X the crossing of the row's
        // centre line: ceil((2 xa D - D + 2 (2y + 1 - 2ya)(xb - xa)) / 2D),
        // D = 2 (yb - ya). Written as floor((num + den - 1) / den).
        const int64_t d = 2 * (yb - ya), den = 2 * d;
        const int64_t num = 2 * xa * d - d + 2 * (2 * first + 1 - 2 * ya) * (xb - xa) + den - 1;
        const int64_t inc = 4 * (xb - xa);
        Edge e;
        e.y_top = first;
        e.y_end = end;
        e.den = den;
        e.q = floor_div(num, den);
        e.r = num - e.q * den;
        e.inc_q = floor_div(inc, den);
        e.inc_r = inc - e.inc_q * den;
        edges.push_back(e);
        y_min = std::min(y_min, first);
        y_max = std::max(y_max, end - 1);
    }
    if (edges.empty()) return;
    std::sort(edges.begin(), edges.end(), [](const Edge& l, const Edge& r) { return l.y_top < r.y_top; });

    std::vector<Edge*> active;
    std::vector<int64_t> xs;
    size_t next = 0;
    for (int64_t y = y_min; y <= y_max; ++y) {
        while (next < edges.size() && edges[next].y_top == y) active.push_back(&edges[next++]);
        active.erase(std::remove_if(active.begin(), active.end(), [y](const Edge* e) { return e->y_end <= y; }),
                     active.end());
        xs.clear();
        for (Edge* e : active) {
            xs.push_back(e->q);
            e->q += e->inc_q;
            e->r += e->inc_r;
            if (e->r >= e->den) {
                e->r -= e->den;
                ++e->q;
            }
        }
        std::sort(xs.begin(), xs.end());
        for (size_t i = 0; i + 1 < xs.size(); i += 2) {
            const int64_t x0 = std::max<int64_t>(xs[i], 0), x1 = std::min<int64_t>(xs[i + 1], kWidth);
            if (x0 < x1) span(int(y), int(x0), int(x1));
        }
    }
}

void Screen16::fill_span(int y, int x_begin, int x_end) {
    uint8_t* row = pixels_.data() + size_t(y) * kWidth;
    const uint8_t bits = fill_pattern_ == kUserFill ? user_fill_[y & 7] : kFillRows[fill_pattern_][y & 7];
    if (bits == 0xFF || bits == 0x00) {
        std::memset(row + x_begin, bits ? fill_colour_ : kBackground, size_t(x_end - x_begin));
        return;
    }
    for (int x = x_begin; x < x_end; ++x) row[x] = (bits & (0x80 >> (x & 7))) ? fill_colour_ : kBackground;
}

}  // namespace quaverna
