// orvane: one window; a left click draws the drawing demo into it, a right
// click the chart demo. Each click draws over what is already shown.
//
//   orvane                         the window
//   orvane --headless --click left|right [--click ...] --save FILE...
//                                  the clicks on a window-sized canvas, then
//                                  each FILE as .png, .svg, .pdf, .txt
//                                  (the device call list), or a pen
//                                  plotter's file (.hpgl, .gcode, -plot.svg,
//                                  -plot.png)
#include <cstdio>
#include <cstdlib>
#include <iterator>
#include <memory>
#include <new>
#include <string>
#include <vector>

#include "apps/common/file_kind.h"
#include "apps/common/options.h"
#include "apps/common/plot_pictures.h"
#include "quaverna/platform/tee_device.h"
#include "quaverna/demo/drawtool.h"
#include "quaverna/platform/canvas.h"
#include "quaverna/platform/datafile.h"
#include "quaverna/platform/imagefile.h"
#include "quaverna/platform/recorder.h"
#include "quaverna/platform/window.h"

using namespace quaverna;

namespace {

constexpr char kCaption[] = "Press Left or Right Mouse Button";
// The drawing demo's white square reaches device (500, 500) and the charts
// fill 640 x 480, so this client area shows either scene whole.
constexpr int kClientWidth = 640;
constexpr int kClientHeight = 501;

constexpr char kUsage[] = "usage: orvane [--headless] [--click left|right]... [--save FILE]...\n"
                          "\n"
                          "Opens a window captioned \"Press Left or Right Mouse Button\": the left\n"
                          "button draws the drawing demo, the right button the chart demo, each over\n"
                          "what is already shown. Closing the window ends the program.\n"
                          "\n"
                          "  --headless      open no window\n"
                          "  --click BUTTON  press left or right once at the start; may be repeated\n"
                          "  --save FILE     when the program ends, write the picture to FILE: .png,\n"
                          "                  .svg or .pdf, .txt for the list of device calls, or a\n"
                          "                  plotter's file (below); may be given more than once;\n"
                          "                  --save=FILE too\n"
                          "  --help          show this text\n"
                          "  --version       show the toolkit's version\n"
                          "\n" QV_PLOT_USAGE "\n"
                          "Usage errors end with status 2.\n";

const ProgramOptions kProgram = {"orvane", kUsage, {"png", "svg", "pdf", "txt"}, false, false, true};

enum class Click { left, right };

struct Options {
    bool headless = false;
    std::vector<Click> clicks;
    std::vector<std::string> saves;
    PlotOptions plot;
};

// Every message the program writes besides its usage errors, in one place.
enum Message { kNoCanvas, kNoDisplay, kCannotWrite, kNoMemory };
const char* const kMessages[] = {
    "orvane: cannot make a drawing surface of %s pixels\n",
    "orvane: no display to open the window on%s; try --headless --click left --save FILE\n",
    "orvane: cannot write %s\n",
    "orvane: out of memory: the drawing stopped there%s\n",
};
static_assert(std::size(kMessages) == kNoMemory + 1, "a message has no text");

void report(Message m, const std::string& detail = "") { std::fprintf(stderr, kMessages[m], detail.c_str()); }

// The main window is at the same time the painter: its Demo part draws on
// the device that a button handler lends it for the length of the handler.
// The canvas stands for the client area; it keeps what the clicks drew.
class TMyWindow : public Window, public Demo {
public:
    // record: keep the call list (.txt); vectors: keep the calls for SVG or
    // PDF; plot: draw the pen plotter's files. Nothing is kept otherwise:
    // every click would add to it for as long as the window is open.
    TMyWindow(const char* caption, bool headless, bool record, bool vectors, const PlotOptions* plot)
        : Window(headless), caption_(caption), client_(kClientWidth, kClientHeight, vectors) {
        std::vector<Device*> devices = {&client_};
        if (record) devices.push_back((recorder_ = std::make_unique<Recorder>()).get());
        if (plot) {
            plots_ = std::make_unique<PlotPictures>(kClientWidth, kClientHeight, PlotterRules::canvas, *plot);
            devices.push_back(plots_->device());
        }
        if (devices.size() > 1) tee_ = std::make_unique<TeeDevice>(std::move(devices));
    }

    bool surface_ok() const { return client_.ok(); }

    // Opens the window on the client area; false when there is no display.
    bool Create() {
        if (!Window::open(caption_, kClientWidth, kClientHeight)) return false;
        Window::show(client_);
        return true;
    }

    // A click whose drawing runs out of memory stops there, with a message;
    // what was drawn and kept stays, for the window and the files.
    void WMLButtonDown() { click(&Demo::draw_demo); }
    void WMRButtonDown() { click(&Demo::graf_demo); }
    bool out_of_memory = false;

    // Button presses until the window is closed.
    void message_loop() {
        for (;;) {
            const Event e = Window::wait_event();
            if (e.type == Event::Close) return;
            if (e.type == Event::LeftButton) WMLButtonDown();
            if (e.type == Event::RightButton) WMRButtonDown();
        }
    }

    Result save(const std::string& path) {
        if (plot_kind(path) != PlotKind::none && plots_) return plots_->save(path);
        const std::string ext = file_extension(path);
        if (ext == "png") return save_png(client_, path);
        if (ext == "svg") return save_svg(client_, path);
        if (ext == "pdf") return save_pdf(client_, path);
        if (ext == "txt" && recorder_) return recorder_->save(path);
        return Result::failure(path, "not a kind of picture this program writes");
    }

    ~TMyWindow() override { Window::detach(); }

private:
    // The device is attached at the first click and then kept: attaching
    // resets the painter's colours and fill, which are kept between clicks.
    // Nothing else draws on the canvas, so lending it for good changes
    // nothing else.
    void GetDC() {
        if (!attached_) set_device(tee_ ? static_cast<Device*>(tee_.get()) : &client_);
        attached_ = true;
    }
    void ReleaseDC() {}
    void click(void (Demo::*scene)()) {
        GetDC();
        try {
            (this->*scene)();
        } catch (const std::bad_alloc&) {
            if (!out_of_memory) report(kNoMemory);
            out_of_memory = true;
        }
        ReleaseDC();
    }

    bool attached_ = false;

    const char* caption_;
    Canvas client_;
    std::unique_ptr<Recorder> recorder_;
    std::unique_ptr<PlotPictures> plots_;
    std::unique_ptr<TeeDevice> tee_;
};

class TMyApp {
public:
    TMyApp(const char* name, Options options) : name_(name), options_(std::move(options)) {}

    int Run() {
        InitMainWindow();
        TMyWindow& w = *main_window_;
        if (!w.surface_ok()) {
            report(kNoCanvas, std::to_string(kClientWidth) + " x " + std::to_string(kClientHeight));
            return 1;
        }
        const bool shown = w.Create();
        if (!shown && !options_.headless && options_.saves.empty()) {
            report(kNoDisplay, std::getenv("DISPLAY") ? " (the display did not answer)" : "");
            return 1;
        }
        for (Click c : options_.clicks) {
            if (c == Click::left) w.WMLButtonDown();
            else w.WMRButtonDown();
        }
        if (shown) w.message_loop();
        int status = w.out_of_memory ? 1 : 0;
        for (const std::string& path : options_.saves)
            if (Result r = w.save(path); !r) {
                report(kCannotWrite, r.message());
                status = 1;
            }
        return status;
    }

private:
    void InitMainWindow() {
        bool record = false, vectors = false, plot = false;
        for (const std::string& path : options_.saves) {
            record |= file_extension(path) == "txt";
            vectors |= file_extension(path) == "svg" || file_extension(path) == "pdf";
            plot |= plot_kind(path) != PlotKind::none;
        }
        main_window_ =
            std::make_unique<TMyWindow>(name_, options_.headless, record, vectors, plot ? &options_.plot : nullptr);
    }

    const char* name_;
    Options options_;
    std::unique_ptr<TMyWindow> main_window_;
};

// 0 to go on, -1 when done (help, version), else the exit status of a
// usage error.
int parse(int argc, char** argv, Options& o) {
    CommandLine c;
    if (const int status = parse_command_line(argc, argv, kProgram, c)) return status;
    if (!c.operands.empty()) {
        std::fprintf(stderr, "orvane: unknown argument '%s' (see orvane --help)\n", c.operands[0].c_str());
        return 2;
    }
    o.headless = c.headless;
    o.saves = c.saves;
    o.plot = c.plot;
    for (const std::string& b : c.clicks) o.clicks.push_back(b == "left" ? Click::left : Click::right);
    return 0;
}

}  // namespace

int main(int argc, char** argv) {
    Options options;
    if (const int status = parse(argc, argv, options)) return status < 0 ? 0 : status;
    try {
        TMyApp app(kCaption, std::move(options));
        return app.Run();
    } catch (const std::bad_alloc&) {
        report(kNoMemory, "; nothing was saved");
        return 1;
    }
}
