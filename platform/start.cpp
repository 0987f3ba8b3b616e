/*
 * Turns a failed opening of a window or making of a canvas into a Result whose text says why.
 */
#include "quaverna/platform/start.h"

#include <cstdlib>

#include "quaverna/platform/canvas.h"
#include "quaverna/platform/window.h"

namespace quaverna {

namespace {

bool set(const char* name) {
    const char* v = std::getenv(name);
    // A variable set to an empty text counts as not set.
    return v != nullptr && *v != '\0';
}

}  // namespace

Result open_window(Window& window, const std::string& caption, int width, int height) {
    // Taken before open is called, so the answer describes the window as the caller handed it
    // over.
    const bool headless_before = window.is_headless();
    if (window.open(caption.c_str(), width, height)) return Result();
    if (headless_before) return Result::failure("", "the window was made headless; nothing is shown");
    // The display is blamed only when both names are missing; otherwise the system's own reason is
    // passed on.
    if (!set("DISPLAY") && !set("WAYLAND_DISPLAY"))
        return Result::failure("", "no display (neither DISPLAY nor WAYLAND_DISPLAY is set)");
    const std::string why = Window::system_reason();
    return Result::failure("", "the window system did not open a window" + (why.empty() ? "" : ": " + why));
}

Result canvas_ready(const Canvas& canvas) {
    if (canvas.ok()) return Result();
    return Result::failure("", "the canvas of " + std::to_string(canvas.image_width()) + " x " +
                                   std::to_string(canvas.image_height()) +
                                   " pixels could not be made (out of memory?)");
}

}  // namespace quaverna
