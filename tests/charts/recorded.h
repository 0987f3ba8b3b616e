#pragma once
// Reading a Recorder's calls back as the figures a test asserts on.
#include <vector>

#include "quaverna/platform/recorder.h"

using namespace quaverna;

struct Segment {
    int x1, y1, x2, y2;
    PenState pen;
    friend bool operator==(const Segment& a, const Segment& b) {
        return a.x1 == b.x1 && a.y1 == b.y1 && a.x2 == b.x2 && a.y2 == b.y2;
    }
};

// Every lineto as a segment from the position before it.
inline std::vector<Segment> segments(const Recorder& r) {
    std::vector<Segment> out;
    int x = 0, y = 0;
    for (const RecordedCall& c : r.calls()) {
        if (c.op == RecordedCall::Op::lineto) out.push_back({x, y, c.x(), c.y(), c.pen});
        if (c.op == RecordedCall::Op::moveto || c.op == RecordedCall::Op::lineto) {
            x = c.x();
            y = c.y();
        }
    }
    return out;
}

inline std::vector<RecordedCall> calls_of(const Recorder& r, RecordedCall::Op op) {
    std::vector<RecordedCall> out;
    for (const RecordedCall& c : r.calls())
        if (c.op == op) out.push_back(c);
    return out;
}

inline bool has_segment(const std::vector<Segment>& all, Segment s) {
    for (const Segment& a : all)
        if (a == s) return true;
    return false;
}
