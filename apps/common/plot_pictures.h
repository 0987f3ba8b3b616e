#pragma once
// The pen plotter's files a program writes with --save: HPGL (.hpgl, .plt),
// G-code (.gcode, .nc), the plotter's SVG (NAME-plot.svg) and the preview
// (NAME-plot.png, the HPGL drawn back), all from one plotter device that
// takes the same calls as the screen. The plot is made once, at the first
// of them saved.
#include <memory>
#include <optional>
#include <string>

#include "apps/common/file_kind.h"
#include "apps/common/plot_options.h"
#include "quaverna/platform/plotfile.h"
#include "quaverna/platform/plotter.h"

namespace quaverna {

class PlotPictures {
public:
    PlotPictures(int width, int height, PlotterRules rules, const PlotOptions& options)
        : plotter_(width, height, rules), options_(options) {}

    Device* device() { return &plotter_; }

    Result save(const std::string& path) {
        if (!plot_) plot_ = plotter_.plot(options_.setup);
        const Plot& plot = *plot_;
        switch (plot_kind(path)) {
        case PlotKind::hpgl: return save_hpgl(plot, path);
        case PlotKind::gcode: return save_gcode(plot, path, options_.gcode);
        case PlotKind::svg: return save_plot_svg(plot, path);
        case PlotKind::preview: {
            PlotTrace trace;
            std::string why;
            if (!read_hpgl(hpgl_text(plot), plot.width_mm, plot.height_mm, trace, &why))
                return Result::failure(path, "the plot could not be read back: " + why);
            PreviewSetup look;
            look.travel = options_.travel;
            look.paper_rgb = plot.paper_rgb;
            look.pen_width_mm = plot.pen_width_mm;
            look.pen_rgb = pen_colours(plot);
            return save_preview_png(trace, look, path);
        }
        case PlotKind::none: break;
        }
        return Result::failure(path, "not a kind of plotter file");
    }

private:
    Plotter plotter_;
    PlotOptions options_;
    std::optional<Plot> plot_;
};

}  // namespace quaverna
