// Opens a window with a known picture and reports what it receives, one
// line per event, so a script driving a virtual display can check both.
//   window_probe screen   a Screen16 in a 640 x 480 window
//   window_probe canvas   a 320 x 200 Canvas in a 640 x 400 window (scaled 2x)
// Prints "shown" once the picture is up; ends on a key, on close, or after
// 30 seconds (exit status 3).
#include <SDL.h>

#include <cstdio>
#include <cstring>

#include "quaverna/platform/canvas.h"
#include "quaverna/platform/screen16.h"
#include "quaverna/platform/window.h"

using namespace quaverna;

namespace {

void box(Device& d, int x0, int y0, int x1, int y1) {
    const int pts[] = {x0, y0, x1, y0, x1, y1, x0, y1};
    d.fillpoly(4, pts);
}

int run(Window& w, const char* caption, int ww, int wh) {
    if (!w.open(caption, ww, wh)) {
        std::puts("headless");
        return 2;
    }
    std::puts("shown");
    std::fflush(stdout);
    const uint32_t deadline = SDL_GetTicks() + 30000;
    while (SDL_GetTicks() < deadline) {
        const Event e = w.poll_event();
        switch (e.type) {
        case Event::Nothing: SDL_Delay(5); break;
        case Event::LeftButton: std::printf("left %d %d\n", e.x, e.y); break;
        case Event::RightButton: std::printf("right %d %d\n", e.x, e.y); break;
        case Event::Key: std::printf("key %d\n", e.key); return 0;
        case Event::Close: std::puts("close"); return 0;
        }
        std::fflush(stdout);
    }
    return 3;
}

}  // namespace

int main(int argc, char** argv) {
    const bool canvas_mode = argc > 1 && std::strcmp(argv[1], "canvas") == 0;
    Window w;
    if (canvas_mode) {
        Canvas c(320, 200);
        c.setlinestyle(1, 5);
        c.setfillstyle(1, 12);
        box(c, 0, 0, 160, 200);
        c.setfillstyle(1, 9);
        box(c, 160, 0, 320, 200);
        w.show(c);
        return run(w, "Quaverna canvas probe", 640, 400);
    }
    Screen16 s;
    s.initgraph();
    s.setlinestyle(kUserBitLine, 0u, 1);
    const int colours[4] = {12, 10, 9, 14};
    for (int q = 0; q < 4; ++q) {
        s.setfillstyle(kSolidFill, colours[q]);
        box(s, (q % 2) * 320, (q / 2) * 240, (q % 2) * 320 + 320, (q / 2) * 240 + 240);
    }
    s.setfillstyle(kSolidFill, 15);
    box(s, 300, 220, 340, 260);
    w.show(s);
    return run(w, "Quaverna screen probe", 640, 480);
}
