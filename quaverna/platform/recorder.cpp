/*
 * Keeps device calls as records and turns the records into text. The setters change only the
 * current pen state; each drawing call stores its own copy of that state, with its points and the
 * current source index, so a later setter never alters an earlier record. A source must therefore
 * be set before the calls it is to mark. Text is made only on request, from the stored records.
 */
#include "quaverna/platform/recorder.h"

#include <string>

#include "quaverna/fileio/replace.h"
#include "quaverna/platform/palette.h"

namespace quaverna {

const char* op_name(RecordedCall::Op op) {
    switch (op) {
    case RecordedCall::Op::moveto: return "moveto";
    case RecordedCall::Op::lineto: return "lineto";
    case RecordedCall::Op::drawpoly: return "drawpoly";
    case RecordedCall::Op::fillpoly: return "fillpoly";
    case RecordedCall::Op::putpixel: return "putpixel";
    }
    return "?";
}

// Needs 2 * n readable ints at points: n = 3 copies six. The copy lets the caller reuse its array
// at once.
void Recorder::record(RecordedCall::Op op, int n, const int* points) {
    RecordedCall call;
    call.op = op;
    call.points.assign(points, points + 2 * n);
    call.pen = pen_;
    call.source = source_;
    calls_.push_back(std::move(call));
}

void Recorder::moveto(int x, int y) {
    const int p[] = {x, y};
    record(RecordedCall::Op::moveto, 1, p);
    cx_ = x;
    cy_ = y;
}

void Recorder::lineto(int x, int y) {
    const int p[] = {x, y};
    record(RecordedCall::Op::lineto, 1, p);
    cx_ = x;
    cy_ = y;
}

void Recorder::drawpoly(int n, const int* points) {
    // A call without points is dropped whole and leaves no line in the text; the test also keeps a
    // negative n out of the range record() copies.
    if (n > 0 && points != nullptr) record(RecordedCall::Op::drawpoly, n, points);
}

void Recorder::fillpoly(int n, const int* points) {
    if (n > 0 && points != nullptr) record(RecordedCall::Op::fillpoly, n, points);
}

void Recorder::putpixel(int x, int y) {
    const int p[] = {x, y};
    record(RecordedCall::Op::putpixel, 1, p);
}

void Recorder::setcolor(int index) {
    // r, g and b keep their earlier values, and PenState's == still compares them.
    pen_.rgb = false;
    pen_.colour = clamp_colour_index(index);
}

void Recorder::setcolor_RGB(int r, int g, int b) {
    pen_.rgb = true;
    // Wraps rather than clamps: 256 becomes 0 and -1 becomes 255.
    pen_.r = r & 0xFF;
    pen_.g = g & 0xFF;
    pen_.b = b & 0xFF;
}

void Recorder::setfillstyle(int style, int index) {
    pen_.fill_style = style;
    pen_.fill_rgb = false;
    pen_.fill_colour = clamp_colour_index(index);
}

void Recorder::setfillstyle_RGB(int style, int r, int g, int b) {
    pen_.fill_style = style;
    pen_.fill_rgb = true;
    pen_.fill_r = r & 0xFF;
    pen_.fill_g = g & 0xFF;
    pen_.fill_b = b & 0xFF;
}

void Recorder::setlinestyle(int width, int style) {
    pen_.line_width = width;
    pen_.line_style = style;
}

std::string Recorder::line(const RecordedCall& call) {
    std::string s = op_name(call.op);
    auto add = [&s](const char* sep, int v) {
        s += sep;
        s += std::to_string(v);
    };
    const bool poly = call.op == RecordedCall::Op::drawpoly || call.op == RecordedCall::Op::fillpoly;
    if (poly) {
        // The count comes first because the number of pairs varies: two points give "drawpoly 2
        // 0,0 5,5".
        add(" ", call.n());
        for (int i = 0; i < call.n(); ++i) {
            add(" ", call.x(i));
            add(",", call.y(i));
        }
    } else if (call.n() > 0) {
        add(" ", call.x());
        add(" ", call.y());
    }
    if (call.op == RecordedCall::Op::moveto) return s;
    const PenState& p = call.pen;
    if (p.rgb) {
        add(" colour=rgb:", p.r);
        add(",", p.g);
        add(",", p.b);
    } else {
        add(" colour=", p.colour);
    }
    // A pixel has a colour but no line width or style, so its text ends here.
    if (call.op == RecordedCall::Op::putpixel) return s;
    add(" line=", p.line_width);
    add(",", p.line_style);
    if (call.op == RecordedCall::Op::fillpoly) {
        add(" fill=", p.fill_style);
        if (p.fill_rgb) {
            add(",rgb:", p.fill_r);
            add(",", p.fill_g);
            add(",", p.fill_b);
        } else {
            add(",", p.fill_colour);
        }
    }
    return s;
}

void Recorder::set_source(std::string_view source) {
    if (source.empty()) {
        source_ = -1;
        return;
    }
    // Repeated marks from one source stop here, before a string is built for the lookup.
    if (source_ >= 0 && sources_[size_t(source_)] == source) return;
    auto it = source_index_.find(std::string(source));
    if (it != source_index_.end()) {
        source_ = it->second;
        return;
    }
    // Sources are only ever appended, even across clear(), so indices held by records stay valid.
    // Marking a, b, a gives 0, 1, 0 and two entries.
    sources_.emplace_back(source);
    source_ = int(sources_.size() - 1);
    source_index_.emplace(sources_.back(), source_);
}

std::string Recorder::text() const {
    std::string out;
    for (const RecordedCall& c : calls_) {
        out += line(c);
        // Added here since line() is static and cannot reach sources_.
        if (c.source >= 0) {
            out += " at=";
            out += sources_[size_t(c.source)];
        }
        out += '\n';
    }
    return out;
}

Result Recorder::save(const std::string& path) const {
    const std::string body = text();
    return replace_file(path, body.data(), body.size());
}

}  // namespace quaverna
