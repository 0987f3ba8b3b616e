// Each scene on the 16-colour screen and on the canvas, side by side in one
// run: frames per second of each and how many times faster the screen is
// (the aim is at least 2). A frame is what a front end does for one demo: a
// fresh Demo on a cleared surface.
#include <benchmark/benchmark.h>

#include <chrono>

#include "quaverna/demo/drawtool.h"
#include "quaverna/platform/canvas.h"
#include "quaverna/platform/screen16.h"

using namespace quaverna;

namespace {

using Clock = std::chrono::steady_clock;

template <class Frame>
double seconds_of(Frame&& frame) {
    auto start = Clock::now();
    frame();
    return std::chrono::duration<double>(Clock::now() - start).count();
}

void side_by_side(benchmark::State& state, void (Demo::*scene)()) {
    Screen16 screen;
    Canvas canvas(640, 501);
    double on_screen = 0, on_canvas = 0;
    for (auto _ : state) {
        on_screen += seconds_of([&] {
            screen.initgraph();
            Demo demo(&screen);
            (demo.*scene)();
        });
        on_canvas += seconds_of([&] {
            canvas.clear();
            Demo demo(&canvas);
            (demo.*scene)();
        });
        benchmark::DoNotOptimize(screen.pixels());
    }
    drawTool = nullptr;
    const double frames = double(state.iterations());
    state.counters["screen16_fps"] = frames / on_screen;
    state.counters["canvas_fps"] = frames / on_canvas;
    state.counters["screen16_x_faster"] = on_canvas / on_screen;
}

void BM_DrawDemo(benchmark::State& state) { side_by_side(state, &Demo::draw_demo); }
void BM_GrafDemo(benchmark::State& state) { side_by_side(state, &Demo::graf_demo); }

}  // namespace

BENCHMARK(BM_DrawDemo)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_GrafDemo)->Unit(benchmark::kMillisecond);
