#pragma once
// The Recorder device: every drawing call kept, as data and as a diffable text.
#include "quaverna/fileio/language_level.h"
#include <cstdint>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

#include "quaverna/fileio/result.h"

#include "quaverna/platform/device.h"

namespace quaverna {

// A device that keeps every drawing call, in order, with its device
// coordinates and the pen and fill state in force. Tests read the calls back;
// programs save them as the exact, diffable record of a drawing.
//
// Text form, one call a line, fields separated by one space:
//
//   moveto X Y
//   lineto X Y colour=C line=W,S
//   drawpoly N X,Y X,Y ... colour=C line=W,S
//   fillpoly N X,Y X,Y ... colour=C line=W,S fill=F,I
//   putpixel X Y colour=C
//
// C is a palette index (colour=12) when the colour was set by index, or
// rgb:R,G,B (colour=rgb:255,0,0) when it was set by red, green and blue.
// W,S is the line width and style as given to setlinestyle; F,I the fill
// style and fill palette index as given to setfillstyle, or F,rgb:R,G,B
// (fill=1,rgb:0,128,255) when the fill was set by setfillstyle_RGB. The setters
// themselves are not lines: their effect shows on the calls that follow.
//
// A call marked with set_source ends with " at=SOURCE" (the line of the
// script that made it: at=calendar.vec:12); unmarked calls, and every call
// of a recorder never marked, have no such field.
//
// A fresh Recorder starts as a graphics screen does: colour 15, line 1,0,
// fill 1,15, current position (0, 0). lineto and moveto move the current
// position; drawpoly, fillpoly and putpixel leave it.

struct PenState {
    bool rgb = false;  // colour set by setcolor_RGB
    int colour = 15;   // palette index, when !rgb
    int r = 0, g = 0, b = 0;
    int line_width = 1;
    int line_style = 0;
    int fill_style = 1;
    bool fill_rgb = false;  // fill colour set by setfillstyle_RGB
    int fill_colour = 15;   // palette index, when !fill_rgb
    int fill_r = 0, fill_g = 0, fill_b = 0;
    friend bool operator==(const PenState& a, const PenState& c) {
        return a.rgb == c.rgb && a.colour == c.colour && a.r == c.r && a.g == c.g && a.b == c.b &&
               a.line_width == c.line_width && a.line_style == c.line_style && a.fill_style == c.fill_style &&
               a.fill_rgb == c.fill_rgb && a.fill_colour == c.fill_colour && a.fill_r == c.fill_r &&
               a.fill_g == c.fill_g && a.fill_b == c.fill_b;
    }
    friend bool operator!=(const PenState& a, const PenState& c) { return !(a == c); }
};

struct RecordedCall {
    enum class Op { moveto, lineto, drawpoly, fillpoly, putpixel };
    Op op = Op::moveto;
    std::vector<int> points;  // x, y pairs; one pair for moveto, lineto, putpixel
    PenState pen;
    int source = -1;  // index of Recorder::sources(), -1 when unmarked

    int n() const { return int(points.size() / 2); }
    int x(int i = 0) const { return points[2 * i]; }
    int y(int i = 0) const { return points[2 * i + 1]; }
};

const char* op_name(RecordedCall::Op op);

class Recorder : public Device {
public:
    void moveto(int x, int y) override;
    void lineto(int x, int y) override;
    void drawpoly(int n, const int* points) override;
    void fillpoly(int n, const int* points) override;
    void putpixel(int x, int y) override;
    int getx() override { return cx_; }
    int gety() override { return cy_; }
    void setcolor(int index) override;
    void setcolor_RGB(int r, int g, int b) override;
    void setfillstyle(int style, int index) override;
    void setfillstyle_RGB(int style, int r, int g, int b) override;
    void setlinestyle(int width, int style) override;

    const std::vector<RecordedCall>& calls() const { return calls_; }
    const PenState& pen() const { return pen_; }
    // Marks the calls that follow as made by source (empty: unmarked).
    void set_source(std::string_view source);
    const std::vector<std::string>& sources() const { return sources_; }

    // Forgets the calls; pen and current position stay.
    void clear() { calls_.clear(); }

    // One call in the text form above, without the line end.
    static std::string line(const RecordedCall& call);
    // Every call, each ended by '\n'.
    std::string text() const;
    // Writes text() to path through a temporary file beside it, so a failed
    // write never leaves a half-written file in its place. Returns false on
    // failure.
    Result save(const std::string& path) const;

private:
    void record(RecordedCall::Op op, int n, const int* points);

    std::vector<RecordedCall> calls_;
    std::vector<std::string> sources_;
    std::unordered_map<std::string, int> source_index_;
    int source_ = -1;
    PenState pen_;
    int cx_ = 0;
    int cy_ = 0;
};

}  // namespace quaverna
