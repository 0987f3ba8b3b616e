// dosdemo: a text menu around the two demo scenes, each shown on a freshly
// started 16-colour screen until a key is pressed.
//
//   dosdemo [OPTION]...        the menu
//   dosdemo [OPTION]... 1|2    that demo at once, no menu
//
// Each --save FILE is written after each demo: .png or .pcx of the screen,
// .svg or .pdf of the same calls as vectors, .txt for the list of device
// calls, or a pen plotter's file (.hpgl, .gcode, -plot.svg, -plot.png). Choices are read from standard input, keys from the window and the
// terminal, so a piped menu runs through without waiting.
#include <unistd.h>

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <memory>
#include <string>

#include "apps/common/menu.h"
#include "apps/common/options.h"
#include "apps/common/pictures.h"
#include "quaverna/demo/drawtool.h"
#include "quaverna/fileio/standard_output.h"
#include "quaverna/platform/console.h"
#include "quaverna/platform/datafile.h"
#include "quaverna/platform/keys.h"
#include "quaverna/platform/screen16.h"
#include "quaverna/platform/window.h"

using namespace quaverna;

namespace {

constexpr char kMenu[] = " QUAVERNA.GRAPHICS demo ......................... 1\r\n"
                         " QUAVERNA.GRAF demo ............................. 2\r\n"
                         " Exit ........................................... 3\r\n"
                         "\r\n"
                         " Input your choice: ";

constexpr char kOpening[] = "\n"
                            "   QUAVERNA graphics toolkit - the demo program\n"
                            "   ============================================\n"
                            "\n"
                            "   Everything this program shows is drawn through one painter. Each point\n"
                            "   it is given passes through a mirror, a stack of nested rotations, a\n"
                            "   scroll and a zoom before it reaches the screen, so one drawing runs\n"
                            "   unchanged on the 16-colour screen, on an RGB canvas, or into a file.\n"
                            "\n"
                            "   1  The drawing demo: a bird made of circles and feathers (scroll, zoom,\n"
                            "      rotation and mirror at work), the calendar of 1995 written in a\n"
                            "      stroke font, and a banner whose letters bend along a half circle.\n"
                            "\n"
                            "   2  The chart demo: six charts with lines, markers, bars, 3-D bars and\n"
                            "      stacked bars on frames of up to four independently scaled axes,\n"
                            "      grids and zero crosses; the last stacked chart is turned by 45\n"
                            "      degrees with its axes and labels.\n"
                            "\n"
                            "   Each demo stays on the screen until you press a key.\n"
                            "\n"
                            "   Press any key to go to the menu.\n";

constexpr char kClosing1[] = "\n"
                             "   Thank you for watching.\n"
                             "\n"
                             "   The same painter also plays drawings and charts written as short\n"
                             "   scripts in a BASIC-like language: lines, shapes, text, views and\n"
                             "   charts, played without compiling.\n"
                             "\n"
                             "   Press any key.\n";

// Follows the line with the toolkit's name and version.
constexpr char kClosing2[] = "\n"
                             "   The painter, the stroke fonts, the charts and the script language\n"
                             "   are one set of library modules; this program is a small front end\n"
                             "   to them.\n"
                             "\n"
                             "   Press any key to end.\n";

constexpr char kUsage[] = "usage: dosdemo [OPTION]... [1|2]\n"
                          "\n"
                          "Without a number, shows the menu: 1 the drawing demo, 2 the chart demo,\n"
                          "3 exit; each demo stays until a key is pressed. With 1 or 2, runs that\n"
                          "demo at once and ends (after a key when it shows in a window).\n"
                          "\n"
                          "  --headless   open no window; the demo is only drawn (and saved)\n"
                          "  --save FILE  after each demo, write the screen to FILE: .png or .pcx,\n"
                          "               .svg or .pdf (the same drawing as vectors), .txt for the\n"
                          "               list of device calls, or a plotter's file (below); may\n"
                          "               be given more than once; --save=FILE too\n"
                          "  --scale N    PNG files N times as large each way (1 to 16), drawn\n"
                          "               crisp from the same calls\n"
                          "  --help       show this text\n"
                          "  --version    show the toolkit's version\n"
                          "\n" QV_PLOT_USAGE "\n"
                          "A key counts from the window and from the terminal; closing the window\n"
                          "ends the program. Usage errors end with status 2.\n";

const ProgramOptions kProgram = {"dosdemo", kUsage, {"png", "pcx", "svg", "pdf", "txt"}, true, false, false};
constexpr char kNoDisplay[] = "no display: picture drawn, not shown; press a key, or use --save\n";

struct Options {
    bool headless = false;
    std::vector<std::string> saves;
    int scale = 1;
    int demo = 0;  // 1 or 2 to run it at once
    PlotOptions plot;
};

const char* const kWindowCaption[] = {"", "QUAVERNA.GRAPHICS demo - press a key", "QUAVERNA.GRAF demo - press a key"};

// One run: graphics on, a new Demo, the scene, the key wait, the Demo
// destroyed, graphics off. False when saving failed. In the menu the wait
// is always there; at once from the command line only while a window shows
// the picture.
bool run_demo(int choice, const Options& o, bool wait_always) {
    Screen16 screen;
    screen.initgraph();
    ScreenPictures pictures(screen, o.saves, o.scale, o.plot);
    Window window(o.headless);
    if (window.open(kWindowCaption[choice], Screen16::kWidth, Screen16::kHeight)) window.show(screen);

    auto demo = std::make_unique<Demo>(pictures.device());
    if (choice == 1) demo->draw_demo();
    else demo->graf_demo();

    const std::vector<Result> failed = pictures.save();
    for (const Result& r : failed) std::fprintf(stderr, "dosdemo: cannot write %s\n", r.message().c_str());
    if (wait_always && !o.headless && !window.is_open()) console_write(kNoDisplay);
    if (wait_always || window.is_open()) console_getch();

    if (drawTool == demo.get()) drawTool = nullptr;
    demo.reset();
    window.detach();
    window.close();
    screen.closegraph();
    return failed.empty();
}

void wait_key() { console_getch(); }

int menu(const Options& o) {
    bool all_saved = true;
    console_clear();
    console_write(kOpening);
    wait_key();
    console_clear();
    for (;;) {
        int16_t choice = 0;
        if (!ask_choice(kMenu, choice)) break;
        if (choice != 1 && choice != 2) break;
        all_saved &= run_demo(choice, o, true);
        // The window is gone: so is the program.
        if (window_close_requested()) return all_saved ? 0 : 1;
        console_drop_typeahead();
    }
    console_clear();
    console_write(kClosing1);
    wait_key();
    console_clear();
    console_write(std::string("\n   QUAVERNA graphics toolkit, version ") + quaverna_version() + "\n" + kClosing2);
    // This screen stays on the terminal after the program has ended.
    wait_key();
    return all_saved ? 0 : 1;
}

// 0 to go on, -1 when done (help, version), else the exit status of a
// usage error.
int parse(int argc, char** argv, Options& o) {
    CommandLine c;
    if (const int status = parse_command_line(argc, argv, kProgram, c)) return status;
    for (const std::string& a : c.operands) {
        if ((a != "1" && a != "2") || o.demo != 0) {
            std::fprintf(stderr, "dosdemo: unknown argument '%s' (see dosdemo --help)\n", a.c_str());
            return 2;
        }
        o.demo = a[0] - '0';
    }
    o.headless = c.headless;
    o.saves = c.saves;
    o.scale = c.scale;
    o.plot = c.plot;
    return 0;
}

}  // namespace

int main(int argc, char** argv) {
    guard_standard_output();
    Options options;
    if (const int status = parse(argc, argv, options))
        return finish_standard_output("dosdemo", status < 0 ? 0 : status);
    if (options.demo != 0) return finish_standard_output("dosdemo", run_demo(options.demo, options, false) ? 0 : 1);
    return finish_standard_output("dosdemo", menu(options));
}
