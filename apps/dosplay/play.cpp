#include "apps/dosplay/play.h"

#include <sys/stat.h>

#include <cstdio>
#include <utility>
#include <vector>

#include "apps/common/pictures.h"
#include "apps/common/script_source.h"
#include "apps/dosplay/overlay.h"
#include "apps/dosplay/player.h"
#include "apps/dosplay/watch.h"
#include "quaverna/platform/console.h"
#include "quaverna/platform/datafile.h"
#include "quaverna/platform/heap.h"
#include "quaverna/platform/screen16.h"

namespace quaverna::dosplay {

namespace {

constexpr char kNoDisplay[] = "no display: picture drawn, not shown; press a key, or use --save\n";

void report_failures(const std::vector<Result>& failed) {
    for (const Result& r : failed) std::fprintf(stderr, "dosplay: cannot write %s\n", r.message().c_str());
}

// The --save files of a run that are not the script or a file it plays:
// a save there would put a picture or a call list in place of a script.
// Those are named on standard error.
std::vector<std::string> saves_beside(const std::string& script, const std::vector<std::string>& saves) {
    std::vector<std::pair<dev_t, ino_t>> played;
    if (!saves.empty() && script != "-")
        for (const std::string& f : script_files(find_data_file(script))) {
            struct stat st {};
            if (stat(f.c_str(), &st) == 0 && S_ISREG(st.st_mode)) played.emplace_back(st.st_dev, st.st_ino);
        }
    std::vector<std::string> kept;
    for (const std::string& path : saves) {
        struct stat st {};
        bool is_played = false;
        if (stat(path.c_str(), &st) == 0)
            for (const auto& p : played) is_played |= p.first == st.st_dev && p.second == st.st_ino;
        if (is_played)
            std::fprintf(stderr, "dosplay: cannot write %s: it is the script played or a file it plays\n",
                         path.c_str());
        else kept.push_back(path);
    }
    return kept;
}

}  // namespace

RunResult play(const std::string& name, const Session& s, Window& window, std::function<bool()> replay_wanted) {
    const Options& o = s.options;
    Screen16 screen;
    screen.initgraph();
    const std::vector<std::string> saves = saves_beside(name, o.saves);
    ScreenPictures pictures(screen, saves, o.scale, o.plot);
    const std::string caption = "QUAVERNA script player: " + name;
    if (window.is_open() || window.open(caption.c_str(), Screen16::kWidth, Screen16::kHeight)) window.show(screen);

    RunResult r;
    auto pic =
        std::make_unique<Player>(s.trace ? s.trace->begin(pictures.device(), pictures.calls()) : pictures.device());
    if (s.trace) s.trace->attach(*pic);
    pic->replay_wanted = std::move(replay_wanted);
    pic->real_time = o.real_time;
    pic->present = [&window, &screen] {
        if (!window.is_open()) return false;
        window.show(screen);
        return true;
    };
    set_console_wait_break([p = pic.get()] { return p->wait_broken(); });
    // What the run takes, its kept calls and the memos of its texts too,
    // is counted from here; a block past the budget is refused, and the
    // statement that asked stops with "Memory allocation error".
    heap_set_budget(heap_in_use() + o.memory);
    const bool from_stdin = name == "-" && o.script == "-";
    if (from_stdin && s.stdin_script) {
        r.script_ok = pic->run_text(*s.stdin_script, name);
    } else if (from_stdin) {
        pic->refuse(name, E_FILE, s.stdin_error);  // unreadable, or more than a script may hold
    } else {
        const std::string path = find_data_file(name);
        if (exists_but_is_no_file(path)) {
            pic->refuse(path, E_NO_FILE);
        } else {
            std::optional<std::string> program = pic->load_program(path);
            r.script_ok = program && pic->basic(std::move(*program)) == 1;
        }
    }
    if (r.script_ok) pic->last_look();
    set_console_wait_break(nullptr);
    heap_set_budget(0);  // the messages and the files are written whatever it took
    r.script_ok &= pic->errors == 0;
    r.broken = pic->broken;
    r.replay_due = pic->replay_due;
    show_messages(screen, pic->messages);

    const std::vector<Result> failed = pictures.save();
    report_failures(failed);
    r.saved = failed.empty() && saves.size() == o.saves.size();
    if (s.trace) s.trace->end();
    pic.reset();
    // The window keeps the last picture it took: the whole of it, messages
    // included, before the screen goes.
    if (window.is_open()) window.show(screen);
    window.detach();
    screen.closegraph();
    return r;
}

void wait_after_picture(const Session& s, Window& window) {
    if (!s.options.headless && !window.is_open() && !window_close_requested()) console_write(kNoDisplay);
    if (window_close_requested()) return;
    if (s.trace && window.is_open()) s.trace->wait_key(window);
    else console_getch();
}

}  // namespace quaverna::dosplay
