#pragma once
// The strokes of one pen joined and put in an order that keeps the pen up
// for as short a way as can be found quickly: what a pen plotter spends most
// of its time on when strokes come in drawing order.
//
// A stroke is a polyline of points; a stroke of one point is a dot (the pen
// lowered and lifted in place). Coordinates are of any unit, the same on
// both axes.
#include <vector>

namespace quaverna {

struct PlotXY {
    double x = 0, y = 0;
};

using PlotLine = std::vector<PlotXY>;

// How strokes are ordered.
enum class StrokeOrder {
    drawing,   // as drawn: each stroke as it came, none joined, none turned
    greedy,    // joined; then always the nearest stroke end next, turned to start there
    improved,  // greedy, then bettered by 2-opt moves (reversing runs of strokes)
};

// The segments of the strokes, each drawn once (a segment drawn again, either
// way, and segments of no length are dropped; so are dots drawn twice), then
// joined wherever they meet end to end: through each point, straight ahead
// is preferred. Dots stay dots. Points within `snap` of each other count
// as one.
std::vector<PlotLine> join_strokes(const std::vector<PlotLine>& strokes, double snap = 1e-6);

// Puts strokes in the given order for a pen that starts at `from` (for
// StrokeOrder::drawing they stay as they are). Returns where the pen ends.
// The nearest end is found through a grid of the ends, so the greedy order
// takes about n log n time; the 2-opt moves look at runs of up to a few
// dozen strokes and at those that join an end to one of its eight nearest,
// and stop when a round betters nothing (or after a bounded amount of work:
// the same result every time).
PlotXY order_strokes(std::vector<PlotLine>& strokes, PlotXY from, StrokeOrder order);

// The length of the pen-up moves: from `from` to the first stroke, and
// from the end of each stroke to the start of the next. `end`, when given,
// is set to the pen's last position.
double pen_up_travel(const std::vector<PlotLine>& strokes, PlotXY from, PlotXY* end = nullptr);

// The length drawn with the pen down.
double pen_down_length(const std::vector<PlotLine>& strokes);

}  // namespace quaverna
