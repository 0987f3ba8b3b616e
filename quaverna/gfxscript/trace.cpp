/*
 * Ties what a script draws to the script line that drew it. The interpreter reports statements to
 * the trace, which numbers each distinct file and line once and remembers the latest number at
 * each call depth. When a drawing call arrives, the device asks the trace for the current number,
 * tells the recorder, usually repeats the call on a private scratch screen to learn which pixels
 * it touches, and then passes it to the inner device. The numbers in the pixel map index the
 * trace's list, so a new run must clear both together.
 */
#include "quaverna/gfxscript/trace.h"

#include <algorithm>
#include <cmath>

#include "quaverna/platform/recorder.h"
#include "quaverna/platform/screen16.h"

namespace quaverna {

std::string ScriptLine::text() const {
    return (file.empty() ? std::string("(string)") : file) + ":" + std::to_string(line);
}

// ------------------------------------------------------------ ScriptTrace

void ScriptTrace::attach(Slang& s) {
    if (slang_ && slang_ != &s) slang_->observe_statements(nullptr);
    slang_ = &s;
    s.observe_statements(this);
}

void ScriptTrace::detach() {
    if (slang_) slang_->observe_statements(nullptr);
    slang_ = nullptr;
}

void ScriptTrace::clear() {
    lines_.clear();
    index_.clear();
    at_depth_.clear();
    last_file_.clear();
    last_line_ = last_index_ = -1;
}

void ScriptTrace::statement_starts(std::string_view file, int line, int depth) {
    int index = last_index_;
    // Statements that follow on the same line skip building the key and searching the map.
    if (line != last_line_ || file != last_file_) {
        auto key = std::make_pair(std::string(file), line);
        auto it = index_.find(key);
        if (it == index_.end()) {
            lines_.push_back(ScriptLine{key.first, line});
            it = index_.emplace(std::move(key), int(lines_.size() - 1)).first;
        }
        index = it->second;
        last_file_.assign(file);
        last_line_ = line;
        last_index_ = index;
    }
    if (depth < 0) depth = 0;
    // Depths skipped over get -1: going from size 1 to depth 2 leaves entry 1 at -1.
    if (size_t(depth) >= at_depth_.size()) at_depth_.resize(size_t(depth) + 1, -1);
    at_depth_[size_t(depth)] = index;
    if (on_statement) on_statement(lines_[size_t(index)]);
}

int ScriptTrace::current() const {
    const int depth = slang_ ? slang_->call_depth() : 0;
    if (depth >= 0 && size_t(depth) < at_depth_.size()) return at_depth_[size_t(depth)];
    return last_index_;
}

// ------------------------------------------------------------ TraceDevice

namespace {
constexpr int kW = Screen16::kWidth, kH = Screen16::kHeight;
}  // namespace

TraceDevice::TraceDevice(Device* inner) : inner_(inner) {}

TraceDevice::~TraceDevice() = default;

void TraceDevice::keep_pixels(bool on) {
    if (!on) {
        owners_storage_.clear();
        owners_storage_.shrink_to_fit();
        owners_ = nullptr;
        scratch_.reset();
        return;
    }
    if (!scratch_) {
        scratch_ = std::make_unique<Screen16>();
        scratch_->setcolor(15);
        scratch_->setfillstyle(kSolidFill, 15);
    }
    owners_storage_.assign(size_t(kW) * kH, -1);
    owners_ = owners_storage_.data();
}

void TraceDevice::forget_pixels() {
    if (owners_) std::fill(owners_storage_.begin(), owners_storage_.end(), -1);
}

int TraceDevice::drawn_by(int x, int y) const {
    if (!owners_ || x < 0 || y < 0 || x >= kW || y >= kH) return -1;
    return owners_[size_t(y) * kW + size_t(x)];
}

int TraceDevice::mark() {
    const int index = trace_ ? trace_->current() : -1;
    // recorder_index_ starts at -2, which no index equals, so the first call sets the source even
    // when there is no line (-1).
    if (recorder_ && index != recorder_index_) {
        recorder_->set_source(index >= 0 ? trace_->line(index).text() : std::string());
        recorder_index_ = index;
    }
    return index;
}

// Corners are inclusive. Clearing each claimed pixel leaves the scratch blank, so the next call's
// pixels cannot be mistaken for this one's.
void TraceDevice::take_box(int x0, int y0, int x1, int y1, int owner) {
    x0 = std::max(x0, 0);
    y0 = std::max(y0, 0);
    x1 = std::min(x1, kW - 1);
    y1 = std::min(y1, kH - 1);
    for (int y = y0; y <= y1; ++y)
        for (int x = x0; x <= x1; ++x)
            if (scratch_->getpixel(x, y) != 0) {
                owners_[size_t(y) * kW + size_t(x)] = owner;
                scratch_->putpixel(x, y, 0);
            }
}

// Only the rows and columns near the segment are looked at, so a long thin
// line costs its length, not its box.
void TraceDevice::take_segment(int x0, int y0, int x1, int y1, int owner) {
    x0 = sat16(x0);
    y0 = sat16(y0);
    x1 = sat16(x1);
    y1 = sat16(y1);
    const int t = scratch_->line_thickness() + 1;
    const int xlo = std::min(x0, x1) - t, xhi = std::max(x0, x1) + t;
    const int ylo = std::max(std::min(y0, y1) - t, 0), yhi = std::min(std::max(y0, y1) + t, kH - 1);
    // A segment above or below the screen ends with ylo > yhi: at y = 500 with t = 2 they are 498
    // and 479.
    if (xhi < 0 || xlo >= kW || ylo > yhi) return;
    // A level segment would divide by zero in the slope.
    if (y0 == y1) {
        take_box(xlo, ylo, xhi, yhi, owner);
        return;
    }
    const double slope = double(x1 - x0) / double(y1 - y0);
    for (int y = ylo; y <= yhi; ++y) {
        // a and b are where the segment crosses t rows above and below this one. From (0, 0) to
        // (100, 10) with t = 2, row 5 gives 30 and 70, so columns 28 to 72 are searched.
        const double a = x0 + slope * (y - t - y0), b = x0 + slope * (y + t - y0);
        int from = int(std::floor(std::min(a, b))) - t, to = int(std::ceil(std::max(a, b))) + t;
        from = std::max(from, xlo);
        to = std::min(to, xhi);
        if (from <= to) take_box(from, y, to, y, owner);
    }
}

void TraceDevice::moveto(int x, int y) {
    mark();
    if (scratch_) scratch_->moveto(x, y);
    if (inner_) inner_->moveto(x, y);
}

void TraceDevice::lineto(int x, int y) {
    const int owner = mark();
    if (scratch_) {
        // The start must be read first, because lineto moves the position.
        const int x0 = scratch_->getx(), y0 = scratch_->gety();
        scratch_->lineto(x, y);
        take_segment(x0, y0, x, y, owner);
    }
    if (inner_) inner_->lineto(x, y);
}

void TraceDevice::drawpoly(int n, const int* points) {
    const int owner = mark();
    if (scratch_ && n > 0 && points) {
        scratch_->drawpoly(n, points);
        // A single point forms no pair for the loop below.
        if (n == 1) take_segment(points[0], points[1], points[0], points[1], owner);
        for (int i = 1; i < n; ++i)
            take_segment(points[2 * i - 2], points[2 * i - 1], points[2 * i], points[2 * i + 1], owner);
    }
    if (inner_) inner_->drawpoly(n, points);
}

void TraceDevice::fillpoly(int n, const int* points) {
    const int owner = mark();
    if (scratch_ && n > 0 && points) {
        scratch_->fillpoly(n, points);
        int x0 = INT32_MAX, y0 = INT32_MAX, x1 = INT32_MIN, y1 = INT32_MIN;
        for (int i = 0; i < n; ++i) {
            x0 = std::min<int>(x0, sat16(points[2 * i]));
            x1 = std::max<int>(x1, sat16(points[2 * i]));
            y0 = std::min<int>(y0, sat16(points[2 * i + 1]));
            y1 = std::max<int>(y1, sat16(points[2 * i + 1]));
        }
        const int t = scratch_->line_thickness() + 1;
        take_box(x0 - t, y0 - t, x1 + t, y1 + t, owner);
    }
    if (inner_) inner_->fillpoly(n, points);
}

void TraceDevice::putpixel(int x, int y) {
    const int owner = mark();
    // One pixel needs no scratch drawing; its owner is entered directly.
    if (owners_ && x >= 0 && y >= 0 && x < kW && y < kH) owners_[size_t(y) * kW + size_t(x)] = owner;
    if (inner_) inner_->putpixel(x, y);
}

int TraceDevice::getx() { return inner_ ? inner_->getx() : scratch_ ? scratch_->getx() : 0; }

int TraceDevice::gety() { return inner_ ? inner_->gety() : scratch_ ? scratch_->gety() : 0; }

// The scratch is not told: in colour 0 its pixels would look untouched to take_box.
void TraceDevice::setcolor(int index) {
    if (inner_) inner_->setcolor(index);
}

void TraceDevice::setcolor_RGB(int r, int g, int b) {
    if (inner_) inner_->setcolor_RGB(r, g, b);
}

// The scratch keeps its solid fill, so the gaps of a pattern also count as drawn by the line.
void TraceDevice::setfillstyle(int style, int index) {
    if (inner_) inner_->setfillstyle(style, index);
}

void TraceDevice::setfillstyle_RGB(int style, int r, int g, int b) {
    if (inner_) inner_->setfillstyle_RGB(style, r, g, b);
}

void TraceDevice::setlinestyle(int width, int style) {
    // The scratch needs the line style, since it decides which pixels a line covers and how wide
    // take_segment searches.
    if (scratch_) scratch_->setlinestyle(width, style);
    if (inner_) inner_->setlinestyle(width, style);
}

}  // namespace quaverna
