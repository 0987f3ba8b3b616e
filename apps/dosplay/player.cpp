#include "apps/dosplay/player.h"

#include <algorithm>
#include <cstdint>
#include <cstring>
#include <thread>

#include "quaverna/platform/console.h"
#include "quaverna/platform/heap.h"
#include "quaverna/platform/keys.h"
#include "quaverna/platform/window.h"

namespace quaverna::dosplay {

void Player::terminate() {
    if (replay_due) {
        // Stopped without a message; set again for each statement, as a
        // string program clears the flag when it returns to its caller.
        error = 1;
        return;
    }
    if (--countdown_ > 0 && !look_now) return;
    look_around();
}

void Player::look_around() {
    countdown_ = kStatementsPerLook;
    // While an error unwinds, a key is left for the wait that follows.
    if (error) return;
    const auto now = std::chrono::steady_clock::now();
    if (now < next_look_ && !look_now) return;
    next_look_ = now + kLookEvery;
    // The tokenizer's memo takes blocks of its own beside the heap's:
    // its size counts against the budget all the same.
    heap_count_outside((unsigned long)memo_rest());
    if (replay_wanted && replay_wanted()) {
        replay_due = true;
        error = 1;
        return;
    }
    take_break();
}

void Player::wait(double ms) {
    if (!present || (!present() && !real_time)) return;
    const auto end =
        std::chrono::steady_clock::now() + std::chrono::microseconds(int64_t(std::min(ms, kLongestPause) * 1000));
    for (;;) {
        if (replay_wanted && replay_wanted()) {
            replay_due = true;
            error = 1;
            return;
        }
        if (take_break()) return;
        const auto now = std::chrono::steady_clock::now();
        if (now >= end) return;
        std::this_thread::sleep_for(std::min<std::chrono::steady_clock::duration>(end - now, kLookEvery * 2));
    }
}

void Player::error_report(const char* message) {
    console_write(message);
    messages += message;
    ++errors;
}

void Player::refuse(const std::string& name, int code, int err) {
    ErrorReport report;
    report.code = code;
    report.placed = true;
    report.file = name;
    if (err) report.reason = std::strerror(err);
    error_raised(report);
}

bool Player::wait_broken() {
    KeySource* w = window_keys();
    if (replay_wanted && !replay_due && replay_wanted()) replay_due = true;  // the change is taken here
    return (w && w->key_waiting()) || window_close_requested() || replay_due;
}

void Player::last_look() {
    if (!error && std::chrono::steady_clock::now() - next_look_ > kLongStatement) look_for_break();
}

bool Player::take_break() {
    if (!console_kbhit()) {
        if (!window_close_requested()) return false;
        broken = true;
        serror(E_USER_BREAK);
        return true;
    }
    console_getch();
    // The rest of the same key arrives with it: keys without a
    // character come as two codes from a window, and as an escape
    // sequence of up to six bytes from a terminal, which is asked again
    // only after a few milliseconds. Left over, a byte would end the
    // key wait that follows.
    for (int rest = 0; rest < 7; ++rest) {
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
        if (!console_kbhit()) break;
        console_getch();
    }
    broken = true;
    serror(E_USER_BREAK);
    return true;
}

}  // namespace quaverna::dosplay
