#pragma once
// One device made of several: every call goes to each, so a program can
// show a drawing and keep its call list or a vector copy at the same time.
// The current position is read from the first.
#include <vector>

#include "quaverna/platform/device.h"

namespace quaverna {

class TeeDevice : public Device {
public:
    explicit TeeDevice(std::vector<Device*> devices) : d_(std::move(devices)) {}
    TeeDevice(Device& first, Device& second) : d_{&first, &second} {}

    void moveto(int x, int y) override {
        each([&](Device& d) { d.moveto(x, y); });
    }
    void lineto(int x, int y) override {
        each([&](Device& d) { d.lineto(x, y); });
    }
    void drawpoly(int n, const int* points) override {
        each([&](Device& d) { d.drawpoly(n, points); });
    }
    void fillpoly(int n, const int* points) override {
        each([&](Device& d) { d.fillpoly(n, points); });
    }
    void putpixel(int x, int y) override {
        each([&](Device& d) { d.putpixel(x, y); });
    }
    int getx() override { return d_.front()->getx(); }
    int gety() override { return d_.front()->gety(); }
    void setcolor(int index) override {
        each([&](Device& d) { d.setcolor(index); });
    }
    void setcolor_RGB(int r, int g, int b) override {
        each([&](Device& d) { d.setcolor_RGB(r, g, b); });
    }
    void setfillstyle(int style, int index) override {
        each([&](Device& d) { d.setfillstyle(style, index); });
    }
    void setfillstyle_RGB(int style, int r, int g, int b) override {
        each([&](Device& d) { d.setfillstyle_RGB(style, r, g, b); });
    }
    void setlinestyle(int width, int style) override {
        each([&](Device& d) { d.setlinestyle(width, style); });
    }

private:
    template <class F>
    void each(F f) {
        for (Device* d : d_) f(*d);
    }
    std::vector<Device*> d_;
};

}  // namespace quaverna
