// dosplay: plays scripts on a freshly started 16-colour screen, from a menu
// or straight from the command line.
//
//   dosplay [OPTION]...                  the menu
//   dosplay [OPTION]... SCRIPT           SCRIPT once, no menu; exits 0 when
//                                        it ran without an error, else 1
//   dosplay [OPTION]... -                the script from standard input
//   dosplay --watch [OPTION]... SCRIPT   SCRIPT, and again on every save
//
// Each --save FILE is written after each script: .png or .pcx of the
// screen, .svg or .pdf of the same calls as vectors, .txt for the list of
// device calls, or a pen plotter's file (.hpgl, .gcode, -plot.svg,
// -plot.png). Choices are read from standard input, keys from the
// window and the terminal, so a piped menu runs through without waiting. A
// key pressed or the window closed while a script runs stops it.
//
// The heap report (quaverna/platform/heap.h) is written when the program ends, and
// not when it never started (--help, --version, a usage error).
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <cerrno>
#include <functional>
#include <memory>
#include <optional>
#include <set>
#include <string>
#include <thread>
#include <vector>

#include "apps/common/menu.h"
#include "apps/common/options.h"
#include "apps/common/pictures.h"
#include "apps/common/script_source.h"
#include "apps/dosplay/trace.h"
#include "apps/dosplay/watch.h"
#include "quaverna/fileio/standard_output.h"
#include "quaverna/gfxscript/oopic.h"
#include "quaverna/platform/console.h"
#include "quaverna/platform/datafile.h"
#include "quaverna/platform/heap.h"
#include "quaverna/platform/keys.h"
#include "quaverna/platform/screen16.h"
#include "quaverna/platform/window.h"
#include "quaverna/script/check.h"

using namespace quaverna;

namespace {

constexpr char kMenu[] =
    " QUAVERNA.GRAPHICS demo ......................... 1\r\n"
    " QUAVERNA.GRAF demo ............................. 2\r\n"
    " Play User-defined file ......................... 3\r\n"
    " Exit ........................................... 4\r\n"
    "\r\n"
    " Input your choice: ";
constexpr char kFilePrompt[] = "\r\n Input file name: ";
const char* const kDemoScript[] = {"", "calendar.vec", "graf.vec"};
constexpr size_t kMaxFileName = 79;
constexpr char kNoDisplay[] = "no display: picture drawn, not shown; press a key, or use --save\n";

constexpr char kUsage[] =
    "usage: dosplay [OPTION]... [SCRIPT | -]\n"
    "       dosplay --check SCRIPT... (- for standard input)\n"
    "\n"
    "Without SCRIPT, shows the menu: 1 calendar.vec, 2 graf.vec, 3 a script\n"
    "file you name, 4 exit. With SCRIPT, plays it once and ends with status 0\n"
    "when it ran without an error, 1 when it reported one (also inside splay,\n"
    "and \"User break\"). With -, the script is read whole from standard input\n"
    "first; its input statements and key waits then use the terminal.\n"
    "\n"
    "  --headless       open no window; the script is only drawn (and saved)\n"
    "  --save FILE      after each script, write the screen to FILE: .png or\n"
    "                   .pcx, .svg or .pdf (the same drawing as vectors), .txt\n"
    "                   for the list of device calls, or a plotter's file\n"
    "                   (below); may be given more than once; --save=FILE too\n"
    "  --scale N        PNG files N times as large each way (1 to 16), drawn\n"
    "                   crisp from the same calls\n"
    "  --memory MIB     what a script may take of the memory (its variables,\n"
    "                   its texts, the drawing kept for --save), in MiB; a\n"
    "                   statement past it stops with \"Memory allocation\n"
    "                   error\"; 512 unless given\n"
    "  --watch          play SCRIPT, then again each time it or a file it names\n"
    "                   is saved, until a key or the window's close; with\n"
    "                   --save, each replay writes the files again\n"
    "  --real-time      pause(ms) waits its time also without a window (with\n"
    "                   one it always does)\n"
    "  --check          run nothing: read each SCRIPT whole, and the scripts it\n"
    "                   plays by name, and print every mistake found as\n"
    "                   FILE:LINE:COLUMN: message; status 0 when none, else 1\n"
    "  --trace          print FILE:LINE of each statement as it starts on\n"
    "                   standard error; the .txt call list of --save gives the\n"
    "                   line of each call (at=FILE:LINE); in the window a click\n"
    "                   prints the FILE:LINE of the last call drawn at that pixel\n"
    "  --help           show this text\n"
    "  --version        show the toolkit's version\n"
    "  --               what follows is SCRIPT, even when it starts with -\n"
    "\n"
    QV_PLOT_USAGE
    "\n"
    "A key pressed, in the window or the terminal, or the window closed while\n"
    "a script runs stops it with \"User break\"; a close then ends the program.\n"
    "Usage errors end with status 2.\n";

const ProgramOptions kProgram = {"dosplay", kUsage, {"png", "pcx", "svg", "pdf", "txt"}, true, true, false, true,
                                 true, true, true};

struct Options {
    bool headless = false;
    bool watch = false;
    bool real_time = false;
    bool trace = false;
    int scale = 1;
    std::vector<std::string> saves;
    std::string script;  // play this once, without the menu; "-": standard input
    PlotOptions plot;
    unsigned long memory = kDefaultMemoryMiB << 20;  // bytes a run may take
};

void report_failures(const std::vector<Result>& failed) {
    for (const Result& r : failed) std::fprintf(stderr, "dosplay: cannot write %s\n", r.message().c_str());
}

// The player's interpreter: a key pressed or the window closed while the
// script runs stops it, and the messages are kept to be shown on the screen
// afterwards.
class Player : public OOPic {
public:
    using OOPic::OOPic;

    // Called before every statement, so it costs a count down and nothing
    // more; the clock is read every few dozen statements and the window and
    // the terminal are asked every few milliseconds, soon enough for a key
    // to feel instant.
    void terminate() override {
        if (replay_due) {
            // Stopped without a message; set again for each statement, as a
            // string program clears the flag when it returns to its caller.
            error = 1;
            return;
        }
        if (--countdown_ > 0 && !look_now) return;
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

    // pause(ms): the picture so far in the window, then the wait, which a
    // key or the window's close ends at once with "User break". Without a
    // window the script goes on at once, unless --real-time asks to wait.
    void wait(double ms) override {
        if (!present || (!present() && !real_time)) return;
        const auto end = std::chrono::steady_clock::now() +
                         std::chrono::microseconds(int64_t(std::min(ms, kLongestPause) * 1000));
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

    void error_report(const char* message) override {
        console_write(message);
        messages += message;
        ++errors;
    }

    // A message of the loader's form for a script refused before loading,
    // with the system's reason when there is one.
    void refuse(const std::string& name, int code, int err = 0) {
        std::string m = "line: 0\nfile: " + name + "\n" + error_string[code] + "\n";
        if (err) m += std::string("reason: ") + std::strerror(err) + "\n";
        error_report(m.c_str());
    }

    // While the script waits for input (a line, a pipe), a key or a close
    // of the window, or a change under --watch, stops the wait; the
    // script then stops at once. Keys typed on the terminal are the line.
    bool wait_broken() {
        KeySource* w = window_keys();
        if (replay_wanted && !replay_due && replay_wanted()) replay_due = true;  // the change is taken here
        return (w && w->key_waiting()) || window_close_requested() || replay_due;
    }
    // After the run: a key pressed, or the window closed, during a long
    // last statement (no look for a while) is a break too, not the answer
    // to the key wait after it. A key just after quick statements is left
    // for that wait: it was meant for it.
    void last_look() {
        if (!error && std::chrono::steady_clock::now() - next_look_ > kLongStatement) look_for_break();
    }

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

    // A key waiting, or the window closed: the script stops with "User
    // break" (true).
    bool take_break() {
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

    static constexpr int kStatementsPerLook = 64;
    static constexpr auto kLookEvery = std::chrono::milliseconds(2);
    int countdown_ = 1;
    std::chrono::steady_clock::time_point next_look_{};
};

// The messages over the picture, white on a black band at the top, as text
// written to the console appeared over the graphics of the old system.
void show_messages(Screen16& screen, const std::string& messages) {
    std::vector<std::string> lines;
    size_t start = 0;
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
    painter.rectangle(0, 0, Screen16::kWidth - 1, step * int(lines.size()) + 6);
    painter.setcolor(15);
    for (size_t i = 0; i < lines.size(); ++i)
        painter.outtextxy(6, step * int(i + 1), lines[i].c_str(), 0);
}

// Files whose names the script's text holds in quotes (scripts it plays or
// loads, fonts) and that exist, with the ones they name in turn.
std::vector<std::string> files_of(const std::string& script) {
    std::vector<std::string> files = {script};
    std::set<std::string> seen = {script};
    constexpr size_t kMaxFiles = 64;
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

// The --save files of a run that are not the script or a file it plays:
// a save there would put a picture or a call list in place of a script.
// Those are named on standard error.
std::vector<std::string> saves_beside(const std::string& script, const std::vector<std::string>& saves) {
    std::vector<std::pair<dev_t, ino_t>> played;
    if (!saves.empty() && script != "-")
        for (const std::string& f : files_of(find_data_file(script))) {
            struct stat st{};
            if (stat(f.c_str(), &st) == 0 && S_ISREG(st.st_mode)) played.emplace_back(st.st_dev, st.st_ino);
        }
    std::vector<std::string> kept;
    for (const std::string& path : saves) {
        struct stat st{};
        bool is_played = false;
        if (stat(path.c_str(), &st) == 0)
            for (const auto& p : played) is_played |= p.first == st.st_dev && p.second == st.st_ino;
        if (is_played)
            std::fprintf(stderr, "dosplay: cannot write %s: it is the script played or a file it plays\n", path.c_str());
        else
            kept.push_back(path);
    }
    return kept;
}

struct RunResult {
    bool script_ok = false;
    bool saved = true;
    bool broken = false;
    bool replay_due = false;
};

// The script's text, for a script that is no file on disk: standard input,
// read once and kept for replays.
std::optional<std::string> g_stdin_script;
int g_stdin_error = 0;  // why it could not be read, if it could not
// With --trace: the lines of the run, and who drew what, kept for the clicks.
std::unique_ptr<PlayerTrace> g_trace;

// One run: graphics on, a new interpreter, the script loaded and played,
// its messages over the picture, the picture saved, the interpreter
// destroyed, graphics off. The window is opened when it is not yet.
RunResult play(const std::string& name, const Options& o, Window& window,
               std::function<bool()> replay_wanted = nullptr) {
    Screen16 screen;
    screen.initgraph();
    const std::vector<std::string> saves = saves_beside(name, o.saves);
    ScreenPictures pictures(screen, saves, o.scale, o.plot);
    const std::string caption = "QUAVERNA script player: " + name;
    if (window.is_open() || window.open(caption.c_str(), Screen16::kWidth, Screen16::kHeight)) window.show(screen);

    RunResult r;
    auto pic = std::make_unique<Player>(g_trace ? g_trace->begin(pictures.device(), pictures.calls()) : pictures.device());
    if (g_trace) g_trace->attach(*pic);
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
    if (from_stdin && g_stdin_script) {
        r.script_ok = pic->run_text(*g_stdin_script, name);
    } else if (from_stdin) {
        pic->refuse(name, E_FILE, g_stdin_error);  // unreadable, or more than a script may hold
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
    if (g_trace) g_trace->end();
    pic.reset();
    // The window keeps the last picture it took: the whole of it, messages
    // included, before the screen goes.
    if (window.is_open()) window.show(screen);
    window.detach();
    screen.closegraph();
    return r;
}

// The key wait after a picture in the menu: with nothing to see it, the
// user is told why.
void wait_after_picture(const Options& o, Window& window) {
    if (!o.headless && !window.is_open() && !window_close_requested()) console_write(kNoDisplay);
    if (window_close_requested()) return;
    if (g_trace && window.is_open())
        g_trace->wait_key(window);
    else
        console_getch();
}

// The first word of the next line, at most 79 characters (empty for an
// empty line, which names no file); nothing at the end of the input.
std::optional<std::string> read_file_name() {
    std::string line;
    if (!console_read_line(line)) return std::nullopt;
    echo_if_piped(line, true);
    const size_t b = line.find_first_not_of(" \t\r");
    if (b == std::string::npos) return std::string();
    const size_t e = line.find_first_of(" \t\r", b);
    std::string word = line.substr(b, e == std::string::npos ? std::string::npos : e - b);
    if (word.size() > kMaxFileName) word.resize(kMaxFileName);
    return word;
}

int menu(const Options& o) {
    bool all_saved = true;
    console_clear();
    for (;;) {
        int16_t choice = 0;
        if (!ask_choice(kMenu, choice)) break;
        std::string name;
        if (choice == 1 || choice == 2) {
            name = kDemoScript[choice];
        } else if (choice == 3) {
            console_write(kFilePrompt);
            std::optional<std::string> typed = read_file_name();
            if (!typed) break;
            if (typed->empty()) continue;  // no name: the menu again
            name = *typed;
        } else {
            break;
        }
        Window window(o.headless);
        all_saved &= play(name, o, window).saved;
        wait_after_picture(o, window);
        window.close();
        // The window is gone: so is the program.
        if (window_close_requested()) break;
        console_drop_typeahead();
    }
    return all_saved ? 0 : 1;
}

// Plays the script, then again on a fresh screen whenever it or a file it
// names is written (a script still running is stopped for it), until a key
// or the window's close.
int watch(const Options& o) {
    Window window(o.headless);
    FileWatch files;
    for (;;) {
        files.watch(files_of(find_data_file(o.script)));
        const RunResult r = play(o.script, o, window, [&files] { return files.changed(0); });
        std::fflush(stdout);  // the messages of this replay, while the next is awaited
        // A key that stopped the script ends the watch as well.
        if (r.broken || window_close_requested()) return 0;
        while (!r.replay_due) {
            if (window_close_requested()) return 0;
            if (g_trace && window.is_open()) g_trace->answer_clicks(window);
            if (console_kbhit()) {
                console_getch();
                return 0;
            }
            if (files.changed(20)) break;
        }
    }
}

// Reads the options; 0 to go on, -1 when done (help, version), else the
// exit status of a usage error.
int parse(int argc, char** argv, Options& o) {
    CommandLine c;
    if (const int status = parse_command_line(argc, argv, kProgram, c)) return status;
    if (c.check) {
        // Checks the scripts and ends: nothing runs, no heap report.
        if (c.operands.empty()) {
            std::fputs("dosplay: --check needs a script file (see dosplay --help)\n", stderr);
            return 2;
        }
        const int found = run_check(c.operands, [](const std::string& line) { std::fputs(line.c_str(), stdout); });
        std::_Exit(finish_standard_output("dosplay", found));
    }
    if (c.operands.size() > 1) {
        std::fprintf(stderr, "dosplay: one script at a time: '%s' (see dosplay --help)\n", c.operands[1].c_str());
        return 2;
    }
    if (c.watch && (c.operands.empty() || c.operands[0] == "-")) {
        std::fputs("dosplay: --watch needs a script file (see dosplay --help)\n", stderr);
        return 2;
    }
    o.headless = c.headless;
    o.watch = c.watch;
    o.real_time = c.real_time;
    o.trace = c.trace;
    o.scale = c.scale;
    o.saves = c.saves;
    o.plot = c.plot;
    o.memory = c.memory_mib << 20;
    if (!c.operands.empty()) o.script = c.operands[0];
    return 0;
}

}  // namespace

int main(int argc, char** argv) {
    guard_standard_output();
    int status;
    {
        Options options;
        status = parse(argc, argv, options);
        if (status != 0) {
            // The program never started: no heap report.
            std::_Exit(finish_standard_output("dosplay", status < 0 ? 0 : status));
        }
        if (options.script == "-") {
            std::string text;
            errno = 0;
            if (read_whole(STDIN_FILENO, text, Slang::kMaxProgram - 1)) g_stdin_script = std::move(text);
            else g_stdin_error = errno;
            console_lines_from_terminal();
        }
        if (options.trace) g_trace = std::make_unique<PlayerTrace>();
        if (options.watch) {
            status = watch(options);
        } else if (!options.script.empty()) {
            Window window(options.headless);
            const RunResult r = play(options.script, options, window);
            // From the command line without a window there is nothing to look at.
            if (window.is_open()) wait_after_picture(options, window);
            status = r.script_ok && r.saved ? 0 : 1;
        } else {
            status = menu(options);
        }
        g_trace.reset();
    }
    return finish_standard_output("dosplay", status);
}
