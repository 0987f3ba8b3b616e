// Colours beyond the sixteen: bars filled and outlined in RGB colours on a
// canvas (drawn exactly), a smoothed circle, and the same calls on the
// 16-colour screen, which takes the nearest palette colour of each.
//   rgb OUTDIR   writes rgb.png, rgb.svg and rgb-screen.png into OUTDIR
#include <cstdio>
#include <string>

#include <quaverna/drawing/bgipaint.h>
#include <quaverna/platform/canvas.h>
#include <quaverna/platform/imagefile.h>
#include <quaverna/platform/screen16.h>

static void draw_bars(quaverna::QV_Paint& p) {
    p.fill = 1;
    for (int i = 0; i < 16; ++i) {
        const int r = 255 - 16 * i, g = 40 + 12 * i, b = 16 * i;
        p.setcolor_RGB(r / 2, g / 2, b / 2);  // a darker outline of the same hue
        p.setfillstyle_RGB(1, r, g, b);       // style 1: solid, in exactly this colour
        p.rectangle(20 + 37 * i, 200 - 10 * i, 50 + 37 * i, 220);
    }
    p.setfillstyle_RGB(4, 0, 90, 200);  // a hatch in an RGB colour
    p.ellipse(320, 320, 0, 360, 120, 70);
}

int main(int argc, char** argv) {
    if (argc != 2) return std::fprintf(stderr, "usage: rgb OUTDIR\n"), 2;
    const std::string dir = argv[1];
    quaverna::Canvas canvas(640, 420);
    quaverna::QV_Paint painter(&canvas);
    draw_bars(painter);
    canvas.set_antialias(true);  // smoothed from here on: the ring below
    painter.fill = 0;
    painter.setcolor_RGB(200, 30, 120);
    painter.setlinestyle(5, 0);
    painter.ellipse(320, 320, 0, 360, 140, 85);

    quaverna::Screen16 screen;
    screen.initgraph();
    quaverna::QV_Paint on_screen(&screen);
    draw_bars(on_screen);

    int status = 0;
    for (quaverna::Result r :
         {quaverna::save_png(canvas, dir + "/rgb.png"), quaverna::save_svg(canvas, dir + "/rgb.svg"),
          quaverna::save_png(screen, dir + "/rgb-screen.png")})
        if (!r) {
            std::fprintf(stderr, "rgb: %s\n", r.message().c_str());
            status = 1;
        }
    return status;
}
