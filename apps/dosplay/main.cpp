// dosplay: plays scripts on a freshly started 16-colour screen, from a menu
// or straight from the command line.
//
//   dosplay [--headless] [--save FILE]          the menu
//   dosplay [--headless] [--save FILE] SCRIPT   SCRIPT once, no menu; exits 0
//                                               when it ran without an error
//
// FILE is written after each script: .png or .pcx, or .txt for the list of
// device calls. Choices are read from standard input, keys from the window
// or the terminal, so a piped menu runs through without waiting. A key
// pressed while a script runs stops it.
//
// The heap report (platform/heap.h) is written when the program ends.
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <iterator>
#include <memory>
#include <optional>
#include <string>
#include <thread>
#include <vector>

#include "apps/common/file_kind.h"
#include "apps/common/menu.h"
#include "apps/common/tee_device.h"
#include "quaverna/gfxscript/oopic.h"
#include "quaverna/platform/console.h"
#include "quaverna/platform/datafile.h"
#include "quaverna/platform/imagefile.h"
#include "quaverna/platform/recorder.h"
#include "quaverna/platform/screen16.h"
#include "quaverna/platform/window.h"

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

constexpr char kUsage[] =
    "usage: dosplay [--headless] [--save FILE] [SCRIPT]\n"
    "\n"
    "Without SCRIPT, shows the menu: 1 calendar.vec, 2 graf.vec, 3 a script\n"
    "file you name, 4 exit. With SCRIPT, plays it once and ends with status 0\n"
    "when it ran without an error, 1 when it reported one.\n"
    "\n"
    "  --headless   open no window; the script is only drawn (and saved)\n"
    "  --save FILE  after each script, write the screen to FILE: .png or .pcx,\n"
    "               or .txt for the list of device calls\n"
    "  --help       show this text\n"
    "  --version    show the toolkit's version\n"
    "\n"
    "A key pressed while a script runs stops it with \"User break\".\n";

// Every message of the program itself, in one place.
enum Message { kBadArgument, kNeedsValue, kBadFileKind, kCannotWrite, kTwoScripts };
const char* const kMessages[] = {
    "dosplay: unknown argument '%s' (see dosplay --help)\n",
    "dosplay: %s needs a value (see dosplay --help)\n",
    "dosplay: cannot tell how to write '%s': name it .png, .pcx or .txt\n",
    "dosplay: cannot write %s\n",
    "dosplay: one script at a time: '%s' (see dosplay --help)\n",
};
static_assert(std::size(kMessages) == kTwoScripts + 1, "a message has no text");

void report(Message m, const std::string& detail) { std::fprintf(stderr, kMessages[m], detail.c_str()); }

struct Options {
    bool headless = false;
    std::string save;
    std::string script;  // play this once, without the menu
};

// The player's interpreter: a key pressed while the script runs stops it,
// and the messages are kept to be shown on the screen afterwards.
class Player : public OOPic {
public:
    using OOPic::OOPic;

    void terminate() override {
        // While an error unwinds, a key is left for the wait that follows.
        if (error || !console_kbhit()) return;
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
        serror(E_USER_BREAK);
    }

    void error_report(const char* message) override {
        console_write(message);
        messages += message;
    }

    std::string messages;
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

struct RunResult {
    bool script_ok = false;
    bool saved = true;
};

// One run: graphics on, a new interpreter, the script loaded and played,
// its messages over the picture, the picture saved, the key wait, the
// interpreter destroyed, graphics off.
RunResult play(const std::string& name, const Options& o, bool wait_always) {
    Screen16 screen;
    screen.initgraph();
    Recorder calls;
    TeeDevice both(screen, calls);
    Window window(o.headless);
    const std::string caption = "QUAVERNA script player: " + name;
    if (window.open(caption.c_str(), Screen16::kWidth, Screen16::kHeight)) window.show(screen);

    RunResult r;
    auto pic = std::make_unique<Player>(file_extension(o.save) == "txt" ? static_cast<Device*>(&both)
                                                                        : &screen);
    std::optional<std::string> program = pic->load_program(find_data_file(name));
    r.script_ok = program && pic->basic(std::move(*program)) == 1;
    show_messages(screen, pic->messages);

    if (!o.save.empty() && !save_screen(screen, calls, o.save)) {
        report(kCannotWrite, o.save);
        r.saved = false;
    }
    // From the command line without a window there is nothing to look at.
    if (wait_always || window.is_open()) console_getch();

    pic.reset();
    window.close();
    screen.closegraph();
    return r;
}

// The first word of the next line that has one, at most 79 characters;
// nothing at the end of the input.
std::optional<std::string> read_file_name() {
    std::string line;
    while (console_read_line(line)) {
        echo_if_piped(line, true);
        const size_t b = line.find_first_not_of(" \t\r");
        if (b == std::string::npos) continue;
        const size_t e = line.find_first_of(" \t\r", b);
        std::string word = line.substr(b, e == std::string::npos ? std::string::npos : e - b);
        if (word.size() > kMaxFileName) word.resize(kMaxFileName);
        return word;
    }
    return std::nullopt;
}

int menu(const Options& o) {
    bool all_saved = true;
    console_clear();
    for (;;) {
        console_write(kMenu);
        std::string line;
        const bool got = console_read_line(line);
        echo_if_piped(line, got);
        if (!got) break;
        int16_t choice = 0;
        if (!parse_choice(line, choice)) continue;
        std::string name;
        if (choice == 1 || choice == 2) {
            name = kDemoScript[choice];
        } else if (choice == 3) {
            console_write(kFilePrompt);
            std::optional<std::string> typed = read_file_name();
            if (!typed) break;
            name = *typed;
        } else {
            break;
        }
        all_saved &= play(name, o, true).saved;
    }
    return all_saved ? 0 : 1;
}

// 0 to go on, -1 when done (help, version), else the exit status.
int parse(int argc, char** argv, Options& o) {
    for (int i = 1; i < argc; ++i) {
        const std::string a = argv[i];
        if (a == "--help" || a == "-h") {
            std::fputs(kUsage, stdout);
            return -1;
        }
        if (a == "--version") {
            std::printf("dosplay %s\n", quaverna_version());
            return -1;
        }
        if (a == "--headless") {
            o.headless = true;
        } else if (a == "--save") {
            if (i + 1 >= argc) {
                report(kNeedsValue, a);
                return 2;
            }
            o.save = argv[++i];
            const std::string ext = file_extension(o.save);
            if (ext != "png" && ext != "pcx" && ext != "txt") {
                report(kBadFileKind, o.save);
                return 2;
            }
        } else if (!a.empty() && a[0] == '-') {
            report(kBadArgument, a);
            return 2;
        } else if (!o.script.empty()) {
            report(kTwoScripts, a);
            return 2;
        } else {
            o.script = a;
        }
    }
    return 0;
}

}  // namespace

int main(int argc, char** argv) {
    int status;
    {
        Options options;
        status = parse(argc, argv, options);
        if (status != 0) return status < 0 ? 0 : status;
        if (!options.script.empty()) {
            const RunResult r = play(options.script, options, false);
            status = r.script_ok && r.saved ? 0 : 1;
        } else {
            status = menu(options);
        }
    }
    std::fflush(stdout);
    return status;
}
