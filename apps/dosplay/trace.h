#pragma once
// dosplay --trace: FILE:LINE of each statement as it starts on standard
// error, the line that made each call in the .txt call list, and in the
// window a click on the picture answered with the FILE:LINE of the last
// call that drew at that pixel (on standard error too).
#include <chrono>
#include <cstdio>
#include <string>
#include <thread>

#include "quaverna/gfxscript/trace.h"
#include "quaverna/platform/console.h"
#include "quaverna/platform/keys.h"
#include "quaverna/platform/window.h"

namespace quaverna {

class PlayerTrace {
public:
    PlayerTrace() {
        trace_.on_statement = [this](const ScriptLine& l) {
            pending_ += l.text();
            pending_ += '\n';
            if (pending_.size() >= kFlushAt) flush();
        };
    }
    ~PlayerTrace() { flush(); }

    // A new run: the device the interpreter is to draw on, in front of
    // inner, with the call list's recorder (if any) marked too.
    Device* begin(Device* inner, Recorder* calls) {
        trace_.clear();
        device_.set_inner(inner);
        device_.tag(calls);
        device_.follow(&trace_);
        device_.keep_pixels(true);
        return &device_;
    }
    void attach(Slang& s) { trace_.attach(s); }
    // The run is over (before the interpreter goes): what was drawn stays
    // known for the clicks.
    void end() {
        trace_.detach();
        device_.set_inner(nullptr);
        device_.tag(nullptr);
        flush();
    }

    // The line that last drew at (x, y), as "FILE:LINE", or a note that
    // nothing did.
    std::string who_drew(int x, int y) const {
        const int i = device_.drawn_by(x, y);
        const std::string at = std::to_string(x) + "," + std::to_string(y);
        if (i < 0) return "click " + at + ": nothing drawn there";
        return "click " + at + ": " + trace_.line(i).text();
    }
    // Answers the clicks waiting in the window.
    void answer_clicks(Window& window) {
        Event e;
        while (window.take_button(&e)) {
            const std::string s = who_drew(e.x, e.y) + "\n";
            std::fputs(s.c_str(), stderr);
        }
        std::fflush(stderr);
    }
    // The key wait after a picture, answering clicks meanwhile.
    void wait_key(Window& window) {
        for (;;) {
            answer_clicks(window);
            if (console_kbhit()) {
                answer_clicks(window);
                console_getch();
                return;
            }
            if (window_close_requested() || !window.is_open()) return;
            std::this_thread::sleep_for(std::chrono::milliseconds(10));
        }
    }

    void flush() {
        if (pending_.empty()) return;
        std::fwrite(pending_.data(), 1, pending_.size(), stderr);
        std::fflush(stderr);
        pending_.clear();
    }

private:
    static constexpr size_t kFlushAt = 8192;
    ScriptTrace trace_;
    TraceDevice device_;
    std::string pending_;
};

}  // namespace quaverna
