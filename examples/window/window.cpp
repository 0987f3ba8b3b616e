// Drawing into a window: a 16-colour screen shown in a window that waits for
// a mouse click (or a key, or its closing), then saves what it showed. With
// no display it says so and saves the picture all the same.
//   window OUTDIR
#include <cstdio>
#include <string>

#include <quaverna/drawing/bgipaint.h>
#include <quaverna/platform/imagefile.h>
#include <quaverna/platform/screen16.h>
#include <quaverna/platform/start.h>
#include <quaverna/platform/window.h>

using namespace quaverna;

static void draw(QV_Paint& p) {
    p.setcolor(14);
    p.rectangle(40, 40, 600, 440);
    p.setfillstyle(1, 4);
    p.fill = 1;
    p.ellipse(320, 240, 0, 360, 150, 100);
    p.fill = 0;
    if (Result font = p.load_font("trip.chr"); !font) std::fprintf(stderr, "window: %s\n", font.message().c_str());
    p.setcolor(15);
    p.hjust = 1;
    p.moveto(320, 400);
    p.outtext("Click to finish", 0);
}

int main(int argc, char** argv) {
    if (argc != 2) {
        std::fprintf(stderr, "usage: window OUTDIR\n");
        return 2;
    }
    const std::string dir = std::string(argv[1]) + "/";

    Screen16 screen;
    screen.initgraph();
    QV_Paint painter(&screen);
    draw(painter);

    // Qualified, so that the program still builds beside <X11/Xlib.h>,
    // whose Window a using-directive would make ambiguous.
    quaverna::Window window;
    window.show(screen);
    if (Result opened = open_window(window, "window: click to finish", 640, 480); !opened) {
        std::printf("window: %s; saving the picture instead\n", opened.message().c_str());
    } else {
        Event e = window.wait_event();
        while (e.type != Event::LeftButton && e.type != Event::RightButton && e.type != Event::Key &&
               e.type != Event::Close) {
            e = window.wait_event();
        }
        if (e.type == Event::LeftButton) {
            // Mark the click on the picture that is saved.
            painter.setcolor(10);
            painter.ellipse(e.x, e.y, 0, 360, 6, 6);
        }
    }
    if (Result saved = save_png(screen, dir + "window.png"); !saved) {
        std::fprintf(stderr, "window: %s\n", saved.message().c_str());
        return 1;
    }
    return 0;
}
