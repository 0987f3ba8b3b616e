#pragma once
// dosplay's menu: the two demo scripts, a script file the user names, or
// the end.
namespace quaverna::dosplay {

struct Session;

// Until the choice to end, the end of the input or the window's close; the
// exit status: 1 when a --save file could not be written.
int menu(const Session& s);

}  // namespace quaverna::dosplay
