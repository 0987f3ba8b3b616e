/*
 * Splits a run's messages into lines and paints them in white on a black band across the top of
 * the screen, over whatever the script drew.
 */
#include "apps/dosplay/overlay.h"

#include <vector>

#include "quaverna/drawing/bgipaint.h"
#include "quaverna/platform/errorcode.h"

namespace quaverna::dosplay {

void show_messages(Screen16& screen, const std::string& messages) {
    std::vector<std::string> lines;
    size_t start = 0;
    // A newline ends a line and starts none: "a\nb\n" gives two lines, not three.
    while (start < messages.size()) {
        size_t end = messages.find('\n', start);
        if (end == std::string::npos) end = messages.size();
        lines.push_back(messages.substr(start, end - start));
        start = end + 1;
    }
    if (lines.empty()) return;
    QV_Paint painter(&screen);
    painter.load("litt.chr");
    if (qv_error_code != 0) return;  // no font: the console has the messages
    const int step = 16;
    painter.setfillstyle(1, 0);
    painter.setcolor(0);
    painter.fill = 1;
    // Two lines give a band from y 0 to 38, with text at 16 and 32.
    painter.rectangle(0, 0, Screen16::kWidth - 1, step * int(lines.size()) + 6);
    painter.setcolor(15);
    for (size_t i = 0; i < lines.size(); ++i) painter.outtextxy(6, step * int(i + 1), lines[i].c_str(), 0);
}

}  // namespace quaverna::dosplay
