/*
 * Turns two plain start-up checks, opening a window and testing a canvas, into a Result that
 * carries a readable reason. Both try the success case first and look for the cause only after a
 * failure, taking the specific causes before the general message.
 */
#include "quaverna/platform/start.h"

#include <cstdlib>

#include "quaverna/platform/canvas.h"
#ifndef __EMSCRIPTEN__
#include "quaverna/platform/cairolib.h"  // the browser build has no cairo at all
#endif
#include "quaverna/platform/window.h"

namespace quaverna {

namespace {

// An empty variable counts as not set, so DISPLAY="" alone still leads to the no-display message.
bool set(const char* name) {
    const char* v = std::getenv(name);
    return v != nullptr && *v != '\0';
}

}  // namespace

Result open_window(Window& window, const std::string& caption, int width, int height) {
    // Read before open is called, so that the reason given below rests on the state the caller
    // handed in, whatever open does to it.
    const bool headless_before = window.is_headless();
    if (window.open(caption.c_str(), width, height)) return Result();
    if (headless_before) return Result::failure("", "the window was made headless; nothing is shown");
    if (!set("DISPLAY") && !set("WAYLAND_DISPLAY"))
        return Result::failure("", "no display (neither DISPLAY nor WAYLAND_DISPLAY is set)");
    const std::string why = Window::system_reason();
    return Result::failure("", "the window system did not open a window" + (why.empty() ? "" : ": " + why));
}

Result canvas_ready(const Canvas& canvas) {
    if (canvas.ok()) return Result();
        // A canvas that failed for want of cairo is no shortage of memory.
#ifdef __EMSCRIPTEN__
    return Result::failure("", "this build has no vector library, so no canvas");
#else
    if (!load_cairo()) return Result::failure("", kCairoMissing);
#endif
    return Result::failure("", "the canvas of " + std::to_string(canvas.image_width()) + " x " +
                                   std::to_string(canvas.image_height()) +
                                   " pixels could not be made (out of memory?)");
}

}  // namespace quaverna
