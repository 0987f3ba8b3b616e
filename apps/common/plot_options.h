#pragma once
// The pen plotter's options, the same in the three programs: the page, the
// pen, the G-code commands and the preview. Read by the one command-line
// parser (apps/common/options.h).
#include <getopt.h>

#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

#include "quaverna/platform/plotfile.h"
#include "quaverna/platform/plotter.h"

namespace quaverna {

struct PlotOptions {
    PlotSetup setup;
    GcodeSetup gcode;
    bool travel = false;  // the preview shows the pen-up moves
};

// The lines of --help about them, for each program's usage text.
#define QV_PLOT_USAGE \
    "Pen plotters: --save NAME.hpgl (or .plt) writes HPGL, NAME.gcode (or .nc)\n" \
    "G-code for GRBL, NAME-plot.svg strokes only with a layer per pen, and\n" \
    "NAME-plot.png a preview of the plot. Fills become hatching, each colour a\n" \
    "pen, the drawing fitted and centred on the page.\n" \
    "  --page a4|letter  the paper (a4)\n" \
    "  --portrait        the paper upright (--landscape, the default: lying)\n" \
    "  --margin MM       the border left free on every side (10)\n" \
    "  --pen-width MM    the pen's line: solid fills are hatched this far apart (0.3)\n" \
    "  --feed MM         G-code drawing speed in mm a minute (2000)\n" \
    "  --pen-up CMD      G-code that lifts the pen (G0 Z5); \\n between commands\n" \
    "  --pen-down CMD    G-code that lowers the pen (G1 Z0)\n" \
    "  --pen-change CMD  G-code between two pens, %n the pen, %c its colour\n" \
    "                    (M0 (pen %n: %c), a pause)\n" \
    "  --travel          the preview shows the pen-up moves as thin grey lines\n"

// The option codes, after those of the parser.
enum PlotOptionCode {
    kPlotPage = 512,
    kPlotPortrait,
    kPlotLandscape,
    kPlotMargin,
    kPlotPenWidth,
    kPlotFeed,
    kPlotPenUp,
    kPlotPenDown,
    kPlotPenChange,
    kPlotTravel,
};

inline void add_plot_options(std::vector<option>& table) {
    const option mine[] = {
        {"page", required_argument, nullptr, kPlotPage},
        {"portrait", no_argument, nullptr, kPlotPortrait},
        {"landscape", no_argument, nullptr, kPlotLandscape},
        {"margin", required_argument, nullptr, kPlotMargin},
        {"pen-width", required_argument, nullptr, kPlotPenWidth},
        {"feed", required_argument, nullptr, kPlotFeed},
        {"pen-up", required_argument, nullptr, kPlotPenUp},
        {"pen-down", required_argument, nullptr, kPlotPenDown},
        {"pen-change", required_argument, nullptr, kPlotPenChange},
        {"travel", no_argument, nullptr, kPlotTravel},
    };
    table.insert(table.end(), std::begin(mine), std::end(mine));
}

// A command as typed: "\n" (backslash, n) between commands.
inline std::string plot_commands(const char* arg) {
    std::string s = arg;
    for (size_t at = s.find("\\n"); at != std::string::npos; at = s.find("\\n", at + 1)) s.replace(at, 2, "\n");
    return s;
}

// Reads the option of that code: 0 when it is none of these, 1 when read,
// -1 for a bad value with the reason in error.
inline int read_plot_option(int code, const char* arg, PlotOptions& p, std::string& error) {
    auto number = [&](const char* name, double lo, double hi, double& out) {
        char* end = nullptr;
        const double v = std::strtod(arg, &end);
        if (end == arg || *end != '\0' || !std::isfinite(v) || v < lo || v > hi) {
            char range[64];
            std::snprintf(range, sizeof range, "%g to %g", lo, hi);
            error = std::string(name) + " takes a number from " + range + ", not '" + arg + "'";
            return -1;
        }
        out = v;
        return 1;
    };
    switch (code) {
    case kPlotPage:
        if (std::string(arg) == "a4") p.setup.paper = PaperSize::a4;
        else if (std::string(arg) == "letter") p.setup.paper = PaperSize::letter;
        else {
            error = std::string("--page takes a4 or letter, not '") + arg + "'";
            return -1;
        }
        return 1;
    case kPlotPortrait: p.setup.landscape = false; return 1;
    case kPlotLandscape: p.setup.landscape = true; return 1;
    case kPlotMargin: return number("--margin", 0, 100, p.setup.margin_mm);
    case kPlotPenWidth: return number("--pen-width", 0.05, 10, p.setup.pen_width_mm);
    case kPlotFeed: return number("--feed", 1, 100000, p.gcode.feed_mm_per_min);
    case kPlotPenUp: p.gcode.pen_up = plot_commands(arg); return 1;
    case kPlotPenDown: p.gcode.pen_down = plot_commands(arg); return 1;
    case kPlotPenChange: p.gcode.pen_change = plot_commands(arg); return 1;
    case kPlotTravel: p.travel = true; return 1;
    default: return 0;
    }
}

}  // namespace quaverna
