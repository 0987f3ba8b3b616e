// The polygon benchmark's compiled side, and the writer of its script side:
// the same filled quadrilaterals drawn on the same 16-colour screen, by
// compiled painter calls here and by poly statements in the script.
//   poly_compiled PASSES              draws the polygons PASSES times, headless
//   poly_compiled PASSES SCRIPT_FILE  writes the script that does the same
#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

#include "quaverna/drawing/bgipaint.h"
#include "quaverna/platform/screen16.h"

using namespace quaverna;

namespace {

constexpr int kPolygons = 400;  // a pass; the script lists each one as a literal statement

// Quadrilaterals some 30 pixels across, spread over the screen: small enough
// that reading the statement is a fair share of the work, as in a drawing.
std::vector<int> polygon(int k) {
    const int x = 5 + (k * 37) % 590;
    const int y = 5 + (k * 53) % 430;
    return {x, y, x + 30, y + 5, x + 25, y + 35, x - 3, y + 28};
}

int write_script(long passes, const char* path) {
    FILE* f = std::fopen(path, "w");
    if (!f) return 1;
    std::fprintf(f, "' %d filled quadrilaterals, %ld times\n", kPolygons, passes);
    std::fprintf(f, "fill(1)\nstyle(1, 4)\nfor pass = 1 to %ld\n", passes);
    for (int k = 0; k < kPolygons; ++k) {
        std::vector<int> p = polygon(k);
        std::fprintf(f, "poly(4, %d,%d, %d,%d, %d,%d, %d,%d)\n", p[0], p[1], p[2], p[3], p[4], p[5], p[6], p[7]);
    }
    std::fprintf(f, "next\nend\n");
    return std::fclose(f) == 0 ? 0 : 1;
}

}  // namespace

int main(int argc, char** argv) {
    char* end = nullptr;
    const long passes = argc == 2 || argc == 3 ? std::strtol(argv[1], &end, 10) : 0;
    if (!end || *end != '\0' || passes < 0) {
        std::fprintf(stderr, "usage: poly_compiled PASSES [SCRIPT_FILE]\n");
        return 2;
    }
    if (argc == 3) return write_script(passes, argv[2]);
    std::vector<std::vector<int>> polygons;
    for (int k = 0; k < kPolygons; ++k) polygons.push_back(polygon(k));
    Screen16 screen;
    screen.initgraph();
    QV_Paint painter(&screen);
    painter.fill = 1;
    painter.setfillstyle(1, 4);
    for (long pass = 0; pass < passes; ++pass)
        for (std::vector<int>& p : polygons) {
            int points[8];  // fillpoly transforms the points in place
            for (int i = 0; i < 8; ++i) points[i] = p[size_t(i)];
            painter.fillpoly(4, points);
        }
    screen.closegraph();
    return 0;
}
