// The script player of the browser page, built for WebAssembly and run in a
// Web Worker (web/worker.js). It plays a script as dosplay does: a fresh
// 16-colour screen, a new interpreter, the named file loaded from the
// current folder and played. The worker reads the screen's palette indices
// straight from memory.
//
// The in-memory file system holds the current folder /play (the demo and
// example scripts, the user's saved scripts, whatever scripts write) and
// /data/fonts. `input` reads the lines given before the run, then asks the
// page, which answers through shared memory where the page is cross-origin
// isolated (the worker waits for it). `pause(ms)` shows the screen and
// waits in the worker. Stopping is the page's business: it ends the worker.
#include <emscripten.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cstdint>
#include <cstdlib>
#include <memory>
#include <optional>
#include <string>
#include <string_view>

#include "quaverna/platform/tee_device.h"
#include "quaverna/gfxscript/oopic.h"
#include "quaverna/platform/console.h"
#include "quaverna/platform/datafile.h"
#include "quaverna/platform/keys.h"
#include "quaverna/platform/recorder.h"
#include "quaverna/platform/screen16.h"
#include "quaverna/platform/svg.h"

using namespace quaverna;

namespace {

// Drawing calls kept for the call-list download. An endless drawing loop
// would otherwise fill the memory; past this the list is marked cut.
constexpr size_t kMaxRecordedCalls = 200000;
// How often the worker is shown the screen while a script runs.
constexpr double kFrameMilliseconds = 100;
// The longest pause, as the native player has it (ms).
constexpr double kLongestPause = 1e9;

// The calls of a run, up to a limit: the pen settings always, the drawing
// calls until the list is full.
class CappedRecorder : public Recorder {
public:
    bool cut() const { return cut_; }

    void moveto(int x, int y) override {
        if (room()) Recorder::moveto(x, y);
    }
    void lineto(int x, int y) override {
        if (room()) Recorder::lineto(x, y);
    }
    void drawpoly(int n, const int* p) override {
        if (room()) Recorder::drawpoly(n, p);
    }
    void fillpoly(int n, const int* p) override {
        if (room()) Recorder::fillpoly(n, p);
    }
    void putpixel(int x, int y) override {
        if (room()) Recorder::putpixel(x, y);
    }

private:
    bool room() {
        if (calls().size() < kMaxRecordedCalls) return true;
        cut_ = true;
        return false;
    }

    bool cut_ = false;
};

// No key ever waits: the console never looks for a terminal.
class NoKeys : public KeySource {
public:
    bool key_waiting() override { return false; }
    int read_key(bool) override { return -1; }
};

struct Run {
    Screen16 screen;
    CappedRecorder calls;
    bool ok = false;
    std::string messages;
    int error_line = 0;  // the first error's line and file, to mark in the editor
    std::string error_file;
    std::string output;  // console output not yet handed to the worker
    std::string input;   // the lines `input` reads, each ended by '\n'
    size_t input_at = 0;
    std::string call_text;
    std::string svg_text;
};

Run g_run;
NoKeys g_no_keys;

// Hands the screen and the console output so far to the worker.
void show_progress() {
    EM_ASM({ Module.onProgress($0, $1, $2); }, g_run.screen.pixels(), g_run.output.data(), g_run.output.size());
    g_run.output.clear();
}

// The interpreter of one run: shows its progress now and then, and keeps
// the messages.
class WebPlayer : public OOPic {
public:
    using OOPic::OOPic;

    // Called before every statement, so kept to a count: the clock is
    // read in a call of its own, which alone needs a stack frame.
    void terminate() override {
        if ((++statements_ & 1023) == 0) look();
    }

    // pause(ms): the drawing so far on the page, then the wait, in the
    // worker (Module.pause), which the page's Stop ends by ending the
    // worker.
    void wait(double ms) override {
        show_progress();
        EM_ASM({ Module.pause($0); }, std::min(ms, kLongestPause));
        last_frame_ = emscripten_get_now();
    }

    // Kept apart from the console output: the page shows it under it, and
    // marks the line of the first error when it has one.
    void error_raised(const ErrorReport& report) override {
        if (messages.empty() && report.placed) {
            error_line = report.line;
            error_file = report.file;
        }
        messages += report.text();
    }

    std::string messages;
    int error_line = 0;  // of the first error, when it is placed in a script
    std::string error_file;

private:
    [[gnu::noinline]] void look() {
        const double now = emscripten_get_now();
        if (now - last_frame_ < kFrameMilliseconds) return;
        last_frame_ = now;
        show_progress();
    }

    uint32_t statements_ = 0;
    double last_frame_ = emscripten_get_now();
};

// A line for `input`: the next of the lines given before the run, else one
// the page asks for while the script waits (Module.askLine, where the page
// can answer a waiting worker), else none: the end of the input.
bool next_input_line(std::string& line) {
    const std::string& in = g_run.input;
    if (g_run.input_at < in.size()) {
        size_t end = in.find('\n', g_run.input_at);
        if (end == std::string::npos) end = in.size();
        line.assign(in, g_run.input_at, end - g_run.input_at);
        g_run.input_at = end + 1;
        return true;
    }
    // The prompt and the drawing so far are shown before the question.
    show_progress();
    static char answer[4096];
    const int n = EM_ASM_INT({ return Module.askLine ? Module.askLine($0, $1) : -1; }, answer, sizeof answer);
    if (n < 0) return false;
    line.assign(answer, size_t(n));
    return true;
}

}  // namespace

int main() {
    // The in-memory file system starts with a umask that would make every
    // new file unreadable.
    umask(022);
    setenv("QUAVERNA_DATA_DIR", "/data", 1);
    chdir("/play");
    set_console_keys(&g_no_keys);
    set_console_sink([](std::string_view text) { g_run.output.append(text); });
    set_console_input(next_input_line);
    return 0;
}

extern "C" {

// Plays the script file name of the current folder; input holds the lines
// that `input` statements read. Returns 1 when it ran without an error.
EMSCRIPTEN_KEEPALIVE int qv_play(const char* name, const char* input) {
    g_run.screen.initgraph();
    g_run.calls = CappedRecorder();
    g_run.output.clear();
    g_run.input = input;
    g_run.input_at = 0;
    {
        TeeDevice both(g_run.screen, g_run.calls);
        auto pic = std::make_unique<WebPlayer>(&both);
        std::optional<std::string> program = pic->load_program(find_data_file(name));
        g_run.ok = program && pic->basic(std::move(*program)) == 1;
        g_run.messages = std::move(pic->messages);
        g_run.error_line = pic->error_line;
        g_run.error_file = std::move(pic->error_file);
    }
    g_run.call_text.clear();
    g_run.svg_text.clear();
    return g_run.ok ? 1 : 0;
}

EMSCRIPTEN_KEEPALIVE const uint8_t* qv_pixels() { return g_run.screen.pixels(); }
EMSCRIPTEN_KEEPALIVE int qv_width() { return Screen16::kWidth; }
EMSCRIPTEN_KEEPALIVE int qv_height() { return Screen16::kHeight; }
// 16 colours as 0x00RRGGBB, the colours the PNG pictures use.
EMSCRIPTEN_KEEPALIVE const uint32_t* qv_palette() { return kEgaColours; }

// Console output since it was last taken, then emptied.
EMSCRIPTEN_KEEPALIVE const char* qv_take_output() {
    static std::string taken;
    taken.swap(g_run.output);
    g_run.output.clear();
    return taken.c_str();
}

EMSCRIPTEN_KEEPALIVE const char* qv_messages() { return g_run.messages.c_str(); }
// The line (0 for none) and file of the last run's first error.
EMSCRIPTEN_KEEPALIVE int qv_error_line() { return g_run.error_line; }
EMSCRIPTEN_KEEPALIVE const char* qv_error_file() { return g_run.error_file.c_str(); }

// The drawing calls of the last run in the recorder's text form.
EMSCRIPTEN_KEEPALIVE const char* qv_calls() {
    if (g_run.call_text.empty()) {
        g_run.call_text = g_run.calls.text();
        if (g_run.calls.cut()) g_run.call_text += "# cut: more calls than the list holds\n";
    }
    return g_run.call_text.c_str();
}

// The SVG of the last run's drawing calls, the file dosplay writes for them
// (of the calls the list kept, when it was cut).
EMSCRIPTEN_KEEPALIVE const char* qv_svg() {
    if (g_run.svg_text.empty()) g_run.svg_text = screen_svg(g_run.calls.calls());
    return g_run.svg_text.c_str();
}

}  // extern "C"
