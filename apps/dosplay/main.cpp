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
// The heap report (quaverna/platform/heap.h) is written when the program
// ends, and not when it never started (--help, --version, a usage error).
//
// Here only the entry: the options (options.cpp), one run (play.cpp, with
// the interpreter of player.cpp and the messages over the picture of
// overlay.cpp), the menu (menu.cpp) and the watch (watch.cpp).
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <memory>
#include <string>

#include "apps/common/script_source.h"
#include "apps/dosplay/menu.h"
#include "apps/dosplay/options.h"
#include "apps/dosplay/play.h"
#include "apps/dosplay/watch.h"
#include "quaverna/fileio/standard_output.h"
#include "quaverna/platform/console.h"
#include "quaverna/platform/window.h"
#include "quaverna/script/slang.h"

using namespace quaverna;
using namespace quaverna::dosplay;

int main(int argc, char** argv) {
    guard_standard_output();
    int status;
    {
        Session s;
        status = parse_options(argc, argv, s.options);
        if (status != 0) {
            // The program never started: no heap report.
            std::_Exit(finish_standard_output("dosplay", status < 0 ? 0 : status));
        }
        const Options& options = s.options;
        if (options.script == "-") {
            std::string text;
            errno = 0;
            if (read_whole(STDIN_FILENO, text, Slang::kMaxProgram - 1)) s.stdin_script = std::move(text);
            else s.stdin_error = errno;
            console_lines_from_terminal();
        }
        if (options.trace) s.trace = std::make_unique<PlayerTrace>();
        if (options.watch) {
            status = watch(s);
        } else if (!options.script.empty()) {
            Window window(options.headless);
            const RunResult r = play(options.script, s, window);
            // From the command line without a window there is nothing to look at.
            if (window.is_open()) wait_after_picture(s, window);
            status = r.script_ok && r.saved ? 0 : 1;
        } else {
            status = menu(s);
        }
    }
    return finish_standard_output("dosplay", status);
}
