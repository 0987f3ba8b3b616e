#pragma once
// Which line of which script runs, and which line drew what: the trace of
// dosplay --trace and of ScriptEngine's statement callback and pixel query.
//
//     ScriptTrace trace;                 // told by the interpreter
//     TraceDevice device(&screen);       // the interpreter draws through it
//     device.follow(&trace);
//     device.keep_pixels(true);
//     OOPic pic(&device);
//     trace.attach(pic);
//     pic.run_file("calendar.vec");
//     int who = device.drawn_by(320, 240);   // trace.line(who).text(): "calendar.vec:12"
#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "quaverna/platform/device.h"
#include "quaverna/script/slang.h"

namespace quaverna {

class Recorder;
class Screen16;

// A line of a script.
struct ScriptLine {
    std::string file;  // the script's name; empty for a program held in a string without one
    int line = 0;      // from 1
    // "file:line"; "(string):line" for a program without a name.
    std::string text() const;
};

// Told by the interpreter as each statement starts: keeps each line once,
// and which line runs at each depth of subroutine calls, so that a drawing
// call made by a statement is the statement's even after the subroutines
// it called have run.
class ScriptTrace : public Slang::StatementObserver {
public:
    // Starts following the interpreter (it tells this trace of its
    // statements until detach or another attach).
    void attach(Slang& s);
    void detach();

    // Receives each statement's line as it starts; may be empty.
    std::function<void(const ScriptLine&)> on_statement;

    void statement_starts(std::string_view file, int line, int depth) override;

    // The line of the statement running now at the interpreter's call
    // depth: an index for line(), or -1 before the first statement.
    int current() const;
    const ScriptLine& line(int index) const { return lines_[size_t(index)]; }
    int line_count() const { return int(lines_.size()); }
    // Forgets the lines (a new run).
    void clear();

private:
    Slang* slang_ = nullptr;
    std::vector<ScriptLine> lines_;
    std::map<std::pair<std::string, int>, int> index_;
    std::vector<int> at_depth_;
    std::string last_file_;
    int last_line_ = -1, last_index_ = -1;
};

// A device between the interpreter and the one it draws on. Every call
// passes on unchanged; while it follows a trace, each drawing call is
// marked with the line that made it: in a recorder's call list (tag), and,
// with keep_pixels, in a map of the 640 x 480 pixels of the 16-colour
// screen that keeps which line last drew at each one, drawn by the
// screen's own rules (a call that draws in the background colour counts).
class TraceDevice : public Device {
public:
    explicit TraceDevice(Device* inner = nullptr);
    ~TraceDevice() override;
    TraceDevice(const TraceDevice&) = delete;
    TraceDevice& operator=(const TraceDevice&) = delete;

    void set_inner(Device* inner) { inner_ = inner; }
    Device* inner() const { return inner_; }
    // The trace whose current line marks the calls; null: none are marked.
    void follow(const ScriptTrace* trace) { trace_ = trace; }
    // The recorder whose calls get the lines too (set_source); null: none.
    void tag(Recorder* recorder) { recorder_ = recorder; }
    // Starts (and clears) or stops the pixel map.
    void keep_pixels(bool on);
    bool keeps_pixels() const { return owners_ != nullptr; }
    // The line (an index of the followed trace) of the last call that drew
    // at (x, y), or -1: nothing drew there, it is off the screen, or no
    // pixel map is kept.
    int drawn_by(int x, int y) const;
    // Forgets who drew what (a new run); the map stays kept.
    void forget_pixels();

    // Device
    void moveto(int x, int y) override;
    void lineto(int x, int y) override;
    void drawpoly(int n, const int* points) override;
    void fillpoly(int n, const int* points) override;
    void putpixel(int x, int y) override;
    int getx() override;
    int gety() override;
    void setcolor(int index) override;
    void setcolor_RGB(int r, int g, int b) override;
    void setfillstyle(int style, int index) override;
    void setfillstyle_RGB(int style, int r, int g, int b) override;
    void setlinestyle(int width, int style) override;

private:
    // Marks the recorder before a drawing call; the line's index for the map.
    int mark();
    // The pixels that the scratch screen got, near the segment or in the
    // box, become the line's; the scratch is cleared there again.
    void take_segment(int x0, int y0, int x1, int y1, int owner);
    void take_box(int x0, int y0, int x1, int y1, int owner);

    Device* inner_;
    const ScriptTrace* trace_ = nullptr;
    Recorder* recorder_ = nullptr;
    int recorder_index_ = -2;
    std::unique_ptr<Screen16> scratch_;    // draws each call alone, in colour 15
    std::vector<int32_t> owners_storage_;  // 640 x 480, -1: nobody
    int32_t* owners_ = nullptr;
};

}  // namespace quaverna
