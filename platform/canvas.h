#pragma once
// An RGB drawing surface with the pen and brush rules of the old windowing
// system's device contexts, drawn with cairo.
//
// Every operation draws twice: on an image surface (what a window shows and
// a PNG holds; not antialiased, like the old system) and into a recording,
// which is replayed into SVG or PDF so that the same drawing gives a vector
// file. Each operation sets up its pen and brush from the members and
// removes them again: no cairo state lives from one call to the next.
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

#include "platform/device.h"

typedef struct _cairo cairo_t;
typedef struct _cairo_surface cairo_surface_t;

class Canvas : public Device {
public:
    // A white canvas; width and height are clamped to 1 ... 16384.
    Canvas(int width, int height);
    ~Canvas() override;
    Canvas(const Canvas&) = delete;
    Canvas& operator=(const Canvas&) = delete;

    // False when cairo could not make the surfaces (drawing is then ignored).
    bool ok() const { return ok_; }
    int image_width() const { return width_; }
    int image_height() const { return height_; }
    // White all over again, and the recording starts afresh.
    void clear();

    // The colour at (x, y) as 0x00BBGGRR; 0 outside.
    uint32_t pixel(int x, int y);
    // The image (RGB24: 32-bit pixels 0x00RRGGBB), flushed, for windows and files; the
    // recording, for vector files. Owned by the canvas.
    cairo_surface_t* image_surface();
    cairo_surface_t* recording_surface() { return record_; }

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

private:
    void begin(cairo_t* cr);
    void end(cairo_t* cr) const;
    // Pen set up on cr; false for the null pen.
    bool set_pen(cairo_t* cr) const;
    void stroke_path(cairo_t* cr, int n, const int* points, bool closed) const;
    void fill_path(cairo_t* cr, int n, const int* points);
    void hatch(cairo_t* cr, int kind, double x0, double y0, double x1, double y1) const;
    void stroke_hatch(cairo_t* cr) const;
    void paint_white();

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
    cairo_surface_t* image_ = nullptr;
    cairo_surface_t* record_ = nullptr;
    cairo_t* image_cr_ = nullptr;
    cairo_t* record_cr_ = nullptr;
};
