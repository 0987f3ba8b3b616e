// Pictures in memory, as a program that serves them or shows them in a
// window of its own needs them: a drawing written as PNG into a byte buffer
// and handed on piece by piece to a write function, and its pixels read a
// row at a time.
//   memory OUTDIR   writes what it would serve: canvas.png, screen.png
//                   (both made in memory) and rows.ppm (from the rows)
#include <cstdio>
#include <string>
#include <vector>

#include <quaverna/drawing/bgipaint.h>
#include <quaverna/platform/canvas.h>
#include <quaverna/platform/imagefile.h>
#include <quaverna/platform/screen16.h>

static void draw(quaverna::QV_Paint& p) {
    p.setcolor(14);
    p.fill = 1;
    p.setfillstyle(1, 9);
    p.ellipse(160, 100, 0, 360, 120, 70);
    p.setcolor(12);
    p.setlinestyle(3, 0);
    p.moveto(20, 180);
    p.lineto(300, 20);
}

int main(int argc, char** argv) {
    if (argc != 2) return std::fprintf(stderr, "usage: memory OUTDIR\n"), 2;
    const std::string dir = argv[1];

    // A canvas's PNG into a buffer: the bytes a file would hold.
    quaverna::Canvas canvas(320, 200);
    quaverna::QV_Paint painter(&canvas);
    draw(painter);
    std::vector<uint8_t> png;
    if (quaverna::Result r = quaverna::write_png(canvas, png); !r)
        return std::fprintf(stderr, "memory: %s\n", r.message().c_str()), 1;
    std::printf("canvas.png: %zu bytes in memory\n", png.size());
    if (FILE* f = std::fopen((dir + "/canvas.png").c_str(), "wb")) {
        std::fwrite(png.data(), 1, png.size(), f);
        std::fclose(f);
    }

    // The screen's PNG handed to a write function as it is made (here a
    // file; a server would send each piece). Returning false would stop it.
    quaverna::Screen16 screen;
    screen.initgraph();
    quaverna::QV_Paint on_screen(&screen);
    draw(on_screen);
    FILE* out = std::fopen((dir + "/screen.png").c_str(), "wb");
    if (!out) return std::fprintf(stderr, "memory: cannot write %s/screen.png\n", dir.c_str()), 1;
    size_t pieces = 0;
    const quaverna::Result sent = quaverna::write_png(screen, [&](const uint8_t* data, size_t size) {
        ++pieces;
        return std::fwrite(data, 1, size, out) == size;
    });
    std::fclose(out);
    if (!sent) return std::fprintf(stderr, "memory: %s\n", sent.message().c_str()), 1;
    std::printf("screen.png: %zu pieces\n", pieces);

    // The canvas's pixels, a row at a time, as red, green, blue bytes.
    std::vector<uint8_t> row(size_t(canvas.image_width()) * 3);
    FILE* ppm = std::fopen((dir + "/rows.ppm").c_str(), "wb");
    if (!ppm) return std::fprintf(stderr, "memory: cannot write %s/rows.ppm\n", dir.c_str()), 1;
    std::fprintf(ppm, "P6 %d %d 255\n", canvas.image_width(), canvas.image_height());
    for (int y = 0; canvas.rgb_rows(y, 1, row.data()) == 1; ++y) std::fwrite(row.data(), 1, row.size(), ppm);
    std::fclose(ppm);
    return 0;
}
