#include "quaverna/platform/start.h"

#include <SDL2/SDL.h>

#include <cstdlib>

#include "quaverna/platform/canvas.h"
#include "quaverna/platform/window.h"

namespace quaverna {

namespace {

bool set(const char* name) {
    const char* v = std::getenv(name);
    return v != nullptr && *v != '\0';
}

}  // namespace

Result open_window(Window& window, const std::string& caption, int width, int height) {
    const bool headless_before = window.is_headless();
    if (window.open(caption.c_str(), width, height)) return Result();
    if (headless_before) return Result::failure("", "the window was made headless; nothing is shown");
    if (!set("DISPLAY") && !set("WAYLAND_DISPLAY"))
        return Result::failure("", "no display (neither DISPLAY nor WAYLAND_DISPLAY is set)");
    const char* why = SDL_GetError();
    return Result::failure("", std::string("the window system did not open a window") +
                                   (why != nullptr && *why != '\0' ? std::string(": ") + why : std::string()));
}

Result canvas_ready(const Canvas& canvas) {
    if (canvas.ok()) return Result();
    return Result::failure("", "the canvas of " + std::to_string(canvas.image_width()) + " x " +
                                   std::to_string(canvas.image_height()) +
                                   " pixels could not be made (out of memory?)");
}

}  // namespace quaverna
