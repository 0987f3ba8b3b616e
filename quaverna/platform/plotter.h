#pragma once
// The pen plotter device: the drawing calls every device gets, turned into
// pen strokes on a page, one pen per colour.
//
// - Lines and polylines become strokes, in the line style (dashes as
//   separate strokes) and width (a wide line as parallel strokes, as many
//   as the pen needs to cover it).
// - A filled polygon becomes its outline plus hatching clipped to it: the
//   solid style as dense hatching (lines one pen width apart), the line,
//   slash, hatch and cross styles at their angles and spacing, the dot
//   styles as dots; an empty fill erases and draws no hatching.
// - A pixel becomes a dot.
// - The paper is the background. A solid fill over half the device or more
//   that lies under everything drawn after it (and hides everything before
//   it) is the page, as the white square of the drawing demo or the black
//   ground of the chart demo: it draws nothing, and its colour is the
//   paper's. A later fill hides the
//   strokes beneath it (they are clipped away), as on the screen; a stroke
//   drawn over a fill stays on top, the fill's hatching cut back a pen's
//   width around it; and a stroke in the colour of the ground or the page,
//   where it lies on that ground or page, is not drawn, since the screen
//   does not show it.
// - Everything is clipped to the device's size, as the screen clips.
//
// The calls are kept; plot() makes the page from them, as often as wanted,
// with any page settings. The pens are the colours: each palette colour is
// a pen, and each RGB colour that is none of them (after the 16, in the
// order they are first used). A plot holds the pens that draw something,
// in that order, numbered 1, 2, 3 ... (so a drawing of six colours needs a
// plotter of six pens, whichever colours they are), each with its strokes
// joined and ordered for short pen-up travel (plotorder.h).
#include <cstdint>
#include <string>
#include <vector>

#include "quaverna/platform/device.h"
#include "quaverna/platform/plotorder.h"

namespace quaverna {

// Whose numbers the style arguments are, and which colours the palette
// indices show.
enum class PlotterRules {
    // As Screen16: fill patterns 0 ... 12 and line styles 0 ... 4 of the
    // classic graphics library, the screen's display colours (kEgaColours),
    // a black ground.
    screen,
    // As Canvas: fill 1 solid, hatches 0 and 2 ... 5; pen styles 0 ... 5;
    // the toolkit's palette (tricolors); a white ground.
    canvas,
};

enum class PaperSize { a4, letter };

struct PlotSetup {
    PaperSize paper = PaperSize::a4;
    bool landscape = true;
    // The drawing is fitted into the page less this margin on every side,
    // and centred.
    double margin_mm = 10;
    // The width of the line a pen draws: the spacing of solid hatching, and
    // how many strokes a wide line takes.
    double pen_width_mm = 0.3;
    StrokeOrder order = StrokeOrder::improved;

    double page_width_mm() const;
    double page_height_mm() const;
};

// One pen and its strokes, in millimetres on the page: x to the right and y
// down from the page's top left corner.
struct PlotPen {
    int number = 1;          // in the files: 1 for the first pen, 2 for the next ...
    int palette_index = -1;  // 0 ... 15, or -1 for an RGB pen
    uint32_t rgb = 0;        // the colour shown, 0x00RRGGBB
    std::string name;        // "black", "light red", ... or "#12ab34"
    std::vector<PlotLine> strokes;
};

struct Plot {
    double width_mm = 297, height_mm = 210;
    double pen_width_mm = 0.3;
    uint32_t paper_rgb = 0;  // the colour the screen showed behind the drawing, 0x00RRGGBB
    // Only pens with strokes, in pen order.
    std::vector<PlotPen> pens;
    // Device coordinates to the page: x_mm = offset_x + scale * x, and the
    // same for y.
    double scale = 1, offset_x = 0, offset_y = 0;
    // Where the pen starts and parks: the page's bottom left corner, the
    // origin of the plotters' coordinates.
    PlotXY home() const { return {0, height_mm}; }
    size_t stroke_count() const;
};

// The length of the pen-up moves of a whole plot from home, pen after pen,
// and the length drawn; in millimetres.
double pen_up_travel(const Plot& plot);
double pen_down_length(const Plot& plot);

// The name of a palette pen: the classic colour names ("black", "blue" ...
// "white").
const char* palette_pen_name(int index);

class Plotter : public Device {
public:
    // A device of width x height device units (the screen's size: 640 x 480
    // for Screen16), clamped to 1 ... 16384.
    Plotter(int width, int height, PlotterRules rules = PlotterRules::screen);
    ~Plotter() override;
    Plotter(const Plotter&) = delete;
    Plotter& operator=(const Plotter&) = delete;

    int width() const { return width_; }
    int height() const { return height_; }
    PlotterRules rules() const { return rules_; }
    // The drawing calls kept so far.
    size_t size() const;
    // Forgets the drawing; pen, fill and position stay.
    void clear();

    // The page of the drawing so far.
    Plot plot(const PlotSetup& setup = {}) const;

    // --- Device
    void moveto(int x, int y) override;
    void lineto(int x, int y) override;
    void drawpoly(int n, const int* points) override;
    void fillpoly(int n, const int* points) override;
    void putpixel(int x, int y) override;
    int getx() override { return cx_; }
    int gety() override { return cy_; }
    void setcolor(int index) override;
    void setcolor_RGB(int r, int g, int b) override;
    void setfillstyle(int style, int index) override;
    void setfillstyle_RGB(int style, int r, int g, int b) override;
    void setlinestyle(int width, int style) override;

    // One kept call; the pen and fill it was made with.
    struct Item;
    // A colour as set: a palette index or an RGB value (0x00RRGGBB).
    struct Colour {
        bool rgb = false;
        uint32_t value = 0;
        friend bool operator==(Colour a, Colour b) { return a.rgb == b.rgb && a.value == b.value; }
    };

private:
    void add(int kind, int n, const int* points);

    int width_, height_;
    PlotterRules rules_;
    std::vector<Item> items_;
    Colour pen_, fill_;
    int fill_style_ = 1;
    int line_width_ = 1;
    int line_style_ = 0;
    int cx_ = 0, cy_ = 0;
    bool last_was_lineto_ = false;
};

}  // namespace quaverna
