/*
 * Keeps up to four chart axes in slots 0 to 3, turning an axis bit into its slot to store or find
 * one. Label formats and the logarithmic mask are held apart from the axes, so they outlive a
 * replaced axis and relabel applies them to the next automatic one.
 */
#include "quaverna/charts/axes2.h"

namespace quaverna {

int Axes2::slot_of(int which) {
    switch (which) {
    case AXIS_BOTTOM: return 0;
    case AXIS_LEFT: return 1;
    case AXIS_TOP: return 2;
    case AXIS_RIGHT: return 3;
    default: return -1;
    }
}

void Axes2::set_axe(int which, int length, double min, double max, int n_labels, const int* label_pos, int n_ticks,
                    const int* tick_pos, const char* const* labels, int text_dir) {
    int slot = slot_of(which);
    if (slot < 0) return;
    auto made = std::make_unique<HV_Axes>(length, min, max, n_labels, label_pos, n_ticks, tick_pos, labels);
    // Bottom and left carry their labels on the outer side 0, top and right
    // on side 1.
    made->set_type(slot >= 2, slot % 2, text_dir);
    axis[slot] = std::move(made);
    // Equal limits mean a manual axis, whose given positions and texts must not be recomputed.
    if (min != max) relabel(slot, min, max);
}

void Axes2::relabel(int slot, double min, double max) {
    HV_Axes& a = *axis[slot];
    // This must precede set_format, which labels again by the kind of the last labelling.
    if (log_mask_ & (1 << slot)) a.calc_log_labels(min, max);
    // Labels again in the slot's format when it is not the plain one.
    if (a.format() != label_format_[slot]) a.set_format(label_format_[slot]);
}

bool Axes2::set_label_format(int which, const std::string& format) {
    const int slot = slot_of(which);
    if (slot < 0 || !Axe::format_ok(format)) return false;
    label_format_[slot] = format;
    if (axis[slot] && axis[slot]->automatic) axis[slot]->set_format(format);
    return true;
}

// An axis already in place keeps its labels until set_axe builds it anew. Higher bits are dropped:
// 21 becomes 5.
void Axes2::set_log_labels(int mask) { log_mask_ = mask & 15; }

HV_Axes* Axes2::get_axe(int which) const {
    int slot = slot_of(which);
    return slot < 0 ? nullptr : axis[slot].get();
}

bool Axes2::show(loc origin, int axis_colour, int label_colour, int thickness, int tick_thickness, int mask) {
    bool ok = true;
    for (int slot = 0; slot < 4; ++slot) {
        // ok stands last, so an axis is still drawn after an earlier one failed.
        if ((mask & (1 << slot)) && axis[slot])
            ok = axis[slot]->draw_axe(origin, axis_colour, label_colour, thickness, tick_thickness) && ok;
    }
    return ok;
}

void Axes2::setlinestyle(int thickness, int style) { draw_tool_setlinestyle(thickness, style); }

void Axes2::line(int x1, int y1, int x2, int y2) { draw_tool_line(x1, y1, x2, y2); }

}  // namespace quaverna
