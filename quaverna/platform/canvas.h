#pragma once
// An RGB drawing surface with the pen and brush rules of the old windowing
// system's device contexts, drawn with cairo.
//
// Every operation draws on an image surface (what a window shows and a PNG
// holds; not antialiased, like the old system, unless set_antialias) and is
// kept, with the pen and brush it was drawn with, in a list that replay()
// draws again on any cairo context (so the same drawing gives a PDF file)
// and figures() hands to the SVG writer (quaverna/platform/svg.h). What each
// operation becomes is said once, in quaverna/platform/figures.h. Each operation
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
#include "quaverna/fileio/language_level.h"

#include <cstdint>
#include <vector>

#include "quaverna/platform/device.h"
#include "quaverna/platform/figures.h"

typedef struct _cairo cairo_t;
typedef struct _cairo_surface cairo_surface_t;

namespace quaverna {

class Canvas : public Device {
public:
    // A white canvas; width and height are clamped to 1 ... 16384. Without
    // keep_vectors nothing is kept for replay (a long-running drawing that
    // is only shown saves the memory). With scale N the image has N times
    // as many pixels each way and everything, pens and hatches too, is
    // drawn N times as large: the same drawing, crisp on a larger picture.
    // Replays are drawn at scale 1.
    Canvas(int width, int height, bool keep_vectors = true, int scale = 1);
    ~Canvas() override;
    Canvas(const Canvas&) = delete;
    Canvas& operator=(const Canvas&) = delete;

    // False when cairo could not be loaded (libcairo.so.2 is opened by the
    // first canvas) or could not make the surfaces; drawing is then ignored.
    bool ok() const { return ok_; }
    // In pixels: the size given times the scale.
    int image_width() const { return width_ * scale_; }
    int image_height() const { return height_ * scale_; }
    int scale() const { return scale_; }
    // In the canvas's own units (the size given).
    int width() const { return width_; }
    int height() const { return height_; }
    uint32_t ground() const { return ground_; }
    // The ground colour all over again, and the kept drawing starts afresh.
    void clear();
    // The colour (0x00BBGGRR) of the ground and of the gaps between hatch
    // lines; white unless set. Setting it clears the canvas.
    void set_ground(uint32_t bgr);

    // The colour at pixel (x, y) as 0x00BBGGRR; 0 outside.
    uint32_t pixel(int x, int y);
    // The image (RGB24: 32-bit pixels 0x00RRGGBB), flushed, for windows
    // and files. Owned by the canvas; null when !ok().
    cairo_surface_t* image_surface();
    // Draws the ground and every kept operation on cr, smoothed as the
    // target likes; leaves cr's state as it was. Nothing when !ok().
    void replay(cairo_t* cr) const;
    bool keeps_vectors() const { return keep_vectors_; }

    // Smoothed (antialiased) drawing on the image from now on; off unless
    // set, so pictures keep the old system's hard pixels. Vector files are
    // smoothed or not by whatever shows them.
    void set_antialias(bool on);
    bool antialias() const { return antialias_; }

    // Rows y ... y + count - 1 of the image as red, green, blue bytes,
    // image_width() * 3 bytes a row, into out; the number of rows copied
    // (fewer at the bottom, 0 outside the image or when !ok()).
    int rgb_rows(int y, int count, uint8_t* out);
    // Every kept call as the figures it draws (quaverna/platform/figures.h), in order.
    std::vector<Figure> figures() const;

    int pen_width() const { return pen_.width; }
    int pen_style() const { return pen_.style; }
    uint32_t pen_colour() const { return pen_.colour; }
    int brush_style() const { return brush_style_; }
    uint32_t brush_colour() const { return brush_.colour; }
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
    // The brush in exactly that colour.
    void setfillstyle_RGB(int style, int r, int g, int b) override;
    void setlinestyle(int width, int style) override;
    // The brush with a colour of any value (0x00BBGGRR), not a palette index.
    void set_brush(int style, uint32_t bgr);
    // A pen or brush of figures.h, the screen's rules among them (what
    // ScreenOnCanvas sets); setlinestyle and setfillstyle set the window's
    // again, setcolor changes only the colour.
    void set_pen(const Pen& pen);
    void set_brush(const Brush& brush);

    // One drawing call with the pen and brush it was made with.
    struct Op;

private:
    void draw(Op&& op);

    // The pen and brush, with the old system's defaults.
    Pen pen_;
    Brush brush_;
    int brush_style_ = 1;
    bool unknown_brush_ = false;
    bool antialias_ = false;

    int width_, height_, scale_;
    uint32_t ground_ = 0xFFFFFF;
    int cp_x_ = 0, cp_y_ = 0;
    int unknown_fill_styles_ = 0;
    uint64_t version_ = 0;
    bool ok_ = false;
    bool keep_vectors_;
    cairo_surface_t* image_ = nullptr;
    cairo_t* image_cr_ = nullptr;
    std::vector<Op> ops_;
};

// A device that draws on a canvas what a Screen16 shows for the same calls:
// the screen's display colours and black ground, its line styles and fill
// patterns as the nearest pens and brushes of the canvas, and the screen's
// rules for values it does not know (an unknown style or pattern changes
// nothing, a colour index is clamped, an RGB colour becomes the nearest
// palette index). So a picture of the screen can be had as vectors (SVG,
// PDF) or at any scale.
//
// The screen's own figures, drawn at the canvas's scale (figures.h): its
// 8 x 8 fill patterns as tiles anchored at the origin (clear bits in colour
// 0), its line styles as its 16-bit masks over the steps of each line, and
// its wide lines as its bands of parallel lines. So the canvas image, SVG
// and PDF show the screen's picture, N times as large at scale N. The user
// pattern fills solid, as it does on a screen reached through a Device.
class ScreenOnCanvas : public Device {
public:
    explicit ScreenOnCanvas(Canvas& canvas);

    void moveto(int x, int y) override { c_.moveto(x, y); }
    void lineto(int x, int y) override { c_.lineto(x, y); }
    void drawpoly(int n, const int* points) override { c_.drawpoly(n, points); }
    void fillpoly(int n, const int* points) override { c_.fillpoly(n, points); }
    void putpixel(int x, int y) override { c_.putpixel(x, y); }
    int getx() override { return c_.getx(); }
    int gety() override { return c_.gety(); }
    void setcolor(int index) override;
    void setcolor_RGB(int r, int g, int b) override;
    void setfillstyle(int pattern, int index) override;
    void setfillstyle_RGB(int pattern, int r, int g, int b) override;
    void setlinestyle(int width, int style) override;

private:
    Canvas& c_;
    Pen pen_;
};

}  // namespace quaverna
