// The toolkit in a few lines: a painter drawing on a device. Here the device
// is a Recorder, whose call list is saved as text; any other Device is
// attached the same way.
#include <cstdio>
#include <cstring>
#include <string>

#include "drawing/bgipaint.h"
#include "platform/recorder.h"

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
    p.setcolor(15);
    p.moveto(20, 300);
    p.outtext("Hello from the painter", 0);
}

int main(int argc, char** argv) {
    const char* outdir = nullptr;
    for (int i = 1; i < argc; ++i) {
        if (std::strcmp(argv[i], "--window") == 0) continue;  // no window device yet
        outdir = argv[i];
    }
    if (outdir == nullptr) {
        std::fprintf(stderr, "usage: hello [--window] OUTDIR\n");
        return 2;
    }
    Recorder recorder;
    QV_Paint painter(&recorder);
    draw_hello(painter);
    if (qv_error_code != 0) std::fprintf(stderr, "hello: trip.chr not loaded (code %d)\n", qv_error_code);

    const std::string path = std::string(outdir) + "/hello.txt";
    if (!recorder.save(path)) {
        std::fprintf(stderr, "hello: cannot write %s\n", path.c_str());
        return 1;
    }
    std::printf("hello: %zu drawing calls written to %s\n", recorder.calls().size(), path.c_str());
    return 0;
}
