/*
 * Finds the files a script depends on and replays the script when one of them is written. The loop
 * sets the watch, plays, then waits for a change, a key or the window's close. A change can also
 * arrive during the run, through the callback handed to play, and the result then says a replay is
 * due.
 */
#include "apps/dosplay/watch.h"

#include <fcntl.h>

#include <cstdio>

#include "apps/common/script_source.h"
#include "apps/dosplay/play.h"
#include "quaverna/platform/console.h"
#include "quaverna/platform/datafile.h"
#include "quaverna/script/slang.h"

namespace quaverna::dosplay {

std::vector<std::string> script_files(const std::string& script) {
    std::vector<std::string> files = {script};
    std::set<std::string> seen = {script};
    constexpr size_t kMaxFiles = 64;
    // The list grows while it is walked, so files found are searched in turn; seen keeps scripts
    // that name each other from looping.
    for (size_t i = 0; i < files.size() && files.size() < kMaxFiles; ++i) {
        Result unread;
        const int fd = open_regular_file(files[i], unread);
        if (fd < 0) continue;
        std::string text;
        const bool small = read_whole(fd, text, Slang::kMaxProgram - 1);
        close(fd);
        if (!small) continue;
        for (size_t q = text.find('"'); q != std::string::npos && files.size() < kMaxFiles;) {
            const size_t e = text.find_first_of("\"\n", q + 1);
            // A quote left open on its line names nothing; the search goes on at the next quote
            // after the line's end.
            if (e == std::string::npos || text[e] != '"') {
                q = e == std::string::npos ? e : text.find('"', e);
                continue;
            }
            const std::string named = text.substr(q + 1, e - q - 1);
            std::string path = named.empty() ? named : find_data_file(named);
            // A script it plays may be beside it, as play looks there too.
            const size_t slash = files[i].rfind('/');
            if (!path.empty() && access(path.c_str(), F_OK) != 0 && slash != std::string::npos &&
                named.find('/') == std::string::npos)
                path = files[i].substr(0, slash + 1) + named;
            if (!path.empty() && !seen.count(path) && access(path.c_str(), R_OK) == 0 && !exists_but_is_no_file(path)) {
                seen.insert(path);
                files.push_back(path);
            }
            q = text.find('"', e + 1);
        }
    }
    return files;
}

int watch(const Session& s) {
    const Options& o = s.options;
    Window window(o.headless);
    FileWatch files;
    for (;;) {
        // Set before the run, so a save made meanwhile is noticed, and worked out anew each time,
        // as the edited script may name other files.
        files.watch(script_files(find_data_file(o.script)));
        const RunResult r = play(o.script, s, window, [&files] { return files.changed(0); });
        std::fflush(stdout);  // the messages of this replay, while the next is awaited
        // A key that stopped the script ends the watch as well.
        if (r.broken || window_close_requested()) return 0;
        // When a replay is due, the run has already used up the change, and waiting here would ask
        // for a second save.
        while (!r.replay_due) {
            if (window_close_requested()) return 0;
            if (s.trace && window.is_open()) s.trace->answer_clicks(window);
            if (console_kbhit()) {
                console_getch();
                return 0;
            }
            if (files.changed(20)) break;
        }
    }
}

}  // namespace quaverna::dosplay
