#pragma once
// The four-axis frame of a chart, and the axis bits that name its sides.
#include "quaverna/fileio/language_level.h"
#include <memory>
#include <string>

#include "quaverna/charts/hv_axes.h"

namespace quaverna {

// Axis bits of a chart frame.
enum : int { AXIS_BOTTOM = 1, AXIS_LEFT = 2, AXIS_TOP = 4, AXIS_RIGHT = 8 };

// The frame of a chart: up to four axes (bottom, left, top, right), each with
// its own range and labels. The frame owns them.
class Axes2 {
public:
    Axes2() = default;
    virtual ~Axes2() = default;

    // Builds an axis as Axe does and puts it in the slot of `which` (one of
    // the axis bits), destroying the one there before. Any other `which`
    // changes nothing.
    void set_axe(int which, int length, double min, double max, int n_labels, const int* label_pos, int n_ticks,
                 const int* tick_pos, const char* const* labels, int text_dir);
    // How the next automatic axis of a slot is labelled (and the one there
    // now, at once): its label format (Axe::format_ok; false and nothing
    // changed for a bad one or a `which` that is no axis bit) ...
    bool set_label_format(int which, const std::string& format);
    // ... and base-10 logarithmic labels for each axis of mask (the others
    // linear). Graf::set_log_axes also maps the data logarithmically.
    void set_log_labels(int mask);
    int log_labels() const { return log_mask_; }

    // The axis in the slot of `which`; null when absent or not an axis bit.
    HV_Axes* get_axe(int which) const;
    // Draws, in the order 1, 2, 4, 8, each axis of mask that exists. False
    // when an axis could not load its label font.
    bool show(loc origin, int axis_colour, int label_colour, int thickness, int tick_thickness, int mask);

    // Hooks acting on drawTool, as those of HV_Axes.
    virtual void setlinestyle(int thickness, int style);
    virtual void line(int x1, int y1, int x2, int y2);

    // Slots 0 ... 3 hold the axes of bits 1, 2, 4, 8.
    std::unique_ptr<HV_Axes> axis[4];

protected:
    static int slot_of(int which);
    // Labels the automatic axis of slot as its settings say.
    void relabel(int slot, double min, double max);

    std::string label_format_[4] = {"%g", "%g", "%g", "%g"};
    int log_mask_ = 0;
};

}  // namespace quaverna
