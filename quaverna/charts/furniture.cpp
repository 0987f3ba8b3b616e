// The chart's furniture beside the axes: logarithmic axes, axis and chart
// titles, and the legend.
#include <algorithm>

#include "quaverna/charts/graf.h"
#include "quaverna/drawing/settings_guard.h"

namespace quaverna {

namespace {

// The product is formed before the division and the result truncated: 7 x 3 / 2 gives 10. A zero
// divisor counts as 1.
int scaled(int v, int mult, int div) { return v * mult / (div == 0 ? 1 : div); }

// Gives back what the furniture changes on the painter to draw itself.
class FurnitureScope {
public:
    // marker_size is kept by hand beside the guard, because show_legend overwrites it for each
    // entry with a marker.
    explicit FurnitureScope(Graf& g) : g_(g), settings_(g), marker_size_(g.marker_size) {}
    ~FurnitureScope() { g_.marker_size = marker_size_; }
    FurnitureScope(const FurnitureScope&) = delete;
    FurnitureScope& operator=(const FurnitureScope&) = delete;

private:
    Graf& g_;
    PaintSettingsGuard settings_;
    int16_t marker_size_;
};

}  // namespace

void Graf::set_log_axes(int mask) { set_log_labels(mask); }

// Stored until show_titles draws it; an empty text takes the title away.
void Graf::set_axis_title(int which, const std::string& text, int turned) {
    const int slot = slot_of(which);
    if (slot < 0) return;
    axis_title_[slot] = Title{text, turned};
}

void Graf::set_chart_title(const std::string& text) { chart_title_ = text; }

// Pixels that the labels stick out from their axis, 0 for a missing axis or one without labels.
// show_titles puts the titles beyond this distance.
int Graf::label_reach(int slot) {
    const HV_Axes* a = axis[slot].get();
    if (a == nullptr) return 0;
    // Labels stand one (unscaled) capital height off the axis, as
    // HV_Axes::get_label_pos puts them, and reach out by their height or,
    // turned against the axis, by their width.
    const int across = scaled(top, mult_y, div_y);
    int widest = 0;
    for (const std::string& l : a->labels) widest = std::max(widest, gettextwidth_scaled(l.c_str()));
    if (a->n_labels == 0) return 0;
    // True when the text runs parallel to the axis, so that only its height points outward. With
    // top 8, a scale of 1 and labels 30 wide, the reach is then 16, and 38 otherwise.
    const bool along = (a->vertical != 0) == (a->text_dir != 0);
    return top + (along ? across : widest);
}

void Graf::show_titles(int label_colour, int mask) {
    bool any = !chart_title_.empty();
    for (int slot = 0; slot < 4; ++slot) any = any || ((mask & (1 << slot)) && !axis_title_[slot].text.empty());
    if (!any) return;
    const FurnitureScope keep(*this);
    setcolor(label_colour);
    const int gap = std::max(2, top / 2);
    const int across = scaled(top, mult_y, div_y);
    int top_reach = 0;  // above the plot rectangle: a top axis, its title
    // By slot, the same points that show_axes hands to the axes, so titles and axes line up.
    const loc origins[4] = {loc(clip_x1, clip_y2 + 1), loc(clip_x1, clip_y1), loc(clip_x1, clip_y1),
                            loc(clip_x2 + 1, clip_y1)};
    for (int slot = 0; slot < 4; ++slot) {
        const int bit = 1 << slot;
        const HV_Axes* a = axis[slot].get();
        if (!(mask & bit) || a == nullptr) continue;
        const int reach = label_reach(slot) + gap;
        // A top axis without a title still pushes the chart title up by its labels.
        if (bit == AXIS_TOP) top_reach = reach;
        const Title& t = axis_title_[slot];
        if (t.text.empty()) continue;
        const loc o = origins[slot];
        const char* text = t.text.c_str();
        switch (bit) {
        case AXIS_BOTTOM:
            hjust = 1, vjust = 2;
            outtextxy(o.x + a->length / 2, o.y + reach, text, 0);
            break;
        case AXIS_TOP:
            hjust = 1, vjust = 0;
            outtextxy(o.x + a->length / 2, o.y - reach, text, 0);
            // With reach 20, across 8 and gap 4 the chart title starts from 32.
            top_reach = reach + across + gap;
            break;
        default: {
            const bool left = bit == AXIS_LEFT;
            if (t.turned) {
                // Turned text runs upward; its capitals reach toward -x from
                // the baseline (vjust 0), or toward +x from a top line
                // (vjust 2).
                hjust = 1;
                vjust = left ? 0 : 2;
                outtextxy(left ? o.x - reach : o.x + reach, o.y + a->length / 2, text, 1);
            } else {
                // An unturned title goes above the upper end of its axis, so the reach of the
                // labels plays no part here.
                hjust = left ? 2 : 0;
                vjust = 0;
                outtextxy(o.x + (left ? gap : -gap), o.y - top - gap, text, 0);
            }
        }
        }
    }
    if (!chart_title_.empty()) {
        hjust = 1;
        vjust = 0;
        // Capped because the cast to 8 bits would wrap: a scale of 200 doubled is 400, which would
        // come out as 144.
        mult_x = uint8_t(std::min(255, 2 * mult_x));
        mult_y = uint8_t(std::min(255, 2 * mult_y));
        // Room under the baseline for the descenders of the doubled text.
        outtextxy((clip_x1 + clip_x2) / 2, clip_y1 - top_reach - gap - top / 2, chart_title_.c_str(), 0);
    }
}

// Captures marker_size and settings() as they are now, and show_legend draws the sample with them,
// so call this while the pen of the series is set.
void Graf::add_legend(const std::string& text, int type, int marker) {
    legend_.push_back(LegendEntry{text, type, marker, marker_size, settings()});
}

// Sizes a box from the font and the widest text, then draws the frame and one row per entry. The
// entries are used up by the call. A font that fails to load does not stop the drawing; it is
// reported at the end.
Result Graf::show_legend(int where, int frame_colour, int text_colour, int fill_colour, int x, int y) {
    Result font = load_font(HV_Axes::kLabelFont);
    if (legend_.empty()) return font;
    const FurnitureScope keep(*this);
    // With h = 8, pad is 6, a sample 24 and a row 14, so three entries with texts up to 40 wide
    // take a box of 82 x 48.
    const int h = std::max(4, scaled(top, mult_y, div_y));  // one capital, as drawn
    const int pad = h / 2 + 2;
    const int sample = std::max(16, 3 * h);
    const int row = h + pad;
    int widest = 0;
    for (const LegendEntry& e : legend_) widest = std::max(widest, gettextwidth_scaled(e.text.c_str()));
    const int w = pad + sample + pad + widest + pad;
    const int height = pad + int(legend_.size()) * row;
    const int margin = 4;
    int bx = x, by = y;
    // Any other value of where leaves the box at the caller's x and y. The comparisons need both
    // top corners numbered before both bottom ones.
    if (where >= LEGEND_TOP_LEFT && where <= LEGEND_BOTTOM_RIGHT) {
        const bool right = where == LEGEND_TOP_RIGHT || where == LEGEND_BOTTOM_RIGHT;
        const bool bottom = where >= LEGEND_BOTTOM_LEFT;
        bx = right ? clip_x2 - margin - w : clip_x1 + margin;
        by = bottom ? clip_y2 - margin - height : clip_y1 + margin;
    }
    setcolor(frame_colour);
    setlinestyle(1, 0);
    if (fill_colour >= 0) {
        setfillstyle(1, fill_colour);
        fill = 1;
    } else {
        fill = 0;
    }
    rectangle(bx, by, bx + w, by + height);
    for (std::size_t i = 0; i < legend_.size(); ++i) {
        const LegendEntry& e = legend_[i];
        const int cy = by + pad + int(i) * row + h / 2;
        const int x0 = bx + pad, x1 = x0 + sample, mid = (x0 + x1) / 2;
        // These settings replace the legend's own, which is why the text colour and justification
        // are set again in each row.
        apply(e.pen);
        if (e.type == CHART_LINE || e.type == CHART_LINE_MARKER) {
            moveto(x0, cy);
            lineto(x1, cy);
        }
        if (e.type == CHART_MARKER || e.type == CHART_LINE_MARKER) {
            // Held below half a row so that markers of neighbouring rows stay apart: a row of 14
            // allows at most 6.
            marker_size = int16_t(std::max(1, std::min<int>(e.marker_size, row / 2 - 1)));
            show_marker(e.marker, loc(mid, cy));
        }
        if (e.type == CHART_BAR || e.type == CHART_BAR3D || e.type == CHART_STACKED) {
            fill = 1;
            rectangle(mid - h / 2, cy - h / 2, mid + h / 2, cy + h / 2);
        }
        setcolor(text_colour);
        hjust = 0;
        vjust = 1;
        outtextxy(x1 + pad, cy, e.text.c_str(), 0);
    }
    legend_.clear();
    if (!font) return Result::failure(font.file(), "the legend's font did not load: " + font.reason());
    return Result();
}

}  // namespace quaverna
