#pragma once
// The pictures a screen program writes with --save: the screen itself as
// PNG or PCX, its call list as text, and the same calls drawn on the RGB
// canvas for SVG, PDF and PNGs at a larger scale. Only what some file needs
// is kept while the program draws.
#include <memory>
#include <string>
#include <vector>

#include "apps/common/file_kind.h"
#include "apps/common/plot_pictures.h"
#include "quaverna/platform/tee_device.h"
#include "quaverna/platform/canvas.h"
#include "quaverna/platform/imagefile.h"
#include "quaverna/platform/recorder.h"
#include "quaverna/platform/screen16.h"

namespace quaverna {

class ScreenPictures {
public:
    // The files to write, the scale of their PNGs and the plotter's page.
    ScreenPictures(Screen16& screen, const std::vector<std::string>& saves, int scale, const PlotOptions& plot = {})
        : screen_(screen), saves_(saves) {
        std::vector<Device*> devices = {&screen};
        for (const std::string& path : saves) {
            const std::string ext = file_extension(path);
            if (plot_kind(path) != PlotKind::none) {
                if (!plots_) {
                    plots_ =
                        std::make_unique<PlotPictures>(Screen16::kWidth, Screen16::kHeight, PlotterRules::screen, plot);
                    devices.push_back(plots_->device());
                }
                continue;
            }
            if (ext == "txt" && !calls_) devices.push_back((calls_ = std::make_unique<Recorder>()).get());
            if ((ext == "svg" || ext == "pdf") && !vectors_) add_canvas(vectors_, 1, true, devices);
            if (ext == "png" && scale > 1 && !big_) add_canvas(big_, scale, false, devices);
        }
        if (devices.size() > 1) tee_ = std::make_unique<TeeDevice>(std::move(devices));
    }

    // Where the program draws.
    Device* device() { return tee_ ? static_cast<Device*>(tee_.get()) : &screen_; }
    // The recorder of the .txt call list, if one is written.
    Recorder* calls() { return calls_.get(); }

    // Writes every file; the failures, each naming its file and the reason.
    std::vector<Result> save() {
        std::vector<Result> failed;
        for (const std::string& path : saves_)
            if (Result r = save_one(path); !r) failed.push_back(std::move(r));
        return failed;
    }

private:
    void add_canvas(std::unique_ptr<Canvas>& canvas, int scale, bool vectors, std::vector<Device*>& devices) {
        canvas = std::make_unique<Canvas>(Screen16::kWidth, Screen16::kHeight, vectors, scale);
        looks_.push_back(std::make_unique<ScreenOnCanvas>(*canvas));
        devices.push_back(looks_.back().get());
    }

    Result save_one(const std::string& path) {
        if (plot_kind(path) != PlotKind::none) return plots_->save(path);
        const std::string ext = file_extension(path);
        if (ext == "png") return big_ ? save_png(*big_, path) : save_png(screen_, path);
        if (ext == "pcx") return save_pcx(screen_, path);
        if (ext == "txt") return calls_->save(path);
        if (ext == "svg") return save_svg(*vectors_, path);
        if (ext == "pdf") return save_pdf(*vectors_, path);
        return Result::failure(path, "not a kind of picture this program writes");
    }

    Screen16& screen_;
    std::vector<std::string> saves_;
    std::unique_ptr<Recorder> calls_;
    std::unique_ptr<Canvas> vectors_, big_;
    std::vector<std::unique_ptr<ScreenOnCanvas>> looks_;
    std::unique_ptr<PlotPictures> plots_;
    std::unique_ptr<TeeDevice> tee_;
};

}  // namespace quaverna
