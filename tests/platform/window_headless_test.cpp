/*
 * Checks that a Window without a display stays harmless, whether headless mode was asked for or no
 * display can be reached. Each test sets up one such cause and hands the window to expect_inert,
 * which goes through its calls and expects them to return at once with nothing to report.
 */
#include <gtest/gtest.h>

#include <cstdlib>
#include <optional>
#include <string>

#include "quaverna/platform/canvas.h"
#include "quaverna/platform/keys.h"
#include "quaverna/platform/screen16.h"
#include "quaverna/platform/window.h"

using namespace quaverna;

namespace {

// Sets or removes an environment variable for one scope.
class EnvGuard {
public:
    EnvGuard(const char* name, const char* value) : name_(name) {
        if (const char* old = std::getenv(name)) old_ = old;
        if (value) setenv(name, value, 1);
        else unsetenv(name);
    }
    ~EnvGuard() {
        // A variable that was unset before is removed again rather than left empty.
        if (old_) setenv(name_, old_->c_str(), 1);
        else unsetenv(name_);
    }

private:
    // Only the pointer is kept, so the name must outlive the guard, as a literal does.
    const char* name_;
    std::optional<std::string> old_;
};

void expect_inert(Window& w) {
    EXPECT_FALSE(w.open("nobody sees this", 320, 200));
    EXPECT_TRUE(w.is_headless());
    EXPECT_FALSE(w.is_open());
    EXPECT_EQ(window_keys(), nullptr);
    Screen16 s;
    Canvas c(20, 20);
    w.show(s);
    w.show(c);
    EXPECT_EQ(w.poll_event().type, Event::Nothing);
    EXPECT_EQ(w.wait_event().type, Event::Close);  // at once, never a hang
    EXPECT_FALSE(w.key_waiting());
    EXPECT_EQ(w.read_key(true), -1);
    w.detach();
    w.close();
}

TEST(WindowHeadless, AskedForItOpensNothing) {
    Window w(true);
    expect_inert(w);
}

TEST(WindowHeadless, NoDisplayMeansHeadlessWithoutAnError) {
    EnvGuard display("DISPLAY", nullptr), wayland("WAYLAND_DISPLAY", nullptr), driver("SDL_VIDEODRIVER", nullptr);
    Window w;
    expect_inert(w);
}

TEST(WindowHeadless, UnreachableDisplayMeansHeadless) {
    EnvGuard display("DISPLAY", ":65000"), wayland("WAYLAND_DISPLAY", nullptr), driver("SDL_VIDEODRIVER", nullptr);
    Window w;
    expect_inert(w);
}

}  // namespace
