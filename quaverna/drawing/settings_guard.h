#pragma once
// Guards that put things back at the end of a scope: one variable (a
// global the drawing core keeps), or a painter's drawing settings.
#include "quaverna/fileio/language_level.h"
#include <utility>

#include "quaverna/drawing/bgipaint.h"

namespace quaverna {

// Keeps a variable's value for the rest of a scope, optionally setting a
// new one meanwhile:
//
//     const KeepValue<QV_Paint*> keep(drawTool, this);  // drawTool is this
//     // ... at the end of the scope drawTool is what it was before
template <class T>
class KeepValue {
public:
    explicit KeepValue(T& variable) : variable_(variable), saved_(variable) {}
    KeepValue(T& variable, T now) : KeepValue(variable) { variable_ = std::move(now); }
    ~KeepValue() { variable_ = std::move(saved_); }
    KeepValue(const KeepValue&) = delete;
    KeepValue& operator=(const KeepValue&) = delete;

private:
    T& variable_;
    T saved_;
};

// Keeps a painter's drawing settings for the rest of a scope:
//
//     PaintSettingsGuard keep(painter);
//     graf.show_axes(...);   // changes colour, font and justification
//     // ... at the end of the scope they are what they were before
//
// Saved and put back: pen colour (palette or RGB), fill style and colour
// (palette or RGB),
// line width and style (each only if it had been set since the device was
// attached), the fill flag, text justification, text scale and the loaded
// stroke font. The view (zoom, scroll, mirror, rotation) is not touched.
// Putting the settings back sends them to the device again, so a call
// recorder lists those calls.
class PaintSettingsGuard {
public:
    explicit PaintSettingsGuard(QV_Paint& painter)
        : painter_(painter), device_settings_(painter.settings()), font_(BGI_Font::current_font()), fill_(painter.fill),
          hjust_(painter.hjust), vjust_(painter.vjust), mult_x_(painter.mult_x), mult_y_(painter.mult_y),
          div_x_(painter.div_x), div_y_(painter.div_y) {}
    ~PaintSettingsGuard() {
        painter_.apply(device_settings_);
        BGI_Font::restore_font(font_);
        painter_.fill = fill_;
        painter_.hjust = hjust_;
        painter_.vjust = vjust_;
        painter_.mult_x = mult_x_;
        painter_.mult_y = mult_y_;
        painter_.div_x = div_x_;
        painter_.div_y = div_y_;
    }
    PaintSettingsGuard(const PaintSettingsGuard&) = delete;
    PaintSettingsGuard& operator=(const PaintSettingsGuard&) = delete;

private:
    QV_Paint& painter_;
    To_Paint::Settings device_settings_;
    BGI_Font::Saved font_;
    int fill_, hjust_, vjust_;
    uint8_t mult_x_, mult_y_, div_x_, div_y_;
};

}  // namespace quaverna
