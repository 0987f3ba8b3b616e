#include "quaverna/platform/window.h"

#include <SDL.h>
#include <dlfcn.h>
#include <cairo.h>

#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <string>

#include "quaverna/platform/cairolib.h"
#include "quaverna/platform/canvas.h"
#include "quaverna/platform/runtime_library.h"
#include "quaverna/platform/screen16.h"

namespace quaverna {

namespace {

// SDL is loaded when the first window opens, not when the program starts:
// it brings dozens of libraries (sound, input, the window systems) that a
// headless run never uses and that would cost it most of its start-up.
#define QV_SDL_FUNCTIONS(X) \
    X(CreateRenderer) \
    X(CreateTexture) \
    X(CreateWindow) \
    X(DestroyRenderer) \
    X(DestroyTexture) \
    X(DestroyWindow) \
    X(GetRendererOutputSize) \
    X(GetError) \
    X(GetTicks) \
    X(GetWindowSize) \
    X(InitSubSystem) \
    X(PollEvent) \
    X(QueryTexture) \
    X(Quit) \
    X(QuitSubSystem) \
    X(RenderClear) \
    X(RenderCopy) \
    X(RenderPresent) \
    X(SetHint) \
    X(SetRenderDrawColor) \
    X(UpdateTexture) \
    X(WaitEventTimeout) \
    X(WasInit)

struct SdlApi {
#define QV_SDL_POINTER(name) decltype(&::SDL_##name) name = nullptr;
    QV_SDL_FUNCTIONS(QV_SDL_POINTER)
#undef QV_SDL_POINTER
};
SdlApi sdl;

// False when the library or one of its functions is missing: the program
// then runs headless.
bool load_sdl() {
    static const bool loaded =
        load_library("libSDL2-2.0.so.0", "SDL_", sdl, [](SdlApi& table, auto look) { QV_SDL_FUNCTIONS(QV_LOOK_UP) });
    return loaded;
}

constexpr uint32_t kPumpEveryMs = 10;
constexpr uint32_t kRefreshEveryMs = 40;
constexpr size_t kMaxQueued = 256;

struct Fit {
    int x, y, w, h;
};

// The largest rectangle of the image's proportions centred in the area.
Fit fit(int image_w, int image_h, int area_w, int area_h) {
    if (image_w <= 0 || image_h <= 0 || area_w <= 0 || area_h <= 0)
        return {0, 0, std::max(area_w, 1), std::max(area_h, 1)};
    int w = area_w, h = int(int64_t(image_h) * area_w / image_w);
    if (h > area_h) {
        h = area_h;
        w = int(int64_t(image_w) * area_h / image_h);
    }
    w = std::max(w, 1);
    h = std::max(h, 1);
    return {(area_w - w) / 2, (area_h - h) / 2, w, h};
}

// Scan codes of the old keyboard for keys that have no character.
int old_scan_code(SDL_Keycode sym) {
    switch (sym) {
    case SDLK_F1: return 59;
    case SDLK_F2: return 60;
    case SDLK_F3: return 61;
    case SDLK_F4: return 62;
    case SDLK_F5: return 63;
    case SDLK_F6: return 64;
    case SDLK_F7: return 65;
    case SDLK_F8: return 66;
    case SDLK_F9: return 67;
    case SDLK_F10: return 68;
    case SDLK_HOME: return 71;
    case SDLK_UP: return 72;
    case SDLK_PAGEUP: return 73;
    case SDLK_LEFT: return 75;
    case SDLK_RIGHT: return 77;
    case SDLK_END: return 79;
    case SDLK_DOWN: return 80;
    case SDLK_PAGEDOWN: return 81;
    case SDLK_INSERT: return 82;
    case SDLK_DELETE: return 83;
    default: return 0;
    }
}

// The video drivers that give a window someone sees, from the environment;
// empty when there is no display. Left alone, SDL would fall back to its
// off-screen driver and "open" windows nobody sees.
std::string display_drivers() {
    if (const char* chosen = std::getenv("SDL_VIDEODRIVER")) return chosen;
    std::string drivers;
    if (std::getenv("WAYLAND_DISPLAY")) drivers = "wayland";
    if (std::getenv("DISPLAY")) drivers += drivers.empty() ? "x11" : ",x11";
    return drivers;
}

// A window destroyed from outside (xdotool windowclose, a window manager's
// kill) makes every later request about it fail (BadWindow, BadDrawable, or
// an extension's own code such as GLXBadDrawable, whose number is given out
// at run time), which the X library's own handler answers by ending the
// program. Where the window system is X, an error is taken as the window's
// close instead: the script stops as on a close, and the player goes on
// without the window. (SDL's probes that expect errors set handlers of
// their own for the moment.)
struct XErrorMirror {  // the X library's XErrorEvent, which is part of its ABI
    int type;
    void* display;
    unsigned long resourceid;
    unsigned long serial;
    unsigned char error_code;
    unsigned char request_code;
    unsigned char minor_code;
};
using XErrorHandlerFn = int (*)(void*, XErrorMirror*);
int (*g_x_sync)(void*, int) = nullptr;
volatile bool g_window_lost = false;
void* g_lost_display = nullptr;

int on_x_error(void* display, XErrorMirror*) {
    g_window_lost = true;
    g_lost_display = display;
    return 0;
}

void take_x_errors() {
    // Only the library SDL loaded for its X driver: none is loaded here.
    void* x11 = dlopen("libX11.so.6", RTLD_NOW | RTLD_NOLOAD | RTLD_LOCAL);
    if (!x11) return;
    using SetHandler = XErrorHandlerFn (*)(XErrorHandlerFn);
    auto set = reinterpret_cast<SetHandler>(dlsym(x11, "XSetErrorHandler"));
    g_x_sync = reinterpret_cast<int (*)(void*, int)>(dlsym(x11, "XSync"));
    if (set) set(on_x_error);
    dlclose(x11);  // SDL keeps it loaded
}

// The errors of closing a lost window are taken while the handler above is
// still there: SDL gives the X library its own handler back when it stops.
void settle_lost_window() {
    if (g_lost_display && g_x_sync) g_x_sync(g_lost_display, 0);
    g_lost_display = nullptr;
    g_window_lost = false;
}

// SDL keeps some of its helpers (the message bus) until the last
// subsystem goes, and only SDL_Quit lets them go.
void stop_video(bool started) {
    if (started) sdl.QuitSubSystem(SDL_INIT_VIDEO);
    if (sdl.WasInit(SDL_INIT_EVERYTHING) == 0) sdl.Quit();
}

}  // namespace

Window::Window(bool headless) : headless_(headless) {}

Window::~Window() {
    close();
    if (video_started_) stop_video(true);
}

bool Window::open(const char* caption, int w, int h) {
    if (window_) close();
    if (headless_) return false;
    const std::string drivers = display_drivers();
    if (drivers.empty() || !load_sdl()) {
        headless_ = true;
        return false;
    }
    if (!video_started_) {
        sdl.SetHint(SDL_HINT_VIDEODRIVER, drivers.c_str());
        // Ctrl+C must stay an interrupt, not become a window event.
        sdl.SetHint(SDL_HINT_NO_SIGNAL_HANDLERS, "1");
        sdl.SetHint(SDL_HINT_RENDER_SCALE_QUALITY, "0");
        if (sdl.InitSubSystem(SDL_INIT_VIDEO) != 0) {
            stop_video(false);
            headless_ = true;
            return false;
        }
        video_started_ = true;
        take_x_errors();
    }
    w = std::clamp(w, 1, 16384);
    h = std::clamp(h, 1, 16384);
    window_ = sdl.CreateWindow(caption ? caption : "", SDL_WINDOWPOS_CENTERED, SDL_WINDOWPOS_CENTERED, w, h,
                               SDL_WINDOW_RESIZABLE);
    if (window_) {
        renderer_ = sdl.CreateRenderer(window_, -1, 0);
        if (!renderer_) renderer_ = sdl.CreateRenderer(window_, -1, SDL_RENDERER_SOFTWARE);
    }
    if (!renderer_) {
        close();
        headless_ = true;
        return false;
    }
    g_window_lost = false;
    // What show() gave before the window opened, else white.
    last_screen_.clear();
    canvas_version_ = ~uint64_t(0);
    if (!take_pixels() && image_w_ == 0) {
        image_w_ = w;
        image_h_ = h;
        argb_.assign(size_t(w) * h, 0xFFFFFF);
    }
    set_window_keys(this);
    last_pump_ = last_refresh_ = sdl.GetTicks();
    present();
    return true;
}

void Window::close() {
    if (window_keys() == this) set_window_keys(nullptr);
    if (texture_) sdl.DestroyTexture(texture_);
    if (renderer_) sdl.DestroyRenderer(renderer_);
    if (window_) sdl.DestroyWindow(window_);
    texture_ = nullptr;
    renderer_ = nullptr;
    window_ = nullptr;
}

void Window::show(const Screen16& screen) {
    screen_ = &screen;
    canvas_ = nullptr;
    last_screen_.clear();
    refresh(true);
}

void Window::show(Canvas& canvas) {
    canvas_ = &canvas;
    screen_ = nullptr;
    canvas_version_ = ~uint64_t(0);
    refresh(true);
}

void Window::detach() {
    screen_ = nullptr;
    canvas_ = nullptr;
}

// Copies the watched device's picture when it changed since the last copy.
bool Window::take_pixels() {
    if (screen_) {
        const uint8_t* src = screen_->pixels();
        const size_t n = size_t(Screen16::kWidth) * Screen16::kHeight;
        if (last_screen_.size() == n && std::memcmp(last_screen_.data(), src, n) == 0) return false;
        last_screen_.assign(src, src + n);
        image_w_ = Screen16::kWidth;
        image_h_ = Screen16::kHeight;
        argb_.resize(n);
        for (size_t i = 0; i < n; ++i) argb_[i] = kEgaColours[src[i] & 15];
        return true;
    }
    if (canvas_) {
        if (canvas_version_ == canvas_->version()) return false;
        canvas_version_ = canvas_->version();
        cairo_surface_t* image = canvas_->image_surface();
        if (!image) return false;
        image_w_ = canvas_->image_width();
        image_h_ = canvas_->image_height();
        argb_.resize(size_t(image_w_) * image_h_);
        const unsigned char* data = cairo.image_surface_get_data(image);
        const int stride = cairo.image_surface_get_stride(image);
        if (!data) return false;
        for (int y = 0; y < image_h_; ++y)
            std::memcpy(argb_.data() + size_t(y) * image_w_, data + size_t(y) * stride, size_t(image_w_) * 4);
        return true;
    }
    return false;
}

void Window::refresh(bool force) {
    if (!window_) return;
    const uint32_t now = sdl.GetTicks();
    if (!force && now - last_refresh_ < kRefreshEveryMs) return;
    last_refresh_ = now;
    if (take_pixels() || force) present();
}

void Window::present() {
    if (!renderer_ || image_w_ <= 0 || image_h_ <= 0) return;
    int tw = 0, th = 0;
    if (texture_) sdl.QueryTexture(texture_, nullptr, nullptr, &tw, &th);
    if (!texture_ || tw != image_w_ || th != image_h_) {
        if (texture_) sdl.DestroyTexture(texture_);
        texture_ =
            sdl.CreateTexture(renderer_, SDL_PIXELFORMAT_RGB888, SDL_TEXTUREACCESS_STREAMING, image_w_, image_h_);
        if (!texture_) return;
    }
    sdl.UpdateTexture(texture_, nullptr, argb_.data(), image_w_ * 4);
    int ow = 0, oh = 0;
    sdl.GetRendererOutputSize(renderer_, &ow, &oh);
    const Fit f = fit(image_w_, image_h_, ow, oh);
    const SDL_Rect dst = {f.x, f.y, f.w, f.h};
    sdl.SetRenderDrawColor(renderer_, 64, 64, 64, 255);
    sdl.RenderClear(renderer_);
    sdl.RenderCopy(renderer_, texture_, nullptr, &dst);
    sdl.RenderPresent(renderer_);
}

void Window::handle_close() {
    if (window_keys() == this) note_window_close_request();
    events_.push_back({Event::Close});
    close();
}

void Window::pump(bool force) {
    if (!window_) return;
    const uint32_t now = sdl.GetTicks();
    if (!force && now - last_pump_ < kPumpEveryMs) return;
    last_pump_ = now;
    SDL_Event e;
    while (window_ && sdl.PollEvent(&e)) {
        if (g_window_lost) break;
        switch (e.type) {
        case SDL_QUIT: handle_close(); break;
        case SDL_WINDOWEVENT:
            if (e.window.event == SDL_WINDOWEVENT_CLOSE) handle_close();
            else if (e.window.event == SDL_WINDOWEVENT_EXPOSED || e.window.event == SDL_WINDOWEVENT_SIZE_CHANGED)
                present();
            break;
        case SDL_MOUSEBUTTONDOWN: {
            if (e.button.which == SDL_TOUCH_MOUSEID) break;
            if (e.button.button != SDL_BUTTON_LEFT && e.button.button != SDL_BUTTON_RIGHT) break;
            int ww = 0, wh = 0;
            sdl.GetWindowSize(window_, &ww, &wh);
            const Fit f = fit(image_w_, image_h_, ww, wh);
            Event ev;
            ev.type = e.button.button == SDL_BUTTON_LEFT ? Event::LeftButton : Event::RightButton;
            ev.x = std::clamp(int(int64_t(e.button.x - f.x) * image_w_ / f.w), 0, std::max(image_w_ - 1, 0));
            ev.y = std::clamp(int(int64_t(e.button.y - f.y) * image_h_ / f.h), 0, std::max(image_h_ - 1, 0));
            events_.push_back(ev);
            break;
        }
        case SDL_TEXTINPUT: {
            // Printable keys come here, already shifted by the keyboard layout.
            const unsigned char c = static_cast<unsigned char>(e.text.text[0]);
            if (c >= 32 && c < 127) events_.push_back({Event::Key, 0, 0, c});
            break;
        }
        case SDL_KEYDOWN: {
            const SDL_Keycode sym = e.key.keysym.sym;
            const bool ctrl = e.key.keysym.mod & KMOD_CTRL;
            int code = -1;
            if (sym == SDLK_RETURN || sym == SDLK_KP_ENTER) code = 13;
            else if (sym == SDLK_ESCAPE) code = 27;
            else if (sym == SDLK_BACKSPACE) code = 8;
            else if (sym == SDLK_TAB) code = 9;
            else if (ctrl && sym >= SDLK_a && sym <= SDLK_z) code = sym - SDLK_a + 1;
            if (code >= 0) {
                events_.push_back({Event::Key, 0, 0, code});
            } else if (const int scan = old_scan_code(sym)) {
                events_.push_back({Event::Key, 0, 0, 0});
                events_.push_back({Event::Key, 0, 0, scan});
            }
            break;
        }
        default: break;
        }
    }
    if (window_ && g_window_lost) {  // destroyed from outside: a close
        handle_close();
        settle_lost_window();
    }
    // A program that never takes its events must not grow the queue forever.
    while (events_.size() > kMaxQueued) events_.pop_front();
    refresh(false);
}

Event Window::poll_event() {
    pump(false);
    if (events_.empty()) return {};
    const Event e = events_.front();
    events_.pop_front();
    return e;
}

Event Window::wait_event() {
    for (;;) {
        pump(true);
        if (!events_.empty()) {
            const Event e = events_.front();
            events_.pop_front();
            return e;
        }
        if (!window_) return {Event::Close};
        sdl.WaitEventTimeout(nullptr, int(kRefreshEveryMs));
    }
}

bool Window::take_button(Event* e) {
    pump(false);
    auto b = std::find_if(events_.begin(), events_.end(),
                          [](const Event& x) { return x.type == Event::LeftButton || x.type == Event::RightButton; });
    if (b == events_.end()) return false;
    *e = *b;
    events_.erase(b);
    return true;
}

bool Window::key_waiting() {
    pump(false);
    return std::any_of(events_.begin(), events_.end(), [](const Event& e) { return e.type == Event::Key; });
}

int Window::read_key(bool wait) {
    for (;;) {
        pump(true);
        auto key = std::find_if(events_.begin(), events_.end(), [](const Event& e) { return e.type == Event::Key; });
        if (key != events_.end()) {
            const int code = key->key;
            events_.erase(key);
            return code;
        }
        if (!wait || !window_) return -1;
        sdl.WaitEventTimeout(nullptr, int(kRefreshEveryMs));
    }
}

std::string Window::system_reason() {
    if (!load_sdl()) return "the window library (libSDL2-2.0.so.0) could not be loaded";
    const char* why = sdl.GetError();
    return why != nullptr ? why : "";
}

}  // namespace quaverna
