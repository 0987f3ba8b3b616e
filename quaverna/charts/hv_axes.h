#pragma once
// A drawn horizontal or vertical axis, and drawTool, the painter every axis draws through.
#include "quaverna/fileio/language_level.h"
#include "quaverna/charts/axe.h"
#include "quaverna/drawing/bgipaint.h"

namespace quaverna {

// The painter every axis draws through. Whoever draws a chart points it at
// the painter that draws (the chart demo and the chart statements do); while
// it is null the axes draw nothing.
extern QV_Paint* drawTool;

// The line hooks of both HV_Axes and Axes2: drawTool's line style, and a
// move and a line on drawTool; nothing while it is null.
void draw_tool_setlinestyle(int thickness, int style);
void draw_tool_line(int x1, int y1, int x2, int y2);

// An Axe drawn as a horizontal or vertical axis: the line, major ticks at the
// label positions, minor ticks, and the labels in the stroke font "litt.chr"
// on the outer side. An axis is placed by its origin: the left end of a
// horizontal axis, the top end of a vertical one; positions on a vertical
// axis count upward from its bottom end.
class HV_Axes : public Axe {
public:
    using Axe::Axe;

    void set_type(int side, int vertical, int text_dir);
    // One font height off the axis, on the side given by set_type.
    loc get_label_pos(loc origin, int i) override;
    void show_axe(loc origin, int colour, int thickness, int tick_thickness);
    // Stops at the first label that lies past the axis end. False when
    // the label font (kLabelFont) did not load for labels to be drawn.
    bool show_labels(loc origin);
    bool draw_axe(loc origin, int axis_colour, int label_colour, int thickness, int tick_thickness);

    // The stroke font every axis writes its labels in.
    static constexpr const char* kLabelFont = "litt.chr";

    // The drawing hooks; each acts on drawTool.
    virtual void load(const char* name);
    virtual void settextjustify(int h, int v);
    virtual int gettextwidth(const char* text);
    virtual void outtextxy(int x, int y, const char* text, int dir);
    // The capital height of the painter's font.
    virtual int getheight();
    virtual void setlinestyle(int thickness, int style);
    virtual void line(int x1, int y1, int x2, int y2);

    int16_t side = 0;      // 0 below / left of the axis, 1 above / right
    int16_t vertical = 0;  // 0 horizontal, 1 vertical
    int16_t text_dir = 0;  // handed to the font: 0 horizontal text
};

}  // namespace quaverna
