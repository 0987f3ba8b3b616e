#pragma once
// An RGB drawing surface with the pen and brush rules of the old windowing
// system's device contexts, drawn with cairo.
//
// Every operation draws on an image surface (what a window shows and a PNG
// holds; not antialiased, like the old system) and is kept, with the pen and
// brush it was drawn with, in a list that replay() draws again on any cairo
// context: so the same drawing gives an SVG or a PDF file. Each operation
// sets up its pen and brush and removes them again: no cairo state lives
// from one call to the next.
//
// Pen styles, numbered as the old system's pen styles:
//   0 solid, 1 dash, 2 dot, 3 dash-dot, 4 dash-dot-dot, 5 null (draws nothing).
// As there, only pens of width 1 are dashed; wider ones draw solid, and any
// other style number draws solid.
// Fill styles: 1 solid, and the hatches 0 horizontal, 2 forward diagonal
// (down from left to right), 3 backward diagonal (up from left to right),
// 4 cross, 5 diagonal cross. Hatch lines are 8 pixels apart, anchored at the
// origin, over an opaque white background. Other values fill solid and are
// counted (unknown_fill_styles).

#include <cstdint>
#include <vector>

#include "quaverna/platform/device.h"

typedef struct _cairo cairo_t;
typedef struct _cairo_surface cairo_surface_t;

namespace quaverna {


class Canvas : public Device {
public:
    // A white canvas; width and height are clamped to 1 ... 16384. Without
    // keep_vectors nothing is kept for replay (a long-running drawing that
    // is only shown saves the memory).
    Canvas(int width, int height, bool keep_vectors = true);
    ~Canvas() override;
    Canvas(const Canvas&) = delete;
    Canvas& operator=(const Canvas&) = delete;

    // False when cairo could not make the surfaces (drawing is then ignored).
    bool ok() const { return ok_; }
    int image_width() const { return width_; }
    int image_height() const { return height_; }
    // White all over again, and the kept drawing starts afresh.
    void clear();

    // The colour at (x, y) as 0x00BBGGRR; 0 outside.
    uint32_t pixel(int x, int y);
    // The image (RGB24: 32-bit pixels 0x00RRGGBB), flushed, for windows
    // and files. Owned by the canvas.
    cairo_surface_t* image_surface();
    // Draws the white ground and every kept operation on cr, smoothed as the
    // target likes; leaves cr's state as it was.
    void replay(cairo_t* cr) const;
    bool keeps_vectors() const { return keep_vectors_; }

    int pen_width() const { return pen_width_; }
    int pen_style() const { return pen_style_; }
    uint32_t pen_colour() const { return pen_colour_; }
    int brush_style() const { return brush_style_; }
    uint32_t brush_colour() const { return brush_colour_; }
    int unknown_fill_styles() const { return unknown_fill_styles_; }
    // Goes up with every drawing call, so a window can tell when to redraw.
    uint64_t version() const { return version_; }

    // --- Device
    void moveto(int x, int y) override;
    void lineto(int x, int y) override;
    void drawpoly(int n, const int* points) override;
    void fillpoly(int n, const int* points) override;
    void putpixel(int x, int y) override;
    int getx() override { return cp_x_; }
    int gety() override { return cp_y_; }
    void setcolor(int index) override;
    void setcolor_RGB(int r, int g, int b) override;
    void setfillstyle(int style, int index) override;
    void setlinestyle(int width, int style) override;

    // One drawing call with the pen and brush it was made with.
    struct Op;

private:
    void draw(Op&& op);

    // The pen and brush, with the old system's defaults.
    int pen_width_ = 1;
    int pen_style_ = 0;
    uint32_t pen_colour_ = 0;  // 0x00BBGGRR
    int brush_style_ = 1;
    uint32_t brush_colour_ = 0;

    int width_, height_;
    int cp_x_ = 0, cp_y_ = 0;
    int unknown_fill_styles_ = 0;
    uint64_t version_ = 0;
    bool ok_ = false;
    bool keep_vectors_;
    cairo_surface_t* image_ = nullptr;
    cairo_t* image_cr_ = nullptr;
    std::vector<Op> ops_;
};

}  // namespace quaverna
