#pragma once
// One run of a script on a fresh screen, and what the runs of the program
// share.
#include <functional>
#include <memory>
#include <optional>
#include <string>

#include "apps/dosplay/options.h"
#include "apps/dosplay/trace.h"
#include "quaverna/platform/window.h"

namespace quaverna::dosplay {

struct Session {
    Options options;
    // The script's text, for a script that is no file on disk: standard
    // input, read once and kept for replays.
    std::optional<std::string> stdin_script;
    int stdin_error = 0;  // why it could not be read, if it could not
    // With --trace: the lines of the run, and who drew what, kept for the clicks.
    std::unique_ptr<PlayerTrace> trace;
};

struct RunResult {
    bool script_ok = false;
    bool saved = true;
    bool broken = false;
    bool replay_due = false;
};

// One run: graphics on, a new interpreter, the script loaded and played,
// its messages over the picture, the picture saved, the interpreter
// destroyed, graphics off. The window is opened when it is not yet.
RunResult play(const std::string& name, const Session& s, Window& window,
               std::function<bool()> replay_wanted = nullptr);

// The key wait after a picture: with nothing to see it, the user is told
// why.
void wait_after_picture(const Session& s, Window& window);

}  // namespace quaverna::dosplay
