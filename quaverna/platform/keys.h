#pragma once
// Where key presses come from besides the terminal: an open window
// registers itself here, and the console's key wait and key test ask it
// first. With no window registered, only the controlling terminal counts.
#include "quaverna/fileio/language_level.h"

namespace quaverna {

class KeySource {
public:
    virtual ~KeySource() = default;
    // True when a key press is waiting; never blocks.
    virtual bool key_waiting() = 0;
    // Takes the next key press; with wait set, blocks until one comes or
    // the window is closed. Returns the key's character code, or -1 when
    // there is none (no key without waiting, or the window was closed).
    virtual int read_key(bool wait) = 0;
};

// Registers the window (nullptr to unregister). Not owned.
void set_window_keys(KeySource* source);
KeySource* window_keys();

// Set when the user asks for a window to close (it is then gone); a
// running script stops on it as on a key. Cheap to read from any thread.
void note_window_close_request();
bool window_close_requested();
// Forgets a close request, for a program that goes on with a new window.
void forget_window_close_request();

}  // namespace quaverna
