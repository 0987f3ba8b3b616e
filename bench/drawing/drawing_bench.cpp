// Points through the transform at 0, 1 and 5 rotation levels, and filled
// 360-vertex ellipses through the whole pipeline, side by side. Heap
// allocations are counted by replacing the global operator new.
#include <atomic>
#include <cstdio>
#include <cstdlib>
#include <map>
#include <new>
#include <string>

#include <benchmark/benchmark.h>

#include "quaverna/drawing/bgipaint.h"
#include "quaverna/platform/recorder.h"

using namespace quaverna;

namespace {
std::atomic<long> g_allocations{0};
}

// The replacement pair below is matched; the compiler only sees malloc/free.
#pragma GCC diagnostic ignored "-Wmismatched-new-delete"

void* operator new(std::size_t n) {
    g_allocations.fetch_add(1, std::memory_order_relaxed);
    if (void* p = std::malloc(n == 0 ? 1 : n)) return p;
    throw std::bad_alloc();
}
void operator delete(void* p) noexcept { std::free(p); }
void operator delete(void* p, std::size_t) noexcept { std::free(p); }

namespace {

// A device that only counts, so the figures measure the painter alone.
class CountingDevice : public Device {
public:
    void moveto(int, int) override { ++calls; }
    void lineto(int, int) override { ++calls; }
    void drawpoly(int n, const int*) override { ++calls, points += n; }
    void fillpoly(int n, const int*) override { ++calls, points += n; }
    void putpixel(int, int) override { ++calls; }
    int getx() override { return 0; }
    int gety() override { return 0; }
    void setcolor(int) override {}
    void setcolor_RGB(int, int, int) override {}
    void setfillstyle_RGB(int, int, int, int) override {}
    void setfillstyle(int, int) override {}
    void setlinestyle(int, int) override {}
    long calls = 0, points = 0;
};

// Allocations of `work` run 1000 times outside the timed loop, so the
// benchmark library's own bookkeeping is not counted.
template <class Work>
void count_allocations(benchmark::State& state, const char* name, Work work) {
    const long before = g_allocations.load();
    for (int i = 0; i < 1000; ++i) work(i);
    state.counters[name] = double(g_allocations.load() - before);
}

void BM_Transform(benchmark::State& state) {
    const int levels = int(state.range(0));
    Paint p;
    p.zoom = loc(150, 80);
    p.set_scroll(3, -7);
    if (levels == 1) {
        p.rotate(loc(100, 100), 30);
    } else {
        // Nested mode: with an empty stack no rotation runs at all. rot_on's
        // identity entry is popped so exactly `levels` rotations run.
        p.set_rot_mode(1);
        p.rot_stack->pop();
        for (int i = 0; i < levels; ++i) p.rotate(loc(10 * i, 20 * i), 17 + 11 * i);
    }
    int x = 0;
    for (auto _ : state) {
        benchmark::DoNotOptimize(p.transform(x, x ^ 0x55));
        x = (x + 7) & 1023;
    }
    state.SetItemsProcessed(state.iterations());
    count_allocations(state, "allocs/1000pts", [&](int i) { benchmark::DoNotOptimize(p.transform(i, -i)); });
}
BENCHMARK(BM_Transform)->Arg(0)->Arg(1)->Arg(5)->Repetitions(3);

void BM_FilledEllipse_CountingDevice(benchmark::State& state) {
    CountingDevice dev;
    QV_Paint p(&dev);
    p.rotate(loc(300, 200), 25);
    p.fill = 1;
    for (auto _ : state) p.ellipse(300, 200, 0, 360, 120, 70);
    if (dev.points != 360 * long(state.iterations())) state.SkipWithError("not a 360-vertex polygon");
    state.SetItemsProcessed(state.iterations());
    state.counters["points/s"] = benchmark::Counter(double(dev.points), benchmark::Counter::kIsRate);
    count_allocations(state, "allocs/1000figs", [&](int) { p.ellipse(300, 200, 0, 360, 120, 70); });
}
BENCHMARK(BM_FilledEllipse_CountingDevice);

void BM_FilledEllipse_Recorder(benchmark::State& state) {
    Recorder rec;
    QV_Paint p(&rec);
    p.rotate(loc(300, 200), 25);
    p.fill = 1;
    for (auto _ : state) {
        p.ellipse(300, 200, 0, 360, 120, 70);
        rec.clear();
    }
    state.SetItemsProcessed(state.iterations());
}
BENCHMARK(BM_FilledEllipse_Recorder);

// Keeps each benchmark's best repetition so the ratios can be printed after
// the table.
class RatioReporter : public benchmark::ConsoleReporter {
public:
    void ReportRuns(const std::vector<Run>& runs) override {
        for (const Run& r : runs) {
            if (r.run_type != Run::RT_Iteration || r.error_occurred) continue;
            std::string name = r.run_name.function_name;
            if (!r.run_name.args.empty()) name += "/" + r.run_name.args;
            const double t = r.GetAdjustedRealTime();
            auto [it, fresh] = times.emplace(name, t);
            if (!fresh && t < it->second) it->second = t;
        }
        ConsoleReporter::ReportRuns(runs);
    }
    std::map<std::string, double> times;
};

}  // namespace

int main(int argc, char** argv) {
    benchmark::Initialize(&argc, argv);
    RatioReporter reporter;
    benchmark::RunSpecifiedBenchmarks(&reporter);
    const auto& t = reporter.times;
    auto get = [&](const char* name) {
        auto it = t.find(name);
        return it == t.end() ? 0.0 : it->second;
    };
    const double t0 = get("BM_Transform/0"), t1 = get("BM_Transform/1"), t5 = get("BM_Transform/5");
    if (t0 > 0 && t1 > 0 && t5 > 0) {
        std::printf("\npoints/s: no rotation %.1f M, one rotation %.1f M, five nested %.1f M\n", 1e3 / t0, 1e3 / t1,
                    1e3 / t5);
        std::printf("five nested rotations: %.2f x one rotation per level (target <= 2)\n", t5 / 5 / t1);
        std::printf("rotation work alone, per level: %.2f x one rotation's\n", (t5 - t0) / 5 / (t1 - t0));
    }
    benchmark::Shutdown();
    return 0;
}
