#pragma once
// SVG text of a drawing, written from its figures (quaverna/platform/figures.h),
// without cairo. This is the one place of the SVG rules; the canvas's
// save_svg uses it, and so can any writer that starts from a call list
// (turn each call into a Pen and Brush with screen_pen and screen_brush,
// then into figures with figures_of, then add them here).
//
// The rules:
// - Strokes of one style (colour, width, ends, dashes) that follow one
//   another go into one <path>: a stroke that starts where the one before
//   ended goes on in the same subpath (so a polyline drawn as many lineto
//   calls, a stroke-font letter, an ellipse's 361 steps are one line), any
//   other starts a subpath of its own, with a relative move. A dashed
//   stroke always starts its own subpath, as its dashes start again at each
//   line. Joins are round (what separate segments showed).
// - Each fill is one <path>, even-odd or nonzero as its figure says; a tile
//   brush (the screen's patterns) is a <pattern> of 8 x 8 unit squares
//   anchored at the origin, a window hatch a <pattern> of its 1-unit lines
//   8 apart; one pattern for each brush, defined once.
// - Pixels of one colour that follow one another share one <path> of unit
//   squares.
// - Points are relative to the one before (one to three decimals, shortest
//   form), lines that go on in one direction are one; the picture is width x height units on a page `scale` times as
//   large, over a ground rectangle.
#include <cstdint>
#include <string>
#include <vector>

#include "quaverna/platform/figures.h"

namespace quaverna {

class SvgWriter {
public:
    SvgWriter(int width, int height, uint32_t ground, int scale = 1);
    void add(const Figure& f);
    // The whole file; the writer is empty afterwards.
    std::string finish();

private:
    struct Style {
        uint32_t colour;
        double width;
        Figure::Cap cap;
        std::vector<double> dashes;
        bool operator==(const Style& o) const {
            return colour == o.colour && width == o.width && cap == o.cap && dashes == o.dashes;
        }
    };
    void end_path();
    void flush_line();
    void line_by(double dx, double dy);
    void add_stroke(const Figure& f);
    void add_fill(const Figure& f);
    void add_pixel(const Figure& f);
    std::string pattern_for(const Brush& b);
    // Appends the points of subpath [from, to) of f, relative to the pen's
    // place, starting with a move unless `go_on`.
    void subpath(const Figure& f, int from, int to, bool go_on, bool close);

    int width_, height_, scale_;
    uint32_t ground_;
    std::string defs_, body_;
    std::vector<Brush> patterns_;
    // The open path: what it is, its style, where the pen stands.
    enum Open { kNone, kStrokes, kPixels } open_ = kNone;
    Style style_{};
    uint32_t pixel_colour_ = 0;
    bool last_closed_ = false;
    char last_command_ = 0;
    bool has_pend_ = false;
    double pend_dx_ = 0, pend_dy_ = 0;
    double at_x_ = 0, at_y_ = 0;
};

// The SVG file of the figures.
std::string svg_text(const std::vector<Figure>& figures, int width, int height, uint32_t ground, int scale = 1);

struct RecordedCall;
// The SVG of a call list of the 16-colour screen (a Recorder's calls, with
// the screen's palette indices, fill patterns and line styles): the very
// file that dosplay and dosdemo write for the same drawing (ScreenOnCanvas
// on a canvas of the screen's size, then save_svg). Needs no cairo.
std::string screen_svg(const std::vector<RecordedCall>& calls, int scale = 1);

}  // namespace quaverna
