#pragma once
// The device layer To_Paint and the painter QV_Paint with its drawing primitives.
#include "quaverna/fileio/language_level.h"
#include "quaverna/drawing/paint.h"
#include "quaverna/platform/device.h"

namespace quaverna {

// The device layer: forwards device coordinates and pen/fill settings to the
// Device its owner lends it. No operation is virtual; with no device every
// operation does nothing and getx/gety report 0. Colour indices outside
// 0 ... 15 are clamped.
class To_Paint {
public:
    To_Paint() = default;

    // Attaching a device selects colour 0 and solid fill in colour 0 on it.
    void set_device(Device* device);
    Device* device() const { return device_; }

    void lineto(int x, int y);
    void moveto(int x, int y);
    void drawpoly(int n, const int* points);
    void fillpoly(int n, const int* points);
    void putpixel(int x, int y);
    int getx();
    int gety();
    void setcolor(int index);
    void setcolor_RGB(int r, int g, int b);
    void setfillstyle(int style, int index);
    // The fill in any colour, each of r, g, b taken as a byte (the canvas
    // and the window fill with it exactly; the 16-colour screen with the
    // nearest palette index, as setcolor_RGB).
    void setfillstyle_RGB(int style, int r, int g, int b);
    void setlinestyle(int width, int style);
    // The palette index nearest to rgb (0x00BBGGRR).
    int getcolor(unsigned long rgb) const;

    // The pen, fill and line settings last sent to the device (a device
    // cannot be asked for them); a setting never sent is not known.
    struct Settings {
        bool colour_known = false, rgb = false;
        int colour = 0, r = 0, g = 0, b = 0;
        bool fill_known = false, fill_rgb = false;
        int fill_style = 0, fill_colour = 0, fill_r = 0, fill_g = 0, fill_b = 0;
        bool line_known = false;
        int line_width = 0, line_style = 0;
    };
    const Settings& settings() const { return settings_; }
    // Sends the known settings of s to the device again.
    void apply(const Settings& s);

private:
    Device* device_ = nullptr;
    Settings settings_;
};

// The painter programs draw with: the primitives build their figures in
// caller coordinates and send every point through Paint::transform.
//
// QV_Paint's lineto, moveto, fillpoly, drawpoly, putpixel, getx and gety hide
// the device-level calls of the same names; derived classes reach those with
// a qualified call, e.g. To_Paint::lineto(x, y) draws in device coordinates.
class QV_Paint : public To_Paint, public Paint {
public:
    static constexpr int kEllipsePoints = 365;  // point buffer of a filled ellipse

    explicit QV_Paint(Device* device = nullptr);

    void lineto(int x, int y) override;
    void moveto(int x, int y) override;
    // Filled whatever fill says; transforms points in place.
    void fillpoly(int n, int* points) override;
    // Text in the stroke font at the current position.
    virtual void outtext(const char* text, int vertical);

    void putpixel(int x, int y);
    int getx();
    int gety();
    // Transforms the caller's points in place (they hold device coordinates
    // afterwards), then fills them if fill is set, else draws them open.
    void drawpoly(int n, int* points);
    void rectangle(int x1, int y1, int x2, int y2);
    // Arc or outline (fill 0), filled ellipse or sector (fill set); angles in
    // degrees, counter-clockwise. A filled span over 360 degrees is cut to 360.
    void ellipse(int x, int y, int start, int end, int rx, int ry);
    void bar3d(int left, int top, int right, int bottom, int depth, int topflag);
};

}  // namespace quaverna
