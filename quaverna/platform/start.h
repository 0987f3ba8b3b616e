#pragma once
// Starting a device, with the reason when it does not start, for programs
// of one's own (the toolkit's programs test the plain bool and ok()).
#include "quaverna/fileio/language_level.h"
#include <string>

#include "quaverna/fileio/result.h"

namespace quaverna {

class Window;
class Canvas;

// Window::open, and why no window opened: no display was found, the window
// system refused, or the window was made headless.
Result open_window(Window& window, const std::string& caption, int width, int height);

// Whether the canvas could make its surfaces (drawing on one that could not
// is ignored).
Result canvas_ready(const Canvas& canvas);

}  // namespace quaverna
