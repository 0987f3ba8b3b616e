#pragma once
// What one drawing call of the canvas becomes on any target: a few figures
// (a stroke, a fill, a pixel) with their exact geometry and style. The
// canvas draws them with cairo (its image, its PDF), the SVG writer
// (quaverna/platform/svg.h) writes them as text; a writer that starts from a call
// list (a Recorder's, with the screen's pen and fill numbers) turns each
// call into a Pen and a Brush with screen_pen and screen_brush and gets the
// same figures, so every picture of one drawing follows these rules alone.
// No cairo here.
//
// Two sets of pen rules:
// - Window: the old windowing system's pens (the canvas of orvane and of
//   programs): width 1 dashed by style, wider ones solid with round ends,
//   odd widths centred on pixel centres.
// - Screen: the 16-colour screen's lines (dosplay's and dosdemo's pictures):
//   a thin line of one pixel a step along its major axis, its style a 16-bit
//   mask over those steps that starts again with every line, and a wide line
//   the screen's band of `width` parallel thin lines side by side across the
//   major axis (a sheared band with square ends, not a round pen).

#include <cstdint>
#include <vector>

namespace quaverna {

struct Pen {
    enum Rules : uint8_t { Window, Screen };
    Rules rules = Window;
    int width = 1;           // device units, at least 1
    int style = 0;           // Window: 0 solid, 1 dash, 2 dot, 3 dash-dot, 4 dash-dot-dot, 5 null
    uint16_t mask = 0xFFFF;  // Screen: bit 15 is the first step of a line; 0 draws nothing
    uint32_t colour = 0;     // 0x00BBGGRR
    friend bool operator==(const Pen& a, const Pen& b) {
        return a.rules == b.rules && a.width == b.width && a.style == b.style && a.mask == b.mask &&
               a.colour == b.colour;
    }
};

struct Brush {
    // Solid: all in colour. Hatch: the window hatch `hatch` (0 horizontal,
    // 2 forward diagonal, 3 backward diagonal, 4 cross, 5 diagonal cross)
    // in colour over the canvas ground. Tile: the 8 x 8 rows (anchored at the
    // origin, most significant bit leftmost), set bits in colour, clear ones
    // in ground.
    enum Kind : uint8_t { Solid, Hatch, Tile };
    Kind kind = Solid;
    int hatch = 0;
    uint32_t colour = 0;  // 0x00BBGGRR
    uint32_t ground = 0;  // Tile only
    uint8_t rows[8] = {};
    friend bool operator==(const Brush& a, const Brush& b);
};

// Calls run(x, y, length) for each run of set bits of an 8 x 8 tile, row by
// row, left to right: the rectangles that draw the tile's set pixels.
template <class Run>
void tile_runs(const uint8_t rows[8], Run run) {
    for (int y = 0; y < 8; ++y)
        for (int x = 0; x < 8;) {
            if (!(rows[y] & (0x80 >> x))) {
                ++x;
                continue;
            }
            int end = x;
            while (end < 8 && (rows[y] & (0x80 >> end))) ++end;
            run(x, y, end - x);
            x = end;
        }
}

// The rows of a window hatch as an 8 x 8 tile (what its 1-pixel lines 8
// apart cover).
void hatch_rows(int hatch, uint8_t rows[8]);

// The screen's pen and brush for its own numbers: a palette index (its
// display colour, kEgaColours) or an RGB colour (0x00BBGGRR, taken as the
// nearest palette index, as the screen does); line width and style as given
// to setlinestyle(width, style); fill pattern 0 ... 12. False when the
// screen would ignore the style or pattern (its state then stays).
bool screen_pen(int width, int style, uint32_t bgr, Pen& pen);
bool screen_brush(int pattern, uint32_t bgr, Brush& brush);
// A palette index's display colour on the screen, as 0x00BBGGRR.
uint32_t screen_display_colour(int index);

struct Figure {
    enum Kind : uint8_t { Stroke, Fill, Pixel };
    enum Cap : uint8_t { Butt, Round, Square };
    Kind kind = Stroke;
    // Stroke: width, ends, round or mitred joins, dashes (empty: solid; on
    // and off lengths, starting with on, in device units from the path's
    // start); closed closes each subpath.
    uint32_t colour = 0;
    double width = 1;
    Cap cap = Butt;
    bool round_join = false;
    bool closed = false;
    std::vector<double> dashes;
    // Fill: the brush (a Pen's bands come as Solid fills); even-odd, or
    // nonzero for a pen's bands, whose pieces all turn the same way.
    Brush brush;
    bool nonzero = false;
    // x, y pairs of each subpath; starts[i] is where subpath i begins (in
    // points). Pixel: one point, the pixel's top-left corner.
    std::vector<double> points;
    std::vector<int> starts;
};

enum class Shape : uint8_t { Polyline, Polygon, Pixel };

// The two forms of the screen's figures (window pens have one form):
// - Smooth: lines as strokes and bands, polygons as themselves; compact, and
//   smooth when enlarged (the SVG file).
// - Pixels: each line and polygon as the very rows of pixels the screen
//   gives it, each run a rectangle (set in by 1/256 of a unit, so a
//   renderer that takes every pixel a shape touches takes no more); the
//   screen's picture at any scale, under any renderer's rules (the canvas
//   image, the PNG at scale N, the PDF file).
enum class FigureForm : uint8_t { Smooth, Pixels };

// The figures of one call: a polyline (n >= 2 points), a polygon (filled
// with brush, then outlined with pen) or a pixel (in the pen's colour). The
// device is width x height units (the screen's lines are cut to it, so a
// far-off line costs nothing).
void figures_of(Shape shape, const Pen& pen, const Brush& brush, const int* points, int n, int width, int height,
                std::vector<Figure>& out, FigureForm form = FigureForm::Smooth);

}  // namespace quaverna
