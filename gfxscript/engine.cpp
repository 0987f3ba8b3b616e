/*
 * Runs scripts through an interpreter that reports back to the engine that owns it. A run clears
 * the last error, shields the drawing globals, routes print output to the sink and lets finish
 * turn the outcome into a Result. While the script plays, the interpreter's overrides poll the
 * stop flag, hand pauses to the caller and store parsed errors. Variables live in the interpreter,
 * not in a single run, so they can be set before a run and read after it.
 */
#include "quaverna/gfxscript/engine.h"

#include <cstdlib>

#include "quaverna/gfxscript/oopic.h"
#include "quaverna/platform/console.h"

namespace quaverna {

namespace {

// "line: 3\nfile: a.vec\nNot a variable\n", or the last line alone for an
// error raised where no script text is being read.
ScriptEngine::Error parse_report(std::string_view report) {
    ScriptEngine::Error e;
    auto take_line = [&report]() {
        const std::size_t end = report.find('\n');
        std::string_view line = report.substr(0, end);
        report = end == std::string_view::npos ? std::string_view() : report.substr(end + 1);
        return line;
    };
    if (report.rfind("line: ", 0) == 0) {
        e.line = std::atoi(std::string(take_line().substr(6)).c_str());
        if (report.rfind("file: ", 0) == 0) e.file = std::string(take_line().substr(6));
    }
    e.message = std::string(take_line());
    return e;
}

// The interpreter points the globals the drawing core keeps (the axes'
// painter, the error code) at itself while it works; the caller finds them
// as they were.
class GlobalsScope {
public:
    GlobalsScope() : draw_tool_(drawTool), error_code_(qv_error_code) {}
    ~GlobalsScope() {
        drawTool = draw_tool_;
        qv_error_code = error_code_;
    }
    GlobalsScope(const GlobalsScope&) = delete;
    GlobalsScope& operator=(const GlobalsScope&) = delete;

private:
    QV_Paint* draw_tool_;
    int error_code_;
};

// Hands print output to the engine's sink for as long as a run lasts.
class ConsoleScope {
public:
    explicit ConsoleScope(const std::function<void(std::string_view)>& sink) : active_(bool(sink)) {
        // With no sink the console is left untouched, both here and in the destructor.
        if (active_) set_console_sink(sink);
    }
    ~ConsoleScope() {
        if (active_) set_console_sink({});
    }
    ConsoleScope(const ConsoleScope&) = delete;
    ConsoleScope& operator=(const ConsoleScope&) = delete;

private:
    bool active_;
};

}  // namespace

class ScriptEngine::Interpreter : public OOPic {
public:
    Interpreter(ScriptEngine& engine, Device* device) : OOPic(device), engine_(engine) {}

    // Checked before every statement.
    void terminate() override {
        // An error already raised is kept: a stop request must not replace the cause that is
        // reported.
        if (!error && engine_.stop_requested_.load()) serror(E_USER_BREAK);
    }

    void wait(double ms) override {
        // Without a pause callback a script's waits take no time.
        if (!engine_.pause_) return;
        engine_.pause_(ms);
        // Tested again because the stop may be requested while the callback waits, before the next
        // statement is reached.
        if (!error && engine_.stop_requested_.load()) serror(E_USER_BREAK);
    }

    void error_report(const char* message) override {
        // Stored before the sink is called, so finish finds the error even when no sink is set.
        engine_.last_error_ = parse_report(message);
        if (engine_.error_sink_) engine_.error_sink_(*engine_.last_error_);
    }

private:
    ScriptEngine& engine_;
};

ScriptEngine::ScriptEngine(Device* device) {
    // Constructing the interpreter is shielded as well as running it, so creating an engine leaves
    // the caller's globals as they were.
    const GlobalsScope globals;
    interpreter_ = std::make_unique<Interpreter>(*this, device);
}

// Defined here, where Interpreter is a complete type, as deleting it through the unique_ptr
// requires.
ScriptEngine::~ScriptEngine() = default;

void ScriptEngine::on_print(std::function<void(std::string_view)> sink) { print_ = std::move(sink); }

void ScriptEngine::on_error(std::function<void(const Error&)> sink) { error_sink_ = std::move(sink); }

void ScriptEngine::on_pause(std::function<void(double)> present_and_wait) { pause_ = std::move(present_and_wait); }

Result ScriptEngine::run_file(const std::string& path) {
    last_error_.reset();
    const GlobalsScope globals;
    const ConsoleScope console(print_);
    const bool ran = interpreter_->run_file(path);
    return finish(ran);
}

Result ScriptEngine::run_text(const std::string& source, const std::string& name) {
    last_error_.reset();
    const GlobalsScope globals;
    const ConsoleScope console(print_);
    const bool ran = interpreter_->run_text(source, name);
    return finish(ran);
}

Result ScriptEngine::finish(bool ran) {
    // Cleared after the run and not before it, so a stop requested ahead of a run still ends that
    // run, but does not reach the following one.
    stop_requested_.store(false);
    if (ran && !interpreter_->failed()) return Result();
    if (!last_error_) return Result::failure("", "the script did not run");
    const Error& e = *last_error_;
    std::string reason = e.line > 0 ? "line " + std::to_string(e.line) + ": " + e.message : e.message;
    return Result::failure(e.file, reason);
}

std::optional<double> ScriptEngine::number(std::string_view name) const {
    const Variable* v = interpreter_->variables().find(name);
    // A variable of another type counts as absent; nothing is converted.
    if (v == nullptr || v->type != V_NUMBER) return std::nullopt;
    return v->number;
}

std::optional<std::string> ScriptEngine::text(std::string_view name) const {
    const Variable* v = interpreter_->variables().find(name);
    if (v == nullptr || v->type != V_STRING) return std::nullopt;
    return v->text;
}

std::optional<std::vector<double>> ScriptEngine::array(std::string_view name) const {
    const Variable* v = interpreter_->variables().find(name);
    if (v == nullptr || v->type != V_ARRAY || v->array.empty()) return std::nullopt;
    const auto n = std::size_t(v->count());
    // Elements start at index 1 and slot 0 is skipped, so a count of 3 needs at least 4 stored
    // values and returns those at 1 to 3.
    if (n + 1 > v->array.size()) return std::nullopt;
    return std::vector<double>(v->array.begin() + 1, v->array.begin() + 1 + std::ptrdiff_t(n));
}

bool ScriptEngine::set_number(std::string_view name, double value) {
    // A null from assign means the value was not stored, and becomes false.
    return interpreter_->variables().assign(value, name) != nullptr;
}

bool ScriptEngine::set_text(std::string_view name, std::string_view value) {
    return interpreter_->variables().assign(value, name) != nullptr;
}

OOPic& ScriptEngine::interpreter() { return *interpreter_; }

}  // namespace quaverna
