#pragma once
// A window that shows a Screen16 or a Canvas, scaled to fit with its
// proportions kept, and reports mouse buttons, keys and its closing.
//
// Headless (asked for, or no display): open() opens nothing and shows no
// error, show() does nothing, wait_event() reports Close at once and no key
// ever comes, so a program runs to its end and can save its picture.
//
// While open, the window is the console's key source (set_window_keys).
// show() may come before open(). After show(), the window keeps watching
// that device: whenever events are polled or waited for, it redraws from it
// if the picture changed, at most every 40 ms, and at once when the window
// is uncovered. The device must therefore outlive the window or be let go
// with detach() first.
// Polling is cheap: the window system is asked at most every 10 ms.
#include "quaverna/fileio/language_level.h"

#include <cstdint>
#include <deque>
#include <string>
#include <vector>

#include "quaverna/platform/keys.h"

struct SDL_Window;
struct SDL_Renderer;
struct SDL_Texture;

namespace quaverna {

class Screen16;
class Canvas;

struct Event {
    enum Type { Nothing, LeftButton, RightButton, Key, Close };
    Type type = Nothing;
    int x = 0, y = 0;  // image coordinates of a button press
    // A key's character code; keys without one (arrows, function keys...)
    // come as 0 followed by a second Key event with the old keyboard scan
    // code, as the console of the old system delivered them.
    int key = 0;
};

class Window : public KeySource {
public:
    explicit Window(bool headless = false);
    ~Window() override;
    Window(const Window&) = delete;
    Window& operator=(const Window&) = delete;

    // Opens a window of w x h pixels with the caption; false when headless.
    bool open(const char* caption, int w, int h);
    void close();
    bool is_open() const { return window_ != nullptr; }
    // Asked for, or found when open() could not reach a display.
    bool is_headless() const { return headless_; }
    // The window system's own words on the last failure (empty if none).
    static std::string system_reason();

    void show(const Screen16& screen);
    void show(Canvas& canvas);
    void detach();

    // The next event, or one of type Nothing when there is none.
    Event poll_event();
    // Blocks until an event comes; Close when the window is closed or there
    // is none.
    Event wait_event();

    // The first mouse button press waiting, taken from the events (keys
    // and the others stay); false when there is none.
    bool take_button(Event* e);

    // KeySource
    bool key_waiting() override;
    int read_key(bool wait) override;

private:
    void pump(bool force);
    void handle_close();
    void refresh(bool force);
    void present();
    bool take_pixels();

    bool headless_;
    SDL_Window* window_ = nullptr;
    SDL_Renderer* renderer_ = nullptr;
    SDL_Texture* texture_ = nullptr;
    int image_w_ = 0, image_h_ = 0;
    std::vector<uint32_t> argb_;
    std::vector<uint8_t> last_screen_;
    const Screen16* screen_ = nullptr;
    Canvas* canvas_ = nullptr;
    uint64_t canvas_version_ = 0;
    std::deque<Event> events_;
    uint32_t last_pump_ = 0;
    uint32_t last_refresh_ = 0;
    bool video_started_ = false;
};

}  // namespace quaverna
