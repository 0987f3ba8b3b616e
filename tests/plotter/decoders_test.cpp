// The plotter's files read by decoders no one here wrote, for both demos
// and every script of scripts/ (the demo scripts and the examples):
//
// - Debian's hp2xx renders the HPGL, fitted to the screen's size, and its
//   ink covers what the screen shows: every outline and text stroke that
//   shows on the screen has ink within the pen's reach, and no ink lies
//   where the screen shows only background.
// - librsvg (rsvg-convert) renders the plotter SVG the same way, and with
//   every stroke switched off by a style sheet it draws nothing at all: no
//   fill anywhere.
// - A small G-code reader, written here from the GRBL manual and not from
//   the writer, finds every move on the page, the pen up for every move
//   with G0 and down for every stroke with G1.
//
// What the screen shows is worked out from the screen's own drawing: each
// call is drawn alone on a spare screen for the pixels of its lines and its
// fill, and the calls are played again in order on another screen, so a
// stroke counts where it showed in its own colour over what was beneath it,
// and stopped counting where a later fill covered it.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <functional>
#include <sstream>
#include <string>
#include <vector>

#include "quaverna/platform/tee_device.h"
#include "quaverna/demo/drawtool.h"
#include "quaverna/gfxscript/engine.h"
#include "quaverna/platform/plotfile.h"
#include "quaverna/platform/plotter.h"
#include "quaverna/platform/recorder.h"
#include "quaverna/platform/screen16.h"

#include "../support/files.h"

using namespace quaverna;
namespace fs = std::filesystem;

namespace {

constexpr int kW = Screen16::kWidth, kH = Screen16::kHeight;

bool have(const char* tool) {
    return std::system(("command -v " + std::string(tool) + " >/dev/null 2>&1").c_str()) == 0;
}

int run(const std::string& cmd) { return std::system((cmd + " >/dev/null 2>&1").c_str()); }

// One bit a pixel of the screen's size.
struct Mask {
    std::vector<uint8_t> on = std::vector<uint8_t>(size_t(kW) * kH, 0);
    uint8_t& at(int x, int y) { return on[size_t(y) * kW + x]; }
    uint8_t at(int x, int y) const { return on[size_t(y) * kW + x]; }
    size_t count() const { return size_t(std::count(on.begin(), on.end(), 1)); }
};

// "Is any pixel on within r of (x, y)" for a whole mask at once.
class Near {
public:
    explicit Near(const Mask& m) : sum_(size_t(kW + 1) * (kH + 1), 0) {
        for (int y = 0; y < kH; ++y)
            for (int x = 0; x < kW; ++x)
                sum_[idx(x + 1, y + 1)] = m.at(x, y) + sum_[idx(x, y + 1)] + sum_[idx(x + 1, y)] - sum_[idx(x, y)];
    }
    bool any(int x, int y, int r) const {
        const int x0 = std::max(0, x - r), y0 = std::max(0, y - r);
        const int x1 = std::min(kW, x + r + 1), y1 = std::min(kH, y + r + 1);
        return sum_[idx(x1, y1)] - sum_[idx(x0, y1)] - sum_[idx(x1, y0)] + sum_[idx(x0, y0)] > 0;
    }

private:
    static size_t idx(int x, int y) { return size_t(y) * (kW + 1) + x; }
    std::vector<int> sum_;
};

// ------------------------------------------------------------- what the screen shows

enum Status : uint8_t { kBackground, kFill, kInk };

void apply_pen(Screen16& s, const PenState& p) {
    if (p.rgb) s.setcolor_RGB(p.r, p.g, p.b);
    else s.setcolor(p.colour);
    if (p.fill_rgb) s.setfillstyle_RGB(p.fill_style, p.fill_r, p.fill_g, p.fill_b);
    else s.setfillstyle(p.fill_style, p.fill_colour);
    s.setlinestyle(p.line_width, p.line_style);
}

void draw_call(Screen16& s, const RecordedCall& c, int cx, int cy) {
    using Op = RecordedCall::Op;
    switch (c.op) {
    case Op::moveto: s.moveto(c.x(), c.y()); break;
    case Op::lineto:
        s.moveto(cx, cy);
        s.lineto(c.x(), c.y());
        break;
    case Op::drawpoly: s.drawpoly(c.n(), c.points.data()); break;
    case Op::fillpoly: s.fillpoly(c.n(), c.points.data()); break;
    case Op::putpixel: static_cast<Device&>(s).putpixel(c.x(), c.y()); break;
    }
}

// Each call's own pixels: those of its lines and outline, and those of its
// fill.
struct CallPixels {
    std::vector<int> stroke, fill;  // y * kW + x
};

std::vector<CallPixels> pixels_of_calls(const std::vector<RecordedCall>& calls) {
    Screen16 spare;
    spare.initgraph();
    std::vector<CallPixels> out(calls.size());
    int cx = 0, cy = 0;
    for (size_t i = 0; i < calls.size(); ++i) {
        const RecordedCall& c = calls[i];
        if (c.op == RecordedCall::Op::moveto) {
            cx = c.x();
            cy = c.y();
            continue;
        }
        int x0 = cx, x1 = cx, y0 = cy, y1 = cy;
        if (c.op != RecordedCall::Op::lineto) {
            x0 = x1 = c.x();
            y0 = y1 = c.y();
        }
        for (int k = 0; k < c.n(); ++k) {
            x0 = std::min(x0, c.x(k));
            x1 = std::max(x1, c.x(k));
            y0 = std::min(y0, c.y(k));
            y1 = std::max(y1, c.y(k));
        }
        const int grow = std::max(1, c.pen.line_width) + 2;
        x0 = std::max(0, x0 - grow);
        y0 = std::max(0, y0 - grow);
        x1 = std::min(kW - 1, x1 + grow);
        y1 = std::min(kH - 1, y1 + grow);
        PenState marker = c.pen;
        marker.rgb = false;
        marker.colour = 15;
        marker.fill_rgb = false;
        marker.fill_style = kSolidFill;
        marker.fill_colour = 7;
        apply_pen(spare, marker);
        draw_call(spare, c, cx, cy);
        for (int y = y0; y <= y1; ++y)
            for (int x = x0; x <= x1; ++x) {
                const int v = spare.getpixel(x, y);
                if (v == 15) out[i].stroke.push_back(y * kW + x);
                if (v == 7) out[i].fill.push_back(y * kW + x);
                if (v) spare.putpixel(x, y, 0);
            }
        if (c.op == RecordedCall::Op::lineto) {
            cx = c.x();
            cy = c.y();
        }
    }
    return out;
}

// The status of every pixel after all calls, with call `page` (or none) as
// the page: it makes its pixels background.
struct Shown {
    std::vector<uint8_t> status = std::vector<uint8_t>(size_t(kW) * kH, kBackground);
    std::vector<int> candidates;  // solid fills with nothing showing outside them when drawn
};

bool solid_fill(const RecordedCall& c) {
    return c.op == RecordedCall::Op::fillpoly && c.n() >= 3 &&
           (c.pen.fill_style == kSolidFill || c.pen.fill_style == kUserFill);
}

Shown shown(const std::vector<RecordedCall>& calls, const std::vector<CallPixels>& px, int page,
            const Screen16& final_screen) {
    Shown out;
    Screen16 live;
    live.initgraph();
    int cx = 0, cy = 0;
    std::vector<uint8_t> in_fill(size_t(kW) * kH, 0);
    for (size_t i = 0; i < calls.size(); ++i) {
        const RecordedCall& c = calls[i];
        if (solid_fill(c) && page < 0) {
            for (int p : px[i].fill) in_fill[size_t(p)] = 1;
            for (int p : px[i].stroke) in_fill[size_t(p)] = 1;
            bool outside = false;
            for (size_t p = 0; p < out.status.size() && !outside; ++p)
                outside = out.status[p] != kBackground && !in_fill[p];
            if (!outside) out.candidates.push_back(int(i));
            for (int p : px[i].fill) in_fill[size_t(p)] = 0;
            for (int p : px[i].stroke) in_fill[size_t(p)] = 0;
        }
        std::vector<uint8_t> before, before_fill;
        for (int p : px[i].stroke) before.push_back(uint8_t(live.getpixel(p % kW, p / kW)));
        for (int p : px[i].fill) before_fill.push_back(uint8_t(live.getpixel(p % kW, p / kW)));
        apply_pen(live, c.pen);
        draw_call(live, c, cx, cy);
        if (c.op == RecordedCall::Op::moveto || c.op == RecordedCall::Op::lineto) {
            cx = c.x();
            cy = c.y();
        }
        const int fill_colour = live.fill_colour();
        const int pen_colour = live.getcolor();
        const bool is_page = int(i) == page;
        // A fill in the colour that was there already shows nothing new.
        for (size_t k = 0; k < px[i].fill.size(); ++k) {
            uint8_t& st = out.status[size_t(px[i].fill[k])];
            if (is_page || live.fill_pattern() == kEmptyFill) st = kBackground;
            else if (!(st == kBackground && solid_fill(c) && fill_colour == before_fill[k])) st = kFill;
        }
        for (size_t k = 0; k < px[i].stroke.size(); ++k) {
            const int p = px[i].stroke[k];
            uint8_t& st = out.status[size_t(p)];
            if (is_page) {
                st = kBackground;
                continue;
            }
            const bool over_own_fill = std::binary_search(px[i].fill.begin(), px[i].fill.end(), p);
            const int beneath = over_own_fill ? fill_colour : before[k];
            if (pen_colour != beneath) st = kInk;
        }
    }
    // The replay is the screen itself.
    EXPECT_TRUE(std::equal(live.pixels(), live.pixels() + size_t(kW) * kH, final_screen.pixels()));
    return out;
}

struct Expected {
    Mask ink;     // must have ink near
    Mask not_bg;  // ink may lie near these only
    int page = -1;
};

Expected expected_of(const Recorder& rec, const Screen16& screen) {
    const std::vector<RecordedCall>& calls = rec.calls();
    const std::vector<CallPixels> px = pixels_of_calls(calls);
    const Shown first = shown(calls, px, -1, screen);
    Expected e;
    const Shown* chosen = &first;
    Shown with_page;
    // The page: the last candidate over half the screen under which
    // everything else shows.
    for (auto it = first.candidates.rbegin(); it != first.candidates.rend(); ++it) {
        Shown s = shown(calls, px, *it, screen);
        Mask under;
        for (int p : px[size_t(*it)].fill) under.on[size_t(p)] = 1;
        for (int p : px[size_t(*it)].stroke) under.on[size_t(p)] = 1;
        // Over half the screen, and with something to show on it.
        if (under.count() * 2 < size_t(kW) * kH) continue;
        const Near near_under(under);
        bool inside = true, any = false;
        for (int p = 0; p < kW * kH && inside; ++p)
            if (s.status[size_t(p)] != kBackground) {
                any = true;
                inside = near_under.any(p % kW, p / kW, 2);
            }
        if (inside && any) {
            with_page = std::move(s);
            chosen = &with_page;
            e.page = *it;
            break;
        }
    }
    for (size_t p = 0; p < chosen->status.size(); ++p) {
        e.ink.on[p] = chosen->status[p] == kInk;
        e.not_bg.on[p] = chosen->status[p] != kBackground;
    }
    return e;
}

// ------------------------------------------------------------- the decoders' pictures

// A bitmap of any size: ink or not.
struct Bitmap {
    int w = 0, h = 0;
    std::vector<uint8_t> ink;
};

bool read_pbm(const fs::path& file, Bitmap& b) {
    const std::string data = qvtest::slurp(file);
    int consumed = 0;
    if (std::sscanf(data.c_str(), "P4 %d %d%n", &b.w, &b.h, &consumed) != 2 || b.w <= 0 || b.h <= 0) return false;
    const size_t start = size_t(consumed) + 1, row = size_t(b.w + 7) / 8;
    if (data.size() < start + row * b.h) return false;
    b.ink.assign(size_t(b.w) * b.h, 0);
    for (int y = 0; y < b.h; ++y)
        for (int x = 0; x < b.w; ++x)
            b.ink[size_t(y) * b.w + x] = (uint8_t(data[start + row * y + x / 8]) >> (7 - x % 8)) & 1;
    return true;
}

// The alpha channel of a PNG through netpbm: ink where it is not clear.
bool read_png_alpha(const fs::path& png, Bitmap& b) {
    const fs::path pgm = png.string() + ".pgm";
    if (std::system(("pngtopnm -alpha '" + png.string() + "' > '" + pgm.string() + "' 2>/dev/null").c_str()) != 0)
        return false;
    const std::string data = qvtest::slurp(pgm);
    int maxval = 0, consumed = 0;
    if (std::sscanf(data.c_str(), "P5 %d %d %d%n", &b.w, &b.h, &maxval, &consumed) != 3 || maxval != 255) return false;
    const size_t start = size_t(consumed) + 1;
    if (data.size() < start + size_t(b.w) * b.h) return false;
    b.ink.assign(size_t(b.w) * b.h, 0);
    for (size_t i = 0; i < b.ink.size(); ++i) b.ink[i] = uint8_t(data[start + i]) > 32;
    return true;
}

// How a decoder's pixels lie over the screen's: found from two dots it
// drew at known screen positions.
struct Fit {
    double ax = 1, bx = 0, ay = 1, by = 0;  // decoder = a * screen + b
};

bool centre_of(const Bitmap& b, int x0, int y0, int x1, int y1, double& cx, double& cy) {
    double sx = 0, sy = 0, n = 0;
    for (int y = std::max(0, y0); y < std::min(b.h, y1); ++y)
        for (int x = std::max(0, x0); x < std::min(b.w, x1); ++x)
            if (b.ink[size_t(y) * b.w + x]) {
                sx += x;
                sy += y;
                ++n;
            }
    if (n == 0) return false;
    cx = sx / n;
    cy = sy / n;
    return true;
}

// Two dots at screen positions inside both the screen and the page, for
// the decoders to show where they put the screen's pixels.
struct Marks {
    PlotXY a, b;
};

Marks marks_of(const Plot& plot) {
    const double x0 = std::max(0.0, -plot.offset_x / plot.scale);
    const double x1 = std::min(double(kW - 1), (plot.width_mm - plot.offset_x) / plot.scale);
    const double y0 = std::max(0.0, -plot.offset_y / plot.scale);
    const double y1 = std::min(double(kH - 1), (plot.height_mm - plot.offset_y) / plot.scale);
    return {{std::round(x0 + (x1 - x0) / 4), std::round(y0 + (y1 - y0) / 4)},
            {std::round(x0 + 3 * (x1 - x0) / 4), std::round(y0 + 3 * (y1 - y0) / 4)}};
}

// The decoder should put screen (x, y) near (x + gx, y + gy).
bool fit_of(const Bitmap& calibration, const Marks& m, double gx, double gy, Fit& f) {
    constexpr int kLook = 24;
    double ax, ay, bx, by;
    if (!centre_of(calibration, int(m.a.x + gx) - kLook, int(m.a.y + gy) - kLook, int(m.a.x + gx) + kLook,
                   int(m.a.y + gy) + kLook, ax, ay) ||
        !centre_of(calibration, int(m.b.x + gx) - kLook, int(m.b.y + gy) - kLook, int(m.b.x + gx) + kLook,
                   int(m.b.y + gy) + kLook, bx, by))
        return false;
    f.ax = (bx - ax) / (m.b.x - m.a.x);
    f.bx = ax - m.a.x * f.ax;
    f.ay = (by - ay) / (m.b.y - m.a.y);
    f.by = ay - m.a.y * f.ay;
    return std::abs(f.ax - 1) < 0.05 && std::abs(f.ay - 1) < 0.05;
}

// The decoder's ink on the screen's pixels.
Mask on_screen(const Bitmap& b, const Fit& f) {
    Mask m;
    for (int y = 0; y < b.h; ++y)
        for (int x = 0; x < b.w; ++x) {
            if (!b.ink[size_t(y) * b.w + x]) continue;
            const int sx = int(std::lround((x - f.bx) / f.ax)), sy = int(std::lround((y - f.by) / f.ay));
            if (sx >= 0 && sy >= 0 && sx < kW && sy < kH) m.at(sx, sy) = 1;
        }
    return m;
}

// A plot of the same page and placing with a dot at each of the marks.
Plot calibration_plot(const Plot& like, const Marks& m) {
    Plot c = like;
    c.pens.clear();
    c.pen_width_mm = 3 * like.scale;  // dots a few pixels wide
    PlotPen pen;
    pen.number = 1;
    pen.name = "black";
    for (PlotXY p : {m.a, m.b})
        pen.strokes.push_back({{like.offset_x + like.scale * p.x, like.offset_y + like.scale * p.y}});
    c.pens.push_back(pen);
    return c;
}

// How far from the screen's pixels the decoders' ink may lie: a pixel each
// for the two rasterizers, and the pen's width.
int reach(const Plot& plot) { return 2 + int(std::ceil(plot.pen_width_mm / plot.scale / 2)); }

void compare(const std::string& what, const Mask& ink, const Expected& e, int r) {
    const Near near_ink(ink), near_shown(e.not_bg);
    size_t missing = 0, stray = 0;
    int mx = -1, my = -1, sx = -1, sy = -1;
    for (int y = 0; y < kH; ++y)
        for (int x = 0; x < kW; ++x) {
            if (e.ink.at(x, y) && !near_ink.any(x, y, r) && missing++ == 0) {
                mx = x;
                my = y;
            }
            if (ink.at(x, y) && !near_shown.any(x, y, r) && stray++ == 0) {
                sx = x;
                sy = y;
            }
        }
    EXPECT_EQ(missing, 0u) << what << ": " << missing << " of the " << e.ink.count()
                           << " pixels of strokes the screen shows have no ink near, the first at (" << mx << ", " << my
                           << ")";
    EXPECT_EQ(stray, 0u) << what << ": " << stray
                         << " pixels of ink where the screen shows only background, the first at (" << sx << ", " << sy
                         << ")";
    if (e.ink.count() > 0) {
        EXPECT_GT(ink.count(), e.ink.count() / 4) << what << ": hardly any ink";
    }
}

// ------------------------------------------------------------- G-code, read here

struct GcodeReport {
    size_t g0 = 0, g1 = 0, pen_downs = 0;
    std::string first_fault;
};

// GRBL's words: G0 rapid move, G1 feed move, X Y Z in millimetres (after
// G21), comments in parentheses or after a semicolon. The default pen:
// down at Z <= 0, up above.
GcodeReport read_gcode_here(const std::string& text, double w, double h) {
    GcodeReport r;
    std::istringstream in(text);
    std::string line;
    bool down = false, feed_set = false, mm = false;
    int motion = -1, n = 0;
    auto fault = [&](const std::string& f) {
        if (r.first_fault.empty()) r.first_fault = "line " + std::to_string(n) + ": " + f + ": " + line;
    };
    while (std::getline(in, line)) {
        ++n;
        std::string code;
        bool comment = false;
        for (char c : line) {
            if (c == ';') break;
            if (c == '(') comment = true;
            else if (c == ')') comment = false;
            else if (!comment && c != ' ') code += char(std::toupper(static_cast<unsigned char>(c)));
        }
        bool has_xy = false, has_z = false;
        double z = 0;
        for (size_t i = 0; i < code.size();) {
            const char letter = code[i];
            char* end = nullptr;
            const double v = std::strtod(code.c_str() + i + 1, &end);
            if (end == code.c_str() + i + 1) {
                fault("a word without a number");
                break;
            }
            i = size_t(end - code.c_str());
            if (letter == 'G' && (v == 0 || v == 1)) motion = int(v);
            if (letter == 'G' && v == 21) mm = true;
            if (letter == 'F') feed_set = v > 0;
            if (letter == 'X' || letter == 'Y') {
                has_xy = true;
                if (v < -1e-9 || v > (letter == 'X' ? w : h) + 1e-9) fault("off the page");
            }
            if (letter == 'Z') {
                has_z = true;
                z = v;
            }
        }
        if (has_z) {
            if (motion == 1 && !feed_set) fault("a feed move before a feed rate");
            if (z <= 0 && !down) ++r.pen_downs;
            down = z <= 0;
        }
        if (has_xy) {
            if (!mm) fault("a move before G21");
            if (motion == 0) {
                ++r.g0;
                if (down) fault("a travel with the pen down");
            } else if (motion == 1) {
                ++r.g1;
                if (!down) fault("a stroke with the pen up");
                if (!feed_set) fault("a feed move before a feed rate");
            } else {
                fault("a move without G0 or G1");
            }
        }
    }
    if (down) fault("the pen left down at the end");
    return r;
}

// ------------------------------------------------------------- the scenes

struct Scene {
    std::string name;
    std::function<void(Device&)> draw;
};

std::vector<Scene> scenes() {
    std::vector<Scene> s = {
        {"drawing_demo",
         [](Device& d) {
             Demo(&d).draw_demo();
             drawTool = nullptr;
         }},
        {"chart_demo",
         [](Device& d) {
             Demo(&d).graf_demo();
             drawTool = nullptr;
         }},
    };
    std::vector<std::string> scripts = {QV_SCRIPTS_DIR "/calendar.vec", QV_SCRIPTS_DIR "/graf.vec"};
    std::vector<std::string> examples;
    for (const auto& e : fs::directory_iterator(QV_SCRIPTS_DIR "/examples"))
        if (e.path().extension() == ".vec") examples.push_back(e.path().string());
    std::sort(examples.begin(), examples.end());
    scripts.insert(scripts.end(), examples.begin(), examples.end());
    for (const std::string& path : scripts) {
        std::string name = fs::path(path).stem().string();
        s.push_back({name + "_vec", [path](Device& d) {
                         ScriptEngine engine(&d);
                         engine.on_print([](std::string_view) {});
                         engine.run_file(path);
                     }});
    }
    return s;
}

void PrintTo(const Scene& s, std::ostream* os) { *os << s.name; }

class Decoders : public ::testing::TestWithParam<Scene> {
protected:
    void SetUp() override {
        ASSERT_FALSE(dir.empty());
        const fs::path here = fs::current_path();
        fs::current_path(dir);  // file.vec writes and removes its file here
        screen.initgraph();
        TeeDevice tee({&screen, &rec, &plotter});
        GetParam().draw(tee);
        fs::current_path(here);
        plot = plotter.plot();
        expected = expected_of(rec, screen);
    }

    qvtest::ScratchDir scratch{"plot_decoders."};
    fs::path dir = scratch.path();
    Screen16 screen;
    Recorder rec;
    Plotter plotter{kW, kH};
    Plot plot;
    Expected expected;
};

TEST_P(Decoders, Hp2xxDrawsWhatTheScreenShows) {
    if (!have("hp2xx") || !have("pngtopnm")) GTEST_SKIP() << "hp2xx is not installed";
    const fs::path hpgl = dir / "plot.hpgl", cal = dir / "cal.hpgl";
    ASSERT_TRUE(save_hpgl(plot, hpgl.string()));
    const Marks marks = marks_of(plot);
    ASSERT_TRUE(save_hpgl(calibration_plot(plot, marks), cal.string()));
    // The screen's frame in plotter units, as hp2xx's picture, at one
    // pixel of 100 dpi a screen pixel or so.
    auto unit_x = [&](double x) { return (plot.offset_x + plot.scale * x) * kHpglUnitsPerMm; };
    auto unit_y = [&](double y) { return (plot.height_mm - plot.offset_y - plot.scale * y) * kHpglUnitsPerMm; };
    char range[256];
    std::snprintf(range, sizeof range, "-x %.3f -X %.3f -y %.3f -Y %.3f -w %.3f -h %.3f -d 100 -p 1", unit_x(-0.5),
                  unit_x(kW - 0.5), unit_y(kH - 0.5), unit_y(-0.5), kW * 25.4 / 100, kH * 25.4 / 100);
    auto render = [&](const fs::path& in, const fs::path& out) {
        return run("hp2xx -q -m pbm " + std::string(range) + " -f '" + out.string() + "' '" + in.string() + "'");
    };
    ASSERT_EQ(render(cal, dir / "cal.pbm"), 0);
    ASSERT_EQ(render(hpgl, dir / "plot.pbm"), 0);
    Bitmap calibration, picture;
    ASSERT_TRUE(read_pbm(dir / "cal.pbm", calibration));
    ASSERT_TRUE(read_pbm(dir / "plot.pbm", picture));
    Fit fit;
    ASSERT_TRUE(fit_of(calibration, marks, 0, 0, fit)) << "hp2xx's picture is not of the screen's size";
    compare("hp2xx", on_screen(picture, fit), expected, reach(plot));
}

TEST_P(Decoders, LibrsvgDrawsTheStrokesAndNoFill) {
    if (!have("rsvg-convert") || !have("pngtopnm")) GTEST_SKIP() << "rsvg-convert is not installed";
    const fs::path svg = dir / "plot-plot.svg", cal = dir / "cal-plot.svg";
    ASSERT_TRUE(save_plot_svg(plot, svg.string()));
    const Marks marks = marks_of(plot);
    ASSERT_TRUE(save_plot_svg(calibration_plot(plot, marks), cal.string()));
    const std::string text = qvtest::slurp(svg);
    // No fill attribute or property but "none".
    for (size_t at = text.find("fill"); at != std::string::npos; at = text.find("fill", at + 1))
        EXPECT_EQ(text.compare(at, 11, "fill=\"none\""), 0) << text.substr(at, 40);
    // A screen pixel a picture pixel.
    char dpi[64];
    std::snprintf(dpi, sizeof dpi, "-d %.6f -p %.6f", 25.4 / plot.scale, 25.4 / plot.scale);
    auto render = [&](const fs::path& in, const fs::path& out, const std::string& more = "") {
        return run("rsvg-convert " + std::string(dpi) + more + " -o '" + out.string() + "' '" + in.string() + "'");
    };
    ASSERT_EQ(render(cal, dir / "cal.png"), 0);
    ASSERT_EQ(render(svg, dir / "plot.png"), 0);
    Bitmap calibration, picture;
    ASSERT_TRUE(read_png_alpha(dir / "cal.png", calibration));
    ASSERT_TRUE(read_png_alpha(dir / "plot.png", picture));
    Fit fit;
    ASSERT_TRUE(fit_of(calibration, marks, plot.offset_x / plot.scale, plot.offset_y / plot.scale, fit));
    compare("librsvg", on_screen(picture, fit), expected, reach(plot));

    // Every stroke switched off: nothing is left to draw.
    std::ofstream(dir / "no-strokes.css") << "svg, g, path { stroke: none; }\n";
    ASSERT_EQ(render(svg, dir / "bare.png", " -s '" + (dir / "no-strokes.css").string() + "'"), 0);
    Bitmap bare;
    ASSERT_TRUE(read_png_alpha(dir / "bare.png", bare));
    EXPECT_EQ(std::count(bare.ink.begin(), bare.ink.end(), 1), 0) << "something is filled";
}

TEST_P(Decoders, GcodeMovesOnThePageWithThePenUpOrDown) {
    const std::string g = gcode_text(plot);
    const GcodeReport r = read_gcode_here(g, plot.width_mm, plot.height_mm);
    EXPECT_EQ(r.first_fault, "");
    // A stroke starts with a travel to it and one lowering of the pen.
    EXPECT_EQ(r.pen_downs, plot.stroke_count());
    EXPECT_EQ(r.g0, plot.stroke_count() + 1);  // and the way home
    if (expected.ink.count() > 0) {
        EXPECT_GT(r.g1, 0u);
    }
}

INSTANTIATE_TEST_SUITE_P(Scenes, Decoders, ::testing::ValuesIn(scenes()),
                         [](const ::testing::TestParamInfo<Scene>& i) { return i.param.name; });

}  // namespace
