#pragma once
// The script language inside a program of one's own: run a script from a
// file or a string onto any device, receive what it prints and the errors
// it raises, stop it from another thread or from a callback, and read its
// variables afterwards.
//
//     quaverna::Canvas canvas(640, 480);
//     quaverna::ScriptEngine engine(&canvas);
//     engine.on_print([](std::string_view text) { std::cout << text; });
//     quaverna::Result r = engine.run_text("color(12)\nline(0, 0, 100, 100)\nx = 7\n");
//     if (!r) std::cerr << r.message() << "\n";
//     double x = engine.number("x").value_or(0);
#include "quaverna/fileio/language_level.h"
#include <atomic>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "quaverna/fileio/result.h"
#include "quaverna/platform/device.h"

namespace quaverna {

class OOPic;
class ScriptTrace;
class TraceDevice;

class ScriptEngine {
public:
    // One error as the interpreter reports it. line is 0 and file empty for
    // an error outside a script file's text (a program held in a string
    // reports its own name, empty unless given).
    struct Error {
        int line = 0;
        std::string file;
        std::string message;  // the interpreter's text, e.g. "Not a variable"
        // The text where the error was found, as the player prints it after
        // "near:" ("nosuchvar", "end of line"); empty when none is named.
        std::string near;
        // Its column (from 1) when the line holds that text more than once,
        // as the player prints it; 0 otherwise.
        int column = 0;
    };

    // A line of a script: its file (the name a run gave; empty for a
    // program held in a string without one) and its line, from 1.
    struct Line {
        std::string file;
        int line = 0;
    };

    // The script draws on device (which must outlive the engine); null
    // gives an engine that runs scripts and draws nothing.
    explicit ScriptEngine(Device* device = nullptr);
    ~ScriptEngine();
    ScriptEngine(const ScriptEngine&) = delete;
    ScriptEngine& operator=(const ScriptEngine&) = delete;

    // Receives every piece of text the script prints while a run lasts.
    // Without it, print writes to standard output as in the player. The
    // console is one for the whole process: while a run with a sink lasts,
    // all console output goes to it, so runs that capture print output
    // must not overlap; after the run the console writes to standard
    // output again.
    void on_print(std::function<void(std::string_view)> sink);
    // Receives each error as it is raised (at most one per run). Called on
    // the thread that runs the script; it may call stop().
    void on_error(std::function<void(const Error&)> sink);
    // Receives the line of each statement as it starts, before it runs
    // (line ends and comments are none), on the thread that runs the
    // script; it may call stop(). A run without it pays nothing for it.
    void on_statement(std::function<void(const Line&)> sink);

    // With on set, each run from the next one on keeps which statement
    // drew each pixel, for drawn_by: the device calls are drawn again as
    // the 16-colour screen of 640 x 480 draws them (so a call in the
    // background colour counts). Off (the default) keeps nothing.
    void keep_drawing_lines(bool on);
    // The line of the statement whose drawing call was the last of the
    // last run to draw at device pixel (x, y); none when nothing drew
    // there, (x, y) lies off 640 x 480, or keep_drawing_lines is off.
    std::optional<Line> drawn_by(int x, int y) const;

    // Called by pause(ms) with the milliseconds asked for: the place to show
    // what was drawn so far and to wait (keeping a page or a window alive
    // meanwhile). It may call stop(), and the script then ends with "User
    // break" at once. Without it, pause(ms) does not wait, as a player
    // without a screen to show.
    void on_pause(std::function<void(double ms)> present_and_wait);

    // Runs a script file (looked up like the player's scripts) or a program
    // held in a string. Ok when it ran to its end; otherwise the failure
    // names the file and says "line N: message"; a file that cannot be read
    // says why ("It is no file: script not found; looked in ..."). Variables stay from one
    // run to the next; an error clears them, as the language does.
    Result run_file(const std::string& path);
    Result run_text(const std::string& source, const std::string& name = "");

    // Asks the running script to stop before its next statement; it ends
    // with the error "User break". Safe from any thread and from a
    // callback. A stop asked for while no script runs stops the next run
    // at its first statement.
    void stop() { stop_requested_.store(true); }
    bool stop_requested() const { return stop_requested_.load(); }

    // The error of the last run, if it failed.
    const std::optional<Error>& last_error() const { return last_error_; }

    // Variables after (or before) a run; empty when there is no such
    // variable or it has another type.
    std::optional<double> number(std::string_view name) const;
    std::optional<std::string> text(std::string_view name) const;
    // Elements 1 ... n of an array.
    std::optional<std::vector<double>> array(std::string_view name) const;
    // Sets a variable for the next run to read; false when memory ran out.
    bool set_number(std::string_view name, double value);
    bool set_text(std::string_view name, std::string_view value);

    // The interpreter itself, which is also the painter the script draws
    // with (view, pen and chart settings stay from run to run). The engine's
    // construction and runs leave drawTool and qv_error_code as they were.
    OOPic& interpreter();

private:
    class Interpreter;
    Result finish(bool ran);
    // Before a run: the trace follows it when anything asks for it.
    void prepare_trace();

    std::unique_ptr<TraceDevice> device_;  // between the interpreter and the device
    std::unique_ptr<ScriptTrace> trace_;
    std::function<void(const Line&)> statement_;
    std::unique_ptr<Interpreter> interpreter_;
    std::function<void(std::string_view)> print_;
    std::function<void(const Error&)> error_sink_;
    std::function<void(double)> pause_;
    std::optional<Error> last_error_;
    std::atomic<bool> stop_requested_{false};
};

}  // namespace quaverna
