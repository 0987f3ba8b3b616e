#include "quaverna/platform/console.h"

#include <cerrno>
#include <chrono>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <fcntl.h>
#include <poll.h>
#include <pthread.h>
#include <termios.h>
#include <unistd.h>

#include "quaverna/platform/keys.h"

namespace quaverna {

namespace {

std::function<void(std::string_view)> g_sink;
std::function<bool(std::string&)> g_input;
std::function<bool()> g_wait_break;
bool g_wait_broken = false;
// Standard input read by the console itself, so that a wait can poll it
// with what is already buffered known.
struct Input {
    std::string buffered;
    size_t at = 0;
    bool ended = false;
};
Input g_stdin;

// Waits for fd to be readable, asking the break test between short polls;
// false when it stopped the wait.
bool wait_readable(int fd) {
    g_wait_broken = false;
    if (!g_wait_break || fd < 0) return true;
    std::fflush(stdout);  // what the script wrote before it waits is seen
    constexpr int kAskEveryMs = 10;
    for (;;) {
        if (g_wait_break()) {
            g_wait_broken = true;
            return false;
        }
        pollfd p{fd, POLLIN, 0};
        const int n = poll(&p, 1, kAskEveryMs);
        if (n > 0 || (n < 0 && errno != EINTR)) return true;  // bytes, an end or an error: read says which
    }
}

// The next byte of standard input, -1 at its end, -2 when the wait broke.
int next_input_byte() {
    if (g_stdin.at < g_stdin.buffered.size()) return static_cast<unsigned char>(g_stdin.buffered[g_stdin.at++]);
    if (g_stdin.ended) return -1;
    if (!wait_readable(STDIN_FILENO)) return -2;
    char buf[4096];
    ssize_t n;
    do {
        n = read(STDIN_FILENO, buf, sizeof buf);
    } while (n < 0 && errno == EINTR);
    if (n <= 0) {
        g_stdin.ended = true;
        return -1;
    }
    g_stdin.buffered.assign(buf, size_t(n));
    g_stdin.at = 1;
    return static_cast<unsigned char>(buf[0]);
}
// The keys the host gives (set_console_keys): the engine's, the page's, a
// test's; read instead of the window's and the terminal's.
KeySource* g_host_keys = nullptr;

// The controlling terminal. fd -2: not looked for yet, -1: there is none.
struct Terminal {
    int fd = -2;
    termios saved{};
    volatile sig_atomic_t raw = 0;
    bool key_pending = false;
    std::chrono::steady_clock::time_point last_poll{};
};
Terminal g_tty;

void restore_now() {
    if (g_tty.raw && g_tty.fd >= 0) {
        // Moved to the background since, the program would be stopped for
        // giving the terminal its mode back (SIGTTOU); blocked, it is not.
        sigset_t ttou, old;
        sigemptyset(&ttou);
        sigaddset(&ttou, SIGTTOU);
        pthread_sigmask(SIG_BLOCK, &ttou, &old);
        tcsetattr(g_tty.fd, TCSANOW, &g_tty.saved);  // async-signal-safe
        pthread_sigmask(SIG_SETMASK, &old, nullptr);
        g_tty.raw = 0;
    }
}

void on_signal(int sig) {
    restore_now();
    std::signal(sig, SIG_DFL);
    std::raise(sig);
}

// Only signals nobody else has taken: the terminal is restored, then the
// signal does what it would have done.
void install_signal_handlers() {
    for (int sig : {SIGINT, SIGTERM, SIGHUP, SIGQUIT}) {
        struct sigaction old {};
        if (sigaction(sig, nullptr, &old) == 0 && old.sa_handler == SIG_DFL) {
            struct sigaction sa {};
            sa.sa_handler = on_signal;
            sigemptyset(&sa.sa_mask);
            sigaction(sig, &sa, nullptr);
        }
    }
}

bool open_terminal() {
    if (g_tty.fd == -2) {
        g_tty.fd = open("/dev/tty", O_RDWR | O_NOCTTY | O_CLOEXEC);
        if (g_tty.fd >= 0 && tcgetattr(g_tty.fd, &g_tty.saved) != 0) {
            close(g_tty.fd);
            g_tty.fd = -1;
        }
        if (g_tty.fd >= 0) {
            std::atexit(restore_now);
            install_signal_handlers();
        }
    }
    return g_tty.fd >= 0;
}

void enter_raw() {
    if (g_tty.raw) return;
    termios t = g_tty.saved;
    t.c_lflag &= ~tcflag_t(ICANON | ECHO);
    t.c_cc[VMIN] = 1;
    t.c_cc[VTIME] = 0;
    if (tcsetattr(g_tty.fd, TCSANOW, &t) == 0) g_tty.raw = 1;
}

// False for a program run in the background (dosplay script.vec &): there
// the terminal belongs to the shell, and touching its mode or reading it
// would stop the program (SIGTTOU, SIGTTIN). Its keys are not ours then.
bool terminal_in_foreground() { return open_terminal() && tcgetpgrp(g_tty.fd) == getpgrp(); }

bool terminal_key_waiting() {
    if (!terminal_in_foreground()) return false;
    if (g_tty.key_pending) return true;
    // A statement loop asks this millions of times a second; the terminal
    // only needs to be asked often enough for a key press to feel instant.
    auto now = std::chrono::steady_clock::now();
    if (now - g_tty.last_poll < std::chrono::milliseconds(3)) return false;
    g_tty.last_poll = now;
    enter_raw();
    pollfd p{g_tty.fd, POLLIN, 0};
    g_tty.key_pending = poll(&p, 1, 0) > 0 && (p.revents & POLLIN);
    return g_tty.key_pending;
}

int terminal_read_key() {
    if (!terminal_in_foreground()) return -1;  // no key of ours to wait for
    enter_raw();
    unsigned char c = 0;
    ssize_t n;
    do {
        n = read(g_tty.fd, &c, 1);
    } while (n < 0 && errno == EINTR);
    g_tty.key_pending = false;
    // Back to the line mode, so that a menu read next shows what is typed.
    // A second byte of the same key stays queued for the next test.
    restore_now();
    return n == 1 ? c : -1;
}

}  // namespace

void console_clear() {
    if (!g_sink && isatty(STDOUT_FILENO)) {
        std::fputs("\x1b[2J\x1b[H", stdout);
        std::fflush(stdout);
    }
}

int console_getch() {
    std::fflush(stdout);
    if (g_host_keys) return g_host_keys->read_key(true);
    KeySource* w = window_keys();
    if (!w) return terminal_read_key();
    if (!open_terminal()) return w->read_key(true);
    // Both at once: the window is asked between short waits on the terminal
    // (when the program has it: it may be moved to the background and back).
    for (;;) {
        const bool tty = terminal_in_foreground();
        if (tty && g_tty.key_pending) return terminal_read_key();
        const int key = w->read_key(false);
        if (key >= 0) return key;
        if (window_keys() != w) return -1;  // closed
        if (tty) enter_raw();
        pollfd p{tty ? g_tty.fd : -1, POLLIN, 0};
        if (poll(&p, 1, 10) > 0 && (p.revents & POLLIN)) return terminal_read_key();
    }
}

bool console_kbhit() {
    if (g_host_keys) return g_host_keys->key_waiting();
    KeySource* w = window_keys();
    return (w && w->key_waiting()) || terminal_key_waiting();
}

void console_drop_typeahead() {
    if (g_host_keys) {
        while (g_host_keys->key_waiting()) g_host_keys->read_key(false);
        return;
    }
    if (KeySource* w = window_keys())
        while (w->key_waiting()) w->read_key(false);
    if (terminal_in_foreground()) {
        tcflush(g_tty.fd, TCIFLUSH);
        g_tty.key_pending = false;
    }
}

bool console_lines_from_terminal() {
    if (!open_terminal()) {
        g_input = [](std::string&) { return false; };
        return false;
    }
    g_input = [](std::string& line) {
        restore_now();
        bool any = false;
        char c;
        ssize_t n;
        while (wait_readable(g_tty.fd) && ((n = read(g_tty.fd, &c, 1)) == 1 || (n < 0 && errno == EINTR))) {
            if (n != 1) continue;
            any = true;
            if (c == '\n') break;
            line.push_back(c);
        }
        if (!line.empty() && line.back() == '\r') line.pop_back();
        if (g_wait_broken) line.clear();
        return any && !g_wait_broken;
    };
    return true;
}

void console_write(std::string_view text) {
    if (g_sink) {
        g_sink(text);
        return;
    }
    std::fwrite(text.data(), 1, text.size(), stdout);
}

bool console_read_line(std::string& line) {
    line.clear();
    std::fflush(stdout);
    restore_now();
    g_wait_broken = false;
    if (g_input) return g_input(line) && !g_wait_broken;
    int c;
    bool any = false;
    // A line without an end (a device's endless bytes) stops at the longest
    // string the language holds.
    constexpr size_t kMaxLine = size_t(1) << 24;
    g_wait_broken = false;
    while (line.size() < kMaxLine && (c = next_input_byte()) >= 0) {
        any = true;
        if (c == '\n') break;
        line.push_back(char(c));
    }
    if (!line.empty() && line.back() == '\r') line.pop_back();
    if (g_wait_broken) {
        line.clear();
        return false;
    }
    return any;
}

void set_console_wait_break(std::function<bool()> broken) { g_wait_break = std::move(broken); }
bool console_wait_broken() { return g_wait_broken; }
bool console_wait_readable(int fd) { return wait_readable(fd); }
bool console_wait_can_break() { return bool(g_wait_break); }

void console_restore_terminal() { restore_now(); }

void set_console_sink(std::function<void(std::string_view)> sink) { g_sink = std::move(sink); }
void set_console_keys(KeySource* keys) { g_host_keys = keys; }
void set_console_input(std::function<bool(std::string&)> input) { g_input = std::move(input); }

}  // namespace quaverna
