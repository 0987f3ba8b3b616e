#pragma once
// One device made of two: every call goes to both, so a program can show a
// drawing and keep its call list at the same time. The current position is
// read from the first.
#include "quaverna/platform/device.h"

namespace quaverna {

class TeeDevice : public Device {
public:
    TeeDevice(Device& first, Device& second) : a_(first), b_(second) {}

    void moveto(int x, int y) override { a_.moveto(x, y), b_.moveto(x, y); }
    void lineto(int x, int y) override { a_.lineto(x, y), b_.lineto(x, y); }
    void drawpoly(int n, const int* points) override { a_.drawpoly(n, points), b_.drawpoly(n, points); }
    void fillpoly(int n, const int* points) override { a_.fillpoly(n, points), b_.fillpoly(n, points); }
    void putpixel(int x, int y) override { a_.putpixel(x, y), b_.putpixel(x, y); }
    int getx() override { return a_.getx(); }
    int gety() override { return a_.gety(); }
    void setcolor(int index) override { a_.setcolor(index), b_.setcolor(index); }
    void setcolor_RGB(int r, int g, int b) override { a_.setcolor_RGB(r, g, b), b_.setcolor_RGB(r, g, b); }
    void setfillstyle(int style, int index) override { a_.setfillstyle(style, index), b_.setfillstyle(style, index); }
    void setlinestyle(int width, int style) override { a_.setlinestyle(width, style), b_.setlinestyle(width, style); }

private:
    Device& a_;
    Device& b_;
};

}  // namespace quaverna
