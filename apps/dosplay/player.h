#pragma once
// The player's interpreter: a key pressed or the window closed while the
// script runs stops it, and the messages are kept to be shown on the screen
// afterwards.
#include <chrono>
#include <functional>
#include <string>

#include "quaverna/gfxscript/oopic.h"

namespace quaverna::dosplay {

class Player : public OOPic {
public:
    using OOPic::OOPic;

    // Called before every statement, so it costs a count down and nothing
    // more; the clock is read every few dozen statements and the window and
    // the terminal are asked every few milliseconds, soon enough for a key
    // to feel instant.
    void terminate() override;
    // pause(ms): the picture so far in the window, then the wait, which a
    // key or the window's close ends at once with "User break". Without a
    // window the script goes on at once, unless --real-time asks to wait.
    void wait(double ms) override;
    // On the console, and kept for the screen.
    void error_report(const char* message) override;

    // The loader's message for a script refused before loading, with the
    // system's reason when there is one.
    void refuse(const std::string& name, int code, int err = 0);

    // While the script waits for input (a line, a pipe), a key or a close
    // of the window, or a change under --watch, stops the wait; the
    // script then stops at once. Keys typed on the terminal are the line.
    bool wait_broken();
    // After the run: a key pressed, or the window closed, during a long
    // last statement (no look for a while) is a break too, not the answer
    // to the key wait after it. A key just after quick statements is left
    // for that wait: it was meant for it.
    void last_look();

    std::string messages;
    int errors = 0;
    bool broken = false;  // stopped by a key or the window's close
    // Under --watch: true when a file changed, so the script is stopped to
    // be played again.
    std::function<bool()> replay_wanted;
    bool replay_due = false;
    // Shows the picture drawn so far; false when there is no window.
    std::function<bool()> present;
    bool real_time = false;  // --real-time: pause waits without a window too

private:
    static constexpr double kLongestPause = 1e9;  // ms; more would overflow the clock
    static constexpr auto kLongStatement = std::chrono::milliseconds(250);
    static constexpr int kStatementsPerLook = 64;
    static constexpr auto kLookEvery = std::chrono::milliseconds(2);

    // A key waiting, or the window closed: the script stops with "User
    // break" (true).
    bool take_break();

    int countdown_ = 1;
    std::chrono::steady_clock::time_point next_look_{};
};

}  // namespace quaverna::dosplay
