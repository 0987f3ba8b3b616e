/*
 * Draws one axis, its line, ticks and labels, through the painter that drawTool points at. The
 * side, orientation and text direction stored by set_type steer the rest: which way positions run,
 * where the labels stand and how they are justified. draw_axe paints the line and ticks first,
 * then changes the colour and writes the labels. While drawTool is null nothing is drawn, and
 * show_labels still reports success.
 */
#include "quaverna/charts/hv_axes.h"

namespace quaverna {

QV_Paint* drawTool = nullptr;

void HV_Axes::set_type(int side, int vertical, int text_dir) {
    this->side = sat16(side);
    this->vertical = sat16(vertical);
    this->text_dir = sat16(text_dir);
}

// A vertical axis counts positions upward while y grows downward, so a position is taken off the
// bottom end: origin.y 10, length 200 and position 50 give y 160. Side 0 is left of or below the
// axis, side 1 right of or above it. An index outside label_pos gives the origin itself.
loc HV_Axes::get_label_pos(loc origin, int i) {
    if (i < 0 || i >= int(label_pos.size())) return origin;
    int s = side == 0 ? 1 : -1;
    int h = getheight();
    if (vertical) return loc(origin.x - s * h, origin.y + length - label_pos[i]);
    return loc(origin.x + label_pos[i], origin.y + s * h);
}

void HV_Axes::show_axe(loc origin, int colour, int thickness, int tick_thickness) {
    if (!drawTool) return;
    setlinestyle(thickness, 0);
    drawTool->setcolor(colour);
    if (vertical) line(origin.x, origin.y, origin.x, origin.y + length);
    else line(origin.x, origin.y, origin.x + length, origin.y);
    setlinestyle(tick_thickness, 0);
    auto ticks = [&](const std::vector<int16_t>& positions, int reach) {
        for (int p : positions) {
            if (vertical) {
                int y = origin.y + length - p;
                line(origin.x - reach, y, origin.x + reach, y);
            } else {
                int x = origin.x + p;
                line(x, origin.y + reach, x, origin.y - reach);
            }
        }
    };
    ticks(label_pos, 4);
    ticks(tick_pos, 2);
}

bool HV_Axes::show_labels(loc origin) {
    // (h, v) justification, so that the text stands outside the plot area.
    static const int kJustify[2][2][2][2] = {
        // horizontal text: horizontal axis, vertical axis; side 0, side 1
        {{{1, 2}, {1, 0}}, {{2, 1}, {0, 1}}},
        // turned text
        {{{2, 1}, {0, 1}}, {{1, 0}, {1, 2}}},
    };
    const int* hv = kJustify[text_dir != 0][vertical != 0][side != 0];
    // Cleared first so that an earlier failure is not taken for one of this load. The font must be
    // loaded before the loop because get_label_pos spaces the labels by its height.
    qv_error_code = QV_NO_ERROR;
    load(kLabelFont);
    const bool font_ok = qv_error_code == QV_NO_ERROR || n_labels == 0;
    settextjustify(hv[0], hv[1]);
    // Label positions run from 1 to length + 1, so a horizontal axis ends
    // one pixel further for its labels than for its line: counting from the
    // line's end would drop the last label of every automatic axis.
    for (int i = 0; i < n_labels; ++i) {
        loc p = get_label_pos(origin, i);
        if (vertical ? origin.y + length < p.y : origin.x + length + 1 < p.x) break;
        outtextxy(p.x, p.y, labels[i].c_str(), text_dir);
    }
    return font_ok || !drawTool;
}

bool HV_Axes::draw_axe(loc origin, int axis_colour, int label_colour, int thickness, int tick_thickness) {
    show_axe(origin, axis_colour, thickness, tick_thickness);
    // show_labels sets no colour of its own, so the change has to come between the two calls.
    if (drawTool) drawTool->setcolor(label_colour);
    return show_labels(origin);
}

void HV_Axes::load(const char* name) {
    if (drawTool) drawTool->load(name);
}

void HV_Axes::settextjustify(int h, int v) {
    if (!drawTool) return;
    drawTool->hjust = h;
    drawTool->vjust = v;
}

int HV_Axes::gettextwidth(const char* text) { return drawTool ? drawTool->gettextwidth(text) : 0; }

void HV_Axes::outtextxy(int x, int y, const char* text, int dir) {
    if (drawTool) drawTool->outtextxy(x, y, text, dir);
}

int HV_Axes::getheight() { return drawTool ? drawTool->top : 0; }

void draw_tool_setlinestyle(int thickness, int style) {
    if (drawTool) drawTool->setlinestyle(thickness, style);
}

void draw_tool_line(int x1, int y1, int x2, int y2) {
    if (!drawTool) return;
    drawTool->moveto(x1, y1);
    drawTool->lineto(x2, y2);
}

void HV_Axes::setlinestyle(int thickness, int style) { draw_tool_setlinestyle(thickness, style); }

void HV_Axes::line(int x1, int y1, int x2, int y2) { draw_tool_line(x1, y1, x2, y2); }

}  // namespace quaverna
