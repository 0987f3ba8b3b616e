/*
 * Turns a menu choice into a script name and plays it, turn after turn, until the user ends it,
 * the input runs out or the window is closed. Each turn has a Window of its own, which play draws
 * in and the key wait keeps up until it is closed again. The turns share the session and one flag,
 * which remembers a failed save and becomes the exit status.
 */
#include "apps/dosplay/menu.h"

#include <cstdint>
#include <optional>
#include <string>

#include "apps/common/menu.h"
#include "apps/dosplay/play.h"
#include "quaverna/platform/console.h"

namespace quaverna::dosplay {

namespace {

constexpr char kMenu[] = " QUAVERNA.GRAPHICS demo ......................... 1\r\n"
                         " QUAVERNA.GRAF demo ............................. 2\r\n"
                         " Play User-defined file ......................... 3\r\n"
                         " Exit ........................................... 4\r\n"
                         "\r\n"
                         " Input your choice: ";
constexpr char kFilePrompt[] = "\r\n Input file name: ";
// Indexed by the choice itself: 1 gives calendar.vec, 2 gives graf.vec, and the empty entry only
// fills place 0.
const char* const kDemoScript[] = {"", "calendar.vec", "graf.vec"};
constexpr size_t kMaxFileName = 79;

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

}  // namespace

int menu(const Session& s) {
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
        Window window(s.options.headless);
        // With &= the call to play is made even after an earlier failure, and one failed save
        // keeps the exit status at 1.
        all_saved &= play(name, s, window).saved;
        wait_after_picture(s, window);
        window.close();
        // The window is gone: so is the program.
        if (window_close_requested()) break;
        // Keys typed while the picture stood must not answer the next menu.
        console_drop_typeahead();
    }
    return all_saved ? 0 : 1;
}

}  // namespace quaverna::dosplay
