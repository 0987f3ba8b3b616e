#pragma once
// The messages over the picture, white on a black band at the top, as text
// written to the console appeared over the graphics of the old system.
#include <string>

#include "quaverna/platform/screen16.h"

namespace quaverna::dosplay {

// One line of the band for each line of messages; nothing without them,
// nor when the font cannot be loaded (the console has them all the same).
void show_messages(Screen16& screen, const std::string& messages);

}  // namespace quaverna::dosplay
