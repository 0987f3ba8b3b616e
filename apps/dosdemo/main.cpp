// dosdemo: a text menu around the two demo scenes, each shown on a freshly
// started 16-colour screen until a key is pressed.
//
//   dosdemo [--headless] [--save FILE]        the menu
//   dosdemo [--headless] [--save FILE] 1|2    that demo at once, no menu
//
// FILE is written after each demo: .png or .pcx, or .txt for the list of
// device calls. Choices are read from standard input, keys from the window
// or the terminal, so a piped menu runs through without waiting.
#include <unistd.h>

#include <cerrno>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <iterator>
#include <memory>
#include <string>

#include "apps/common/file_kind.h"
#include "apps/common/menu.h"
#include "apps/common/tee_device.h"
#include "quaverna/demo/drawtool.h"
#include "quaverna/platform/console.h"
#include "quaverna/platform/datafile.h"
#include "quaverna/platform/imagefile.h"
#include "quaverna/platform/recorder.h"
#include "quaverna/platform/screen16.h"
#include "quaverna/platform/window.h"

using namespace quaverna;

namespace {

constexpr char kMenu[] =
    " QUAVERNA.GRAPHICS demo ......................... 1\r\n"
    " QUAVERNA.GRAF demo ............................. 2\r\n"
    " Exit ........................................... 3\r\n"
    "\r\n"
    " Input your choice: ";

constexpr char kOpening[] =
    "\n"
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

constexpr char kClosing1[] =
    "\n"
    "   Thank you for watching.\n"
    "\n"
    "   The same painter also plays drawings and charts written as short\n"
    "   scripts in a BASIC-like language: lines, shapes, text, views and\n"
    "   charts, played without compiling.\n"
    "\n"
    "   Press any key.\n";

// Follows the line with the toolkit's name and version.
constexpr char kClosing2[] =
    "\n"
    "   The painter, the stroke fonts, the charts and the script language\n"
    "   are one set of library modules; this program is a small front end\n"
    "   to them.\n"
    "\n"
    "   Press any key to end.\n";

constexpr char kUsage[] =
    "usage: dosdemo [--headless] [--save FILE] [1|2]\n"
    "\n"
    "Without a number, shows the menu: 1 the drawing demo, 2 the chart demo,\n"
    "3 exit. With 1 or 2, runs that demo at once and ends.\n"
    "\n"
    "  --headless   open no window; the demo is only drawn (and saved)\n"
    "  --save FILE  after each demo, write the screen to FILE: .png or .pcx,\n"
    "               or .txt for the list of device calls\n"
    "  --help       show this text\n"
    "  --version    show the toolkit's version\n";

// Every error message, in one place.
enum Message { kBadArgument, kNeedsValue, kBadFileKind, kCannotWrite };
const char* const kMessages[] = {
    "dosdemo: unknown argument '%s' (see dosdemo --help)\n",
    "dosdemo: %s needs a value (see dosdemo --help)\n",
    "dosdemo: cannot tell how to write '%s': name it .png, .pcx or .txt\n",
    "dosdemo: cannot write %s\n",
};
static_assert(std::size(kMessages) == kCannotWrite + 1, "a message has no text");

void report(Message m, const std::string& detail) { std::fprintf(stderr, kMessages[m], detail.c_str()); }

struct Options {
    bool headless = false;
    std::string save;
    int demo = 0;  // 1 or 2 to run it at once
};

const char* const kWindowCaption[] = {"", "QUAVERNA.GRAPHICS demo - press a key", "QUAVERNA.GRAF demo - press a key"};

// One run: graphics on, a new Demo, the scene, the key wait while a window
// shows it, the Demo destroyed, graphics off. False when saving failed.
bool run_demo(int choice, const Options& o) {
    Screen16 screen;
    screen.initgraph();
    Recorder calls;
    TeeDevice both(screen, calls);
    Window window(o.headless);
    if (window.open(kWindowCaption[choice], Screen16::kWidth, Screen16::kHeight)) window.show(screen);

    auto demo = std::make_unique<Demo>(file_extension(o.save) == "txt" ? static_cast<Device*>(&both) : &screen);
    if (choice == 1) demo->draw_demo();
    else demo->graf_demo();

    bool saved = true;
    if (!o.save.empty() && !save_screen(screen, calls, o.save)) {
        report(kCannotWrite, o.save);
        saved = false;
    }
    // Without a window there is nothing to look at, so nothing to wait for.
    if (window.is_open()) console_getch();

    if (drawTool == demo.get()) drawTool = nullptr;
    demo.reset();
    window.close();
    screen.closegraph();
    return saved;
}

void wait_key() { console_getch(); }

int menu(const Options& o) {
    bool all_saved = true;
    console_clear();
    console_write(kOpening);
    wait_key();
    console_clear();
    for (;;) {
        console_write(kMenu);
        std::string line;
        const bool got = console_read_line(line);
        echo_if_piped(line, got);
        if (!got) break;
        int16_t choice = 0;
        if (!parse_choice(line, choice)) continue;
        if (choice != 1 && choice != 2) break;
        all_saved &= run_demo(choice, o);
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

// 0 to go on, -1 when done (help, version), else the exit status.
int parse(int argc, char** argv, Options& o) {
    for (int i = 1; i < argc; ++i) {
        const std::string a = argv[i];
        if (a == "--help" || a == "-h") {
            std::fputs(kUsage, stdout);
            return -1;
        }
        if (a == "--version") {
            std::printf("dosdemo %s\n", quaverna_version());
            return -1;
        }
        if (a == "--headless") {
            o.headless = true;
        } else if (a == "--save") {
            if (i + 1 >= argc) {
                report(kNeedsValue, a);
                return 2;
            }
            o.save = argv[++i];
            const std::string ext = file_extension(o.save);
            if (ext != "png" && ext != "pcx" && ext != "txt") {
                report(kBadFileKind, o.save);
                return 2;
            }
        } else if ((a == "1" || a == "2") && o.demo == 0) {
            o.demo = a[0] - '0';
        } else {
            report(kBadArgument, a);
            return 2;
        }
    }
    return 0;
}

}  // namespace

int main(int argc, char** argv) {
    Options options;
    if (const int status = parse(argc, argv, options)) return status < 0 ? 0 : status;
    if (options.demo != 0) return run_demo(options.demo, options) ? 0 : 1;
    return menu(options);
}
