#pragma once
// A 640 x 480 screen of palette indices 0 ... 15 with the state and the
// drawing rules of the classic 16-colour graphics library: current colour,
// fill pattern and fill colour, line style with its 16-bit mask and
// thickness, current position.
//
// Integer-exact and deterministic, so that pictures can be compared pixel by
// pixel. Every figure is clipped to the screen; coordinates are taken as
// 16-bit values (larger ones saturate), and the work of a figure depends on
// what is visible, never on how far away its points lie.
//
// Drawing works whether or not graphics is "on"; initgraph/closegraph only
// reset the state and decide what getmaxx/getmaxy report.
#include "quaverna/fileio/language_level.h"

#include <cstdint>
#include <functional>
#include <vector>

#include "quaverna/platform/device.h"

namespace quaverna {

// The display colours of the 16 indices, as 0x00RRGGBB.
extern const uint32_t kEgaColours[16];

// Line styles of setlinestyle(style, pattern, thickness).
enum LineStyle { kSolidLine = 0, kDottedLine = 1, kCenterLine = 2, kDashedLine = 3, kUserBitLine = 4 };

// Fill patterns 0 ... 12 in the classic order; clear bits of a pattern take
// the background colour 0.
enum FillPattern {
    kEmptyFill,
    kSolidFill,
    kLineFill,
    kLtSlashFill,
    kSlashFill,
    kBkSlashFill,
    kLtBkSlashFill,
    kHatchFill,
    kXHatchFill,
    kInterleaveFill,
    kWideDotFill,
    kCloseDotFill,
    kUserFill,
};

// The 16-bit mask of a line style (bit 15 is the first pixel of a line, and
// the mask starts again with every line); pattern is used for the user
// style only. 0 for an unknown style.
uint16_t line_style_mask(int style, unsigned pattern = 1);
// The 8 rows of a fill pattern 0 ... 11 (top to bottom, most significant
// bit leftmost, anchored at the screen's origin: pixel (x, y) takes bit
// x % 8 of row y % 8); set bits take the fill colour, clear ones colour 0.
// The user pattern (12) and unknown ones give the solid rows.
const uint8_t* fill_pattern_rows(int pattern);

// The rows of pixels the screen fills for a polygon of n points (x, y
// pairs) on a device of width x height: span(y, x_begin, x_end) for each run
// x_begin <= x < x_end of row y, rows from the top. Even-odd, sampled at
// pixel centres, a centre on an edge going to the span on its right (the
// top-left rule); coordinates taken as 16-bit values.
void polygon_spans(int n, const int* points, int width, int height, const std::function<void(int, int, int)>& span);

class Screen16 : public Device {
public:
    static constexpr int kWidth = 640;
    static constexpr int kHeight = 480;
    // Widths beyond this are drawn at this width: nothing wider fits the screen.
    static constexpr int kMaxThickness = kWidth + kHeight;

    // A cleared screen with the default state; graphics is off.
    Screen16();

    // Graphics on: clears to colour 0 and restores every default.
    void initgraph();
    void closegraph();
    bool graphics_on() const { return graphics_on_; }
    // 639 and 479 while graphics is on, 0 otherwise.
    int getmaxx() const { return graphics_on_ ? kWidth - 1 : 0; }
    int getmaxy() const { return graphics_on_ ? kHeight - 1 : 0; }
    // Clears to the background colour 0 and moves to (0, 0).
    void cleardevice();

    // Palette index at (x, y); 0 outside the screen.
    int getpixel(int x, int y) const;
    // One palette index per pixel, row after row.
    const uint8_t* pixels() const { return pixels_.data(); }
    // The kWidth palette indices of row y; null outside the screen.
    const uint8_t* row(int y) const { return y >= 0 && y < kHeight ? pixels_.data() + size_t(y) * kWidth : nullptr; }
    // Rows y ... y + count - 1 in their display colours as red, green, blue
    // bytes, kWidth * 3 a row, into out; the number of rows copied (fewer at
    // the bottom, 0 outside the screen).
    int rgb_rows(int y, int count, uint8_t* out) const;

    // --- the library's own operations
    int getcolor() const { return colour_; }
    void putpixel(int x, int y, int colour);
    // style 0 ... 4; pattern is read for the user style only; thickness
    // below 1 counts as 1. An unknown style leaves the line state unchanged.
    void setlinestyle(int style, unsigned pattern, int thickness);
    // The 8 rows of the user pattern, most significant bit leftmost; selects
    // it with the given colour.
    void setfillpattern(const uint8_t rows[8], int colour);
    int fill_pattern() const { return fill_pattern_; }
    int fill_colour() const { return fill_colour_; }
    int line_style() const { return line_style_; }
    int line_thickness() const { return thickness_; }
    uint16_t line_mask() const { return line_mask_; }

    // --- Device
    void moveto(int x, int y) override;
    void lineto(int x, int y) override;
    void drawpoly(int n, const int* points) override;
    void fillpoly(int n, const int* points) override;
    void putpixel(int x, int y) override { putpixel(x, y, colour_); }
    int getx() override { return cp_x_; }
    int gety() override { return cp_y_; }
    void setcolor(int index) override;
    // The palette index nearest to the colour, as the screen has no others.
    void setcolor_RGB(int r, int g, int b) override;
    // pattern 0 ... 12; an unknown pattern leaves the fill state unchanged.
    void setfillstyle(int pattern, int colour) override;
    // The pattern with the palette index nearest to the colour.
    void setfillstyle_RGB(int pattern, int r, int g, int b) override;
    // The painter's (width, style) pair: style with a user mask of 1 and
    // thickness width, as the DOS form of the device layer passes them.
    void setlinestyle(int width, int style) override { setlinestyle(style, 1u, width); }

private:
    void set_defaults();
    // One line in the current style, thickness and colour.
    void styled_line(int64_t x0, int64_t y0, int64_t x1, int64_t y1);
    void thin_line(int64_t x0, int64_t y0, int64_t x1, int64_t y1, uint8_t colour);
    void fill_area(int n, const int* points);
    void fill_span(int y, int x_begin, int x_end);

    std::vector<uint8_t> pixels_;
    bool graphics_on_ = false;
    uint8_t colour_ = 15;
    int fill_pattern_ = kSolidFill;
    uint8_t fill_colour_ = 15;
    uint8_t user_fill_[8];
    int line_style_ = kSolidLine;
    uint16_t line_mask_ = 0xFFFF;
    int thickness_ = 1;
    int cp_x_ = 0;
    int cp_y_ = 0;
};

}  // namespace quaverna
