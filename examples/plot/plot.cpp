// A drawing for a pen plotter: the painter draws on the plotter device as
// on any other; the plot is then written as HPGL, G-code and plotter SVG,
// and drawn back from the HPGL as a preview with the pen-up moves.
//   plot OUTDIR
#include <cstdio>
#include <string>

#include <quaverna/drawing/bgipaint.h>
#include <quaverna/platform/plotfile.h>
#include <quaverna/platform/plotter.h>

using namespace quaverna;

int main(int argc, char** argv) {
    if (argc != 2) return std::fprintf(stderr, "usage: plot OUTDIR\n"), 2;
    const std::string dir = std::string(argv[1]) + "/";

    // 640 x 480 device units, the numbers read as the 16-colour screen's.
    Plotter plotter(640, 480, PlotterRules::screen);
    QV_Paint p(&plotter);
    p.fill = 1;
    p.setcolor(1);
    p.setfillstyle(1, 14);  // solid: dense hatching one pen width apart
    p.ellipse(160, 200, 0, 360, 110, 110);
    p.setfillstyle(8, 12);  // cross hatch, at the screen pattern's angles
    p.rectangle(300, 120, 560, 300);
    p.fill = 0;
    p.setcolor(2);
    for (int a = 0; a < 360; a += 30) {  // a later figure over the filled ones
        p.rotate(loc(160, 200), a);
        p.moveto(160, 200);
        p.lineto(300, 200);
    }
    p.rotate(loc(0, 0), 0);
    if (Result font = p.load_font("trip.chr"); !font) std::fprintf(stderr, "plot: %s\n", font.message().c_str());
    p.setcolor(4);
    p.moveto(300, 380);
    p.outtext("Plotted", 0);  // stroke-font text: strokes for the pen as they are

    PlotSetup page;  // A4 lying, 10 mm margin, a 0.3 mm pen
    page.pen_width_mm = 0.5;
    const Plot plot = plotter.plot(page);

    PlotTrace trace;  // the HPGL read back, for the preview
    read_hpgl(hpgl_text(plot), plot.width_mm, plot.height_mm, trace);
    PreviewSetup look;
    look.travel = true;
    look.pen_width_mm = plot.pen_width_mm;
    look.pen_rgb = pen_colours(plot);

    bool ok = true;
    for (const Result& saved :
         {save_hpgl(plot, dir + "plot.hpgl"), save_gcode(plot, dir + "plot.gcode"),
          save_plot_svg(plot, dir + "plot-plot.svg"), save_preview_png(trace, look, dir + "plot-plot.png")}) {
        if (!saved) std::fprintf(stderr, "plot: %s\n", saved.message().c_str());
        ok = ok && saved.ok();
    }
    for (const PlotPen& pen : plot.pens)
        std::printf("pen %d: %s, %zu strokes\n", pen.number, pen.name.c_str(), pen.strokes.size());
    std::printf("pen up %.0f mm, down %.0f mm\n", pen_up_travel(plot), pen_down_length(plot));
    return ok ? 0 : 1;
}
