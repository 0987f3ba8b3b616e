// The 16-colour screen against cairo drawing the same figures on an image
// surface of the same size without antialiasing, side by side in one run:
// the drawing demo's kind of polygons (360-vertex circles, 7-point
// feathers) filled, and lines stroked one call each, as a device gets them.
// Counters: figures per second on each, and cairo_time_per_screen_time
// (the aim is at least 1: the screen no slower than cairo).
#include <benchmark/benchmark.h>
#include <cairo.h>

#include <chrono>
#include <cmath>
#include <vector>

#include "quaverna/platform/screen16.h"

using namespace quaverna;

namespace {

using Clock = std::chrono::steady_clock;
using Poly = std::vector<int>;

Poly circle(int cx, int cy, int r) {
    Poly p;
    for (int a = 0; a < 360; ++a) {
        p.push_back(cx + int(r * std::cos(a * M_PI / 180)));
        p.push_back(cy - int(r * std::sin(a * M_PI / 180)));
    }
    return p;
}

// The demo's feather at scale f, turned by the angle about its quill end.
Poly feather(int x, int y, int f, int degrees) {
    const int shape[7][2] = {{4, 0}, {10, -2}, {23, -3}, {30, 0}, {23, 3}, {10, 2}, {4, 0}};
    const double c = std::cos(degrees * M_PI / 180), s = std::sin(degrees * M_PI / 180);
    Poly p;
    for (const auto& q : shape) {
        p.push_back(x + int(f * (q[0] * c + q[1] * s)));
        p.push_back(y + int(f * (-q[0] * s + q[1] * c)));
    }
    return p;
}

std::vector<Poly> polygons() {
    std::vector<Poly> all;
    for (int r = 20; r <= 90; r += 10)
        for (int k = 0; k < 6; ++k) all.push_back(circle(100 + 90 * k, 120 + (r * 3) % 240, r));
    for (int f = 1; f <= 7; ++f)
        for (int a = 0; a < 360; a += 10) all.push_back(feather(320, 240, f, a));
    return all;
}

// Across the screen, short and long, some running off it.
std::vector<Poly> lines() {
    std::vector<Poly> all;
    unsigned seed = 12345;
    auto next = [&seed](int range) {
        seed = seed * 1103515245u + 12345u;
        return int((seed >> 16) % unsigned(range));
    };
    for (int i = 0; i < 2000; ++i) all.push_back({next(800) - 80, next(600) - 60, next(800) - 80, next(600) - 60});
    return all;
}

struct Cairo {
    cairo_surface_t* surface = cairo_image_surface_create(CAIRO_FORMAT_RGB24, Screen16::kWidth, Screen16::kHeight);
    cairo_t* cr = cairo_create(surface);
    Cairo() {
        cairo_set_antialias(cr, CAIRO_ANTIALIAS_NONE);
        cairo_set_fill_rule(cr, CAIRO_FILL_RULE_EVEN_ODD);
        cairo_set_line_width(cr, 1);
        cairo_set_source_rgb(cr, 1, 1, 0);
    }
    ~Cairo() {
        cairo_destroy(cr);
        cairo_surface_destroy(surface);
    }
    void fill(const Poly& p) {
        cairo_move_to(cr, p[0], p[1]);
        for (size_t i = 2; i < p.size(); i += 2) cairo_line_to(cr, p[i], p[i + 1]);
        cairo_close_path(cr);
        cairo_fill(cr);
    }
    void stroke(const Poly& p) {
        cairo_move_to(cr, p[0] + 0.5, p[1] + 0.5);
        cairo_line_to(cr, p[2] + 0.5, p[3] + 0.5);
        cairo_stroke(cr);
    }
};

template <class Draw>
double seconds_of(Draw&& draw) {
    const auto start = Clock::now();
    draw();
    return std::chrono::duration<double>(Clock::now() - start).count();
}

template <class OnScreen, class OnCairo>
void side_by_side(benchmark::State& state, size_t figures, OnScreen on_screen, OnCairo on_cairo) {
    double screen_time = 0, cairo_time = 0;
    for (auto _ : state) {
        screen_time += seconds_of(on_screen);
        cairo_time += seconds_of(on_cairo);
    }
    const double n = double(state.iterations()) * double(figures);
    state.counters["screen16_per_s"] = n / screen_time;
    state.counters["cairo_per_s"] = n / cairo_time;
    state.counters["cairo_time_per_screen_time"] = cairo_time / screen_time;
}

void BM_FillPolygons(benchmark::State& state) {
    const std::vector<Poly> polys = polygons();
    Screen16 screen;
    screen.setlinestyle(kUserBitLine, 0u, 1);  // fill alone, as cairo does
    screen.setfillstyle(kSolidFill, 14);
    Cairo cairo;
    side_by_side(
        state, polys.size(),
        [&] {
            for (const Poly& p : polys) screen.fillpoly(int(p.size() / 2), p.data());
            benchmark::DoNotOptimize(screen.pixels());
        },
        [&] {
            for (const Poly& p : polys) cairo.fill(p);
            cairo_surface_flush(cairo.surface);
        });
}

void BM_StrokeLines(benchmark::State& state) {
    const std::vector<Poly> segments = lines();
    Screen16 screen;
    screen.setcolor(14);
    Cairo cairo;
    side_by_side(
        state, segments.size(),
        [&] {
            for (const Poly& l : segments) {
                screen.moveto(l[0], l[1]);
                screen.lineto(l[2], l[3]);
            }
            benchmark::DoNotOptimize(screen.pixels());
        },
        [&] {
            for (const Poly& l : segments) cairo.stroke(l);
            cairo_surface_flush(cairo.surface);
        });
}

}  // namespace

BENCHMARK(BM_FillPolygons)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_StrokeLines)->Unit(benchmark::kMillisecond);
