#pragma once
// The one contract between the painter and whatever shows its drawing.
//
// Every coordinate that reaches a Device is already a device coordinate:
// the painter has mirrored, rotated, scrolled and zoomed it. A device keeps
// its own current position, pen and fill state, as the old graphics
// libraries did; what the numbers of setfillstyle and setlinestyle mean is
// the device's business (a palette screen and an RGB canvas read them
// differently).
#include "quaverna/fileio/language_level.h"
#include <cstdint>

namespace quaverna {

// A coordinate held to the old devices' 16 bits: a larger one saturates
// instead of wrapping.
constexpr int16_t sat16(int64_t v) {
    return v < INT16_MIN ? int16_t(INT16_MIN) : v > INT16_MAX ? int16_t(INT16_MAX) : int16_t(v);
}

class Device {
public:
    virtual ~Device() = default;

    virtual void moveto(int x, int y) = 0;
    // Draws from the current position to (x, y) and moves there.
    virtual void lineto(int x, int y) = 0;
    // n points as x, y pairs: an open polyline of n - 1 segments.
    virtual void drawpoly(int n, const int* points) = 0;
    // n points as x, y pairs: a closed polygon, filled, then outlined in
    // the pen colour and style.
    virtual void fillpoly(int n, const int* points) = 0;
    // One pixel in the current pen colour.
    virtual void putpixel(int x, int y) = 0;
    virtual int getx() = 0;
    virtual int gety() = 0;

    // A palette index 0 ... 15; other values are clamped into that range.
    virtual void setcolor(int index) = 0;
    // The pen in any colour: each of r, g, b taken as a byte. A device of
    // palette colours only (the 16-colour screen) takes the nearest palette
    // index (nearest_palette_index, quaverna/platform/palette.h).
    virtual void setcolor_RGB(int r, int g, int b) = 0;
    // The fill style with a palette index for its colour ...
    virtual void setfillstyle(int style, int index) = 0;
    // ... or with a colour of any value, each of r, g, b taken as a byte;
    // the style as for setfillstyle. A device of palette colours only takes
    // the nearest palette index, as setcolor_RGB does.
    virtual void setfillstyle_RGB(int style, int r, int g, int b) = 0;
    virtual void setlinestyle(int width, int style) = 0;
};

}  // namespace quaverna
