// The toolkit in a few lines: one drawing, made by a painter, on any device.
// The same draw_hello() goes to the call recorder (an exact text record),
// the 16-colour screen (PNG, PCX) and the RGB canvas (PNG, SVG, PDF).
//   hello OUTDIR
#include <cstdio>
#include <string>

#include <quaverna/drawing/bgipaint.h>
#include <quaverna/platform/canvas.h>
#include <quaverna/platform/imagefile.h>
#include <quaverna/platform/recorder.h>
#include <quaverna/platform/screen16.h>
#include <quaverna/platform/start.h>

using namespace quaverna;

// Every figure goes through the painter's mirror, rotation, scroll and zoom.
// Returns whether the font was found, and if not, why.
static Result draw_hello(QV_Paint& p) {
    int flag[] = {20, 40, 80, 40, 80, 55, 40, 55, 40, 70, 65, 70, 65, 85, 40, 85, 40, 120, 20, 120};
    p.setcolor(12);
    p.set_mirror(160);          // reflect about x = 160 ...
    p.rotate(loc(50, 80), 30);  // ... after turning 30 degrees about (50, 80)
    p.drawpoly(10, flag);
    p.set_mirror(0);
    p.rotate(loc(0, 0), 0);

    p.fill = 1;
    p.setfillstyle(1, 10);
    p.ellipse(400, 90, 30, 300, 70, 50);  // a filled sector, mouth open to the right
    p.fill = 0;

    p.setfillstyle(1, 9);
    p.bar3d(480, 80, 540, 200, 15, 1);

    Result font = p.load_font("trip.chr");
    p.setcolor(13);
    p.moveto(20, 300);
    p.outtext("Hello from the painter", 0);
    return font;
}

// Draws once on the given device with a fresh painter.
static Result draw_on(Device& device) {
    QV_Paint painter(&device);
    return draw_hello(painter);
}

int main(int argc, char** argv) {
    if (argc != 2) {
        std::fprintf(stderr, "usage: hello OUTDIR\n");
        return 2;
    }
    const std::string dir = std::string(argv[1]) + "/";

    Recorder recorder;
    if (Result font = draw_on(recorder); !font) std::fprintf(stderr, "hello: %s\n", font.message().c_str());

    Screen16 screen;
    screen.initgraph();
    draw_on(screen);

    Canvas canvas(640, 480);
    if (Result ready = canvas_ready(canvas); !ready) std::fprintf(stderr, "hello: %s\n", ready.message().c_str());
    draw_on(canvas);

    // Each writer says which file failed and why; keep going, report all.
    bool ok = true;
    for (const Result& saved : {recorder.save(dir + "hello.txt"), save_png(screen, dir + "hello-screen.png"),
                                save_pcx(screen, dir + "hello-screen.pcx"), save_png(canvas, dir + "hello.png"),
                                save_svg(canvas, dir + "hello.svg"), save_pdf(canvas, dir + "hello.pdf")}) {
        if (!saved) std::fprintf(stderr, "hello: %s\n", saved.message().c_str());
        ok = ok && saved.ok();
    }
    if (!ok) return 1;
    std::printf("hello: %zu drawing calls; pictures in %s\n", recorder.calls().size(), argv[1]);
    return 0;
}
