#pragma once
// A plot (quaverna/platform/plotter.h) as the files pen plotters take, and those
// files read back for a look before plotting.
//
// - HPGL for HP plotters (the 7475A and its kind) and the many that speak
//   it: IN, SP n, PU x,y, PD x,y,..., PA, in plotter units of 0.025 mm from
//   the page's bottom left corner; SP0 puts the pen away at the end. A dot
//   is the pen lowered for a move of one unit.
// - G-code for GRBL pen plotters: G21 (millimetres), G90, G0 for the moves
//   with the pen up, G1 with the feed rate for the strokes; the pen lifted
//   and lowered by commands of one's own (by default the Z moves G0 Z5 and
//   G1 Z0; a servo's M3 S... works as well); a pause with the pen's name
//   at every pen change (M0). Y grows upward from the page's bottom left.
// - Plotter SVG: strokes only, no fill anywhere, one <path> per joined
//   stroke, a page in millimetres, one layer per pen as Inkscape and the
//   plotter programs that read its layers (AxiDraw, vpype, saxi) expect:
//   a group with inkscape:groupmode="layer" labelled "1 black", "13 light
//   red" ..., the pen's number first.
//
// Every file is built whole in memory and written through the toolkit's
// safe replacement (quaverna/fileio/replace.h).
#include <cstdint>
#include <string>
#include <vector>

#include "quaverna/fileio/result.h"
#include "quaverna/platform/plotter.h"

namespace quaverna {

struct GcodeSetup {
    double feed_mm_per_min = 2000;
    // Each may hold several commands, one a line ("M3 S30\nG4 P0.2").
    std::string pen_up = "G0 Z5";
    std::string pen_down = "G1 Z0";
    // Between two pens; %n is the next pen's number, %c its name.
    std::string pen_change = "M0 (pen %n: %c)";
};

// HPGL plotter units per millimetre.
constexpr double kHpglUnitsPerMm = 40;

std::string hpgl_text(const Plot& plot);
std::string gcode_text(const Plot& plot, const GcodeSetup& setup = {});
std::string plot_svg_text(const Plot& plot);

Result save_hpgl(const Plot& plot, const std::string& path);
Result save_gcode(const Plot& plot, const std::string& path, const GcodeSetup& setup = {});
Result save_plot_svg(const Plot& plot, const std::string& path);

// A plotter file read back: every move of the pen, up or down, in
// millimetres on the page (x right, y down from the top left corner, as in
// a Plot).
struct PlotMove {
    PlotXY from, to;
    bool down = false;
    int pen = 1;
};

struct PlotTrace {
    double width_mm = 0, height_mm = 0;
    std::vector<PlotMove> moves;
};

// The HPGL this toolkit writes (IN, IP, SC ignored; SP, PU, PD, PA, PR
// with their points). page_height_mm turns the plotter's upward y into
// the page's. False, with the reason, for text it cannot read.
bool read_hpgl(const std::string& text, double page_width_mm, double page_height_mm, PlotTrace& trace,
               std::string* error = nullptr);
// G-code: G0, G1 (X, Y, Z words; G90 and G91), G21; the pen is down from a
// line equal to setup.pen_down's first line (or, with the default
// commands, while Z <= 0) until one equal to pen_up's; M0 and M6 Tn, or a
// "(pen N" comment, change the pen.
bool read_gcode(const std::string& text, double page_width_mm, double page_height_mm, PlotTrace& trace,
                const GcodeSetup& setup = {}, std::string* error = nullptr);

// How a trace is drawn as a picture.
struct PreviewSetup {
    double pixels_per_mm = 4;
    // The pen-up moves as thin grey lines.
    bool travel = false;
    uint32_t paper_rgb = 0xFFFFFF;  // 0x00RRGGBB
    double pen_width_mm = 0.3;
    // The colour of pen n at index n - 1 (0x00RRGGBB); pens beyond it are
    // drawn in the screen's palette colour of n - 1, then black.
    std::vector<uint32_t> pen_rgb;
};

// The pen colours of a plot, for PreviewSetup::pen_rgb.
std::vector<uint32_t> pen_colours(const Plot& plot);

// RGB pixels, 3 bytes each, row after row.
struct PreviewImage {
    int width = 0, height = 0;
    std::vector<uint8_t> rgb;
};

PreviewImage draw_preview(const PlotTrace& trace, const PreviewSetup& setup);
// The preview as a PNG file.
Result save_preview_png(const PlotTrace& trace, const PreviewSetup& setup, const std::string& path);

}  // namespace quaverna
