// The toolkit in a few lines: one drawing, made by a painter, on any device.
// The same draw_hello() goes to the call recorder (an exact text record),
// the 16-colour screen (PNG, PCX), the RGB canvas (PNG, SVG, PDF) and, with
// --window, to a window on the screen.
#include <cstdio>
#include <cstring>
#include <string>

#include <quaverna/drawing/bgipaint.h>
#include <quaverna/platform/canvas.h>
#include <quaverna/platform/imagefile.h>
#include <quaverna/platform/recorder.h>
#include <quaverna/platform/screen16.h>
#include <quaverna/platform/window.h>

using namespace quaverna;

// Every figure goes through the painter's mirror, rotation, scroll and zoom.
static void draw_hello(QV_Paint& p) {
    int flag[] = {20, 40, 80, 40, 80, 55, 40, 55, 40, 70, 65, 70, 65, 85, 40, 85, 40, 120, 20, 120};
    p.setcolor(12);
    p.set_mirror(160);              // reflect about x = 160 ...
    p.rotate(loc(50, 80), 30);      // ... after turning 30 degrees about (50, 80)
    p.drawpoly(10, flag);
    p.set_mirror(0);
    p.rotate(loc(0, 0), 0);

    p.fill = 1;
    p.setfillstyle(1, 10);
    p.ellipse(400, 90, 30, 300, 70, 50);  // a filled sector, mouth open to the right
    p.fill = 0;

    p.setfillstyle(1, 9);
    p.bar3d(480, 80, 540, 200, 15, 1);

    p.load("trip.chr");
    p.setcolor(13);
    p.moveto(20, 300);
    p.outtext("Hello from the painter", 0);
}

// Draws once on the given device with a fresh painter.
static void draw_on(Device& device) {
    QV_Paint painter(&device);
    draw_hello(painter);
}

int main(int argc, char** argv) {
    bool window = false;
    const char* outdir = nullptr;
    for (int i = 1; i < argc; ++i) {
        if (std::strcmp(argv[i], "--window") == 0) window = true;
        else outdir = argv[i];
    }
    if (outdir == nullptr) {
        std::fprintf(stderr, "usage: hello [--window] OUTDIR\n");
        return 2;
    }
    const std::string dir = std::string(outdir) + "/";

    Recorder recorder;
    draw_on(recorder);
    if (qv_error_code != 0) std::fprintf(stderr, "hello: trip.chr not loaded (code %d)\n", qv_error_code);

    Screen16 screen;
    screen.initgraph();
    draw_on(screen);

    Canvas canvas(640, 480);
    draw_on(canvas);

    bool ok = bool(recorder.save(dir + "hello.txt"));
    ok = save_png(screen, dir + "hello-screen.png") && ok;
    ok = save_pcx(screen, dir + "hello-screen.pcx") && ok;
    ok = save_png(canvas, dir + "hello.png") && ok;
    ok = save_svg(canvas, dir + "hello.svg") && ok;
    ok = save_pdf(canvas, dir + "hello.pdf") && ok;
    if (!ok) {
        std::fprintf(stderr, "hello: cannot write the pictures into %s\n", outdir);
        return 1;
    }
    std::printf("hello: %zu drawing calls; pictures in %s (hello.txt, hello-screen.png/.pcx, hello.png/.svg/.pdf)\n",
                recorder.calls().size(), outdir);

    if (window) {
        Window win;
        win.show(screen);
        if (win.open("hello: press a key", 640, 480)) {
            std::printf("hello: press a key in the window or close it\n");
            for (Event e = win.wait_event(); e.type != Event::Key && e.type != Event::Close; e = win.wait_event()) {}
        }
    }
    return 0;
}
