// Pen-up travel of a pen plotter for the two demos and the scripts: the
// strokes in drawing order (each as it came, grouped by pen), in the greedy
// nearest-end order with joins and reversals, and bettered by 2-opt; the
// time each plot took to make.
//
//   plot_bench [--check]
//
// With --check the status is 1 unless the chart demo's travel is at most
// half of its drawing order's and no worse than the greedy order's.
#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <functional>
#include <string>
#include <vector>

#include "quaverna/demo/drawtool.h"
#include "quaverna/gfxscript/engine.h"
#include "quaverna/platform/plotter.h"
#include "quaverna/platform/screen16.h"

using namespace quaverna;

namespace {

struct Scene {
    std::string name;
    std::function<void(Plotter&)> draw;
};

struct Row {
    double travel[3] = {0, 0, 0};  // m, by StrokeOrder
    double seconds[3] = {0, 0, 0};
    size_t strokes[3] = {0, 0, 0};
    double drawn = 0;  // m
};

Row measure(const Scene& s) {
    Plotter plotter(Screen16::kWidth, Screen16::kHeight);
    s.draw(plotter);
    Row row;
    for (StrokeOrder o : {StrokeOrder::drawing, StrokeOrder::greedy, StrokeOrder::improved}) {
        PlotSetup setup;
        setup.order = o;
        const auto start = std::chrono::steady_clock::now();
        const Plot plot = plotter.plot(setup);
        const int k = int(o);
        row.seconds[k] = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
        row.travel[k] = pen_up_travel(plot) / 1000;
        row.strokes[k] = plot.stroke_count();
        row.drawn = pen_down_length(plot) / 1000;
    }
    return row;
}

}  // namespace

int main(int argc, char** argv) {
    const bool check = argc > 1 && std::strcmp(argv[1], "--check") == 0;
    std::vector<Scene> scenes = {
        {"drawing demo",
         [](Plotter& p) {
             Demo(&p).draw_demo();
             drawTool = nullptr;
         }},
        {"chart demo",
         [](Plotter& p) {
             Demo(&p).graf_demo();
             drawTool = nullptr;
         }},
    };
    std::vector<std::string> scripts = {QV_SCRIPTS_DIR "/calendar.vec", QV_SCRIPTS_DIR "/graf.vec"};
    std::vector<std::string> examples;
    for (const auto& e : std::filesystem::directory_iterator(QV_SCRIPTS_DIR "/examples"))
        if (e.path().extension() == ".vec") examples.push_back(e.path().string());
    std::sort(examples.begin(), examples.end());
    scripts.insert(scripts.end(), examples.begin(), examples.end());
    for (const std::string& path : scripts)
        scenes.push_back({std::filesystem::path(path).filename().string(), [path](Plotter& p) {
                              ScriptEngine engine(&p);
                              engine.on_print([](std::string_view) {});
                              engine.run_file(path);
                          }});

    std::printf("Pen-up travel on A4 landscape, pen 0.3 mm (metres; strokes; seconds to make the plot)\n\n");
    std::printf("%-14s %8s | %18s | %18s | %25s | %s\n", "", "drawn", "drawing order", "greedy", "greedy + 2-opt",
                "of drawing order");
    bool ok = true;
    for (const Scene& s : scenes) {
        const Row r = measure(s);
        const double share = r.travel[0] > 0 ? r.travel[2] / r.travel[0] : 0;
        std::printf("%-14s %7.2fm | %7.2fm %6zu %3.2fs | %7.2fm %6zu %3.2fs | %7.2fm %6zu %3.2fs      | %5.1f%%\n",
                    s.name.c_str(), r.drawn, r.travel[0], r.strokes[0], r.seconds[0], r.travel[1], r.strokes[1],
                    r.seconds[1], r.travel[2], r.strokes[2], r.seconds[2], 100 * share);
        if (s.name == "chart demo" && (r.travel[2] > 0.5 * r.travel[0] || r.travel[2] > r.travel[1] + 1e-9)) ok = false;
    }
    if (check && !ok) {
        std::fprintf(stderr, "plot_bench: the chart demo's travel is not at most half of the drawing order's "
                             "and no worse than the greedy order's\n");
        return 1;
    }
    return 0;
}
