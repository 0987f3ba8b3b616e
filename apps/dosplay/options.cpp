/*
 * Holds the usage text and turns the command line into the Options of a run. The shared parser
 * does the reading, steered by a table that says what this program accepts; the checks here are
 * for rules on how options and operands go together. Options is filled only after those checks, so
 * a usage error leaves it as it was. A --check request is carried out on the spot and ends the
 * process without coming back to the caller.
 */
#include "apps/dosplay/options.h"

#include <cstdio>
#include <cstdlib>

#include "quaverna/fileio/standard_output.h"
#include "quaverna/script/check.h"

namespace quaverna::dosplay {

namespace {

// QV_PLOT_USAGE is joined to its neighbours by the compiler, so it has to be a string literal and
// not a variable.
constexpr char kUsage[] = "usage: dosplay [OPTION]... [SCRIPT | -]\n"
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
                          "\n" QV_PLOT_USAGE "\n"
                          "A key pressed, in the window or the terminal, or the window closed while\n"
                          "a script runs stops it with \"User break\"; a close then ends the program.\n"
                          "Usage errors end with status 2.\n";

// The values go to the fields of ProgramOptions by position: a field added or moved there shifts
// the meaning of the flags here. The list holds the picture and call list endings; the plotter
// endings of the usage text are not in it.
const ProgramOptions kProgram = {"dosplay", kUsage, {"png", "pcx", "svg", "pdf", "txt"}, true, true, false, true, true,
                                 true,      true};

}  // namespace

int parse_options(int argc, char** argv, Options& o) {
    CommandLine c;
    // Any status but 0 goes straight back: -1 when help or version was shown, a positive one for a
    // usage error.
    if (const int status = parse_command_line(argc, argv, kProgram, c)) return status;
    // This comes before the test for a single script, because --check takes several.
    if (c.check) {
        // Checks the scripts and ends: nothing runs, no heap report.
        if (c.operands.empty()) {
            std::fputs("dosplay: --check needs a script file (see dosplay --help)\n", stderr);
            return 2;
        }
        const int found = run_check(c.operands, [](const std::string& line) { std::fputs(line.c_str(), stdout); });
        // _Exit runs no destructors and no exit handlers, which keeps the heap report away, but it
        // does not flush stdio either. The output therefore has to be finished first, and the
        // status that gives is the one the process ends with.
        std::_Exit(finish_standard_output("dosplay", found));
    }
    // The message names the second operand, the first one too many: "dosplay a.vec b.vec"
    // complains about b.vec.
    if (c.operands.size() > 1) {
        std::fprintf(stderr, "dosplay: one script at a time: '%s' (see dosplay --help)\n", c.operands[1].c_str());
        return 2;
    }
    // Watching needs a file on disk that can be saved again, which neither the menu nor standard
    // input offers. At most one operand is left here, so looking at the first is enough.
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
    // From MiB to bytes: 512 becomes 512 * 1048576 = 536870912.
    o.memory = c.memory_mib << 20;
    // Without an operand the script stays empty, which main takes as the wish for the menu.
    if (!c.operands.empty()) o.script = c.operands[0];
    return 0;
}

}  // namespace quaverna::dosplay
