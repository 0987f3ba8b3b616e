#include "quaverna/gfxscript/engine.h"

#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>

#include "quaverna/drawing/settings_guard.h"
#include "quaverna/gfxscript/oopic.h"
#include "quaverna/gfxscript/trace.h"
#include "quaverna/platform/console.h"
#include "quaverna/platform/datafile.h"

namespace quaverna {

namespace {

// Why a script file could not be read, as the file writers say it: the
// system's reason, or for a bare name found nowhere every folder searched.
std::string unreadable_reason(const std::string& given, const std::string& path) {
    struct stat st {};
    if (::stat(path.c_str(), &st) != 0) {
        const int err = errno;
        if (err == ENOENT) {
            const std::vector<std::string> folders = data_search_folders(given);
            if (folders.empty()) return "no such script file";
            std::string reason = "script not found; looked in";
            for (std::size_t i = 0; i < folders.size(); ++i) reason += (i == 0 ? " " : ", ") + folders[i];
            return reason;
        }
        return Result::from_errno("", err).reason();
    }
    if (!S_ISREG(st.st_mode)) return "not a regular file, not read as a script";
    if (::access(path.c_str(), R_OK) != 0) return Result::from_errno("", errno).reason();
    return {};
}

// The interpreter points the globals the drawing core keeps (the axes'
// painter, the error code) at itself while it works; the caller finds them
// as they were.
struct GlobalsScope {
    const KeepValue<QV_Paint*> draw_tool{drawTool};
    const KeepValue<int> error_code{qv_error_code};
};

// Each run starts with no font, as a script played by the player does; the
// program's painters find their font again when the run ends (a font the
// script loads is theirs too while it runs: the font is shared).
class FontScope {
public:
    FontScope() : saved_(BGI_Font::current_font()) { BGI_Font::restore_font(BGI_Font::Saved()); }
    ~FontScope() { BGI_Font::restore_font(saved_); }
    FontScope(const FontScope&) = delete;
    FontScope& operator=(const FontScope&) = delete;

private:
    BGI_Font::Saved saved_;
};

// Hands print output to the engine's sink for as long as a run lasts.
class ConsoleScope {
public:
    explicit ConsoleScope(const std::function<void(std::string_view)>& sink) : active_(bool(sink)) {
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
        if (!error && engine_.stop_requested_.load()) serror(E_USER_BREAK);
    }

    void wait(double ms) override {
        if (!engine_.pause_) return;
        engine_.pause_(ms);
        if (!error && engine_.stop_requested_.load()) serror(E_USER_BREAK);
    }

    void error_raised(const ErrorReport& report) override {
        ScriptEngine::Error e;
        e.line = report.line;
        e.file = report.file;
        e.message = report.message();
        e.near = report.near;
        e.column = report.column;
        engine_.last_error_ = std::move(e);
        last_code = report.code;
        if (engine_.error_sink_) engine_.error_sink_(*engine_.last_error_);
    }

    int last_code = -1;  // the number of the last error raised

private:
    ScriptEngine& engine_;
};

ScriptEngine::ScriptEngine(Device* device)
    : device_(std::make_unique<TraceDevice>(device)), trace_(std::make_unique<ScriptTrace>()) {
    const GlobalsScope globals;
    // With no device, nothing is drawn unless the pixels are kept.
    interpreter_ = std::make_unique<Interpreter>(*this, device ? device_.get() : nullptr);
}

ScriptEngine::~ScriptEngine() { trace_->detach(); }

void ScriptEngine::on_statement(std::function<void(const Line&)> sink) { statement_ = std::move(sink); }

void ScriptEngine::keep_drawing_lines(bool on) {
    device_->keep_pixels(on);
    if (on && !interpreter_->device()) interpreter_->set_device(device_.get());
}

std::optional<ScriptEngine::Line> ScriptEngine::drawn_by(int x, int y) const {
    const int index = device_->drawn_by(x, y);
    if (index < 0 || index >= trace_->line_count()) return std::nullopt;
    const ScriptLine& l = trace_->line(index);
    return Line{l.file, l.line};
}

void ScriptEngine::prepare_trace() {
    const bool pixels = device_->keeps_pixels();
    if (!statement_ && !pixels) {
        trace_->detach();
        device_->follow(nullptr);
        return;
    }
    trace_->clear();
    device_->forget_pixels();
    trace_->on_statement = nullptr;
    if (statement_) trace_->on_statement = [this](const ScriptLine& l) { statement_(Line{l.file, l.line}); };
    trace_->attach(*interpreter_);
    device_->follow(trace_.get());
}

void ScriptEngine::on_print(std::function<void(std::string_view)> sink) { print_ = std::move(sink); }

void ScriptEngine::on_error(std::function<void(const Error&)> sink) { error_sink_ = std::move(sink); }

void ScriptEngine::on_pause(std::function<void(double)> present_and_wait) { pause_ = std::move(present_and_wait); }

Result ScriptEngine::run_file(const std::string& path) {
    last_error_.reset();
    interpreter_->last_code = -1;
    const GlobalsScope globals;
    const FontScope font;
    const ConsoleScope console(print_);
    const std::string found = find_data_file(path);
    prepare_trace();
    const bool ran = interpreter_->run_file(found);
    Result r = finish(ran);
    // The interpreter says only "It is no file"; the reason is added here.
    if (!r && last_error_ && last_error_->line == 0 && interpreter_->last_code == E_NO_FILE) {
        if (std::string why = unreadable_reason(path, found); !why.empty())
            r = Result::failure(r.file().empty() ? path : r.file(), r.reason() + ": " + why);
    }
    return r;
}

Result ScriptEngine::run_text(const std::string& source, const std::string& name) {
    last_error_.reset();
    const GlobalsScope globals;
    const FontScope font;
    const ConsoleScope console(print_);
    prepare_trace();
    const bool ran = interpreter_->run_text(source, name);
    return finish(ran);
}

Result ScriptEngine::finish(bool ran) {
    stop_requested_.store(false);
    if (ran && !interpreter_->failed()) return Result();
    if (!last_error_) return Result::failure("", "the script did not run");
    const Error& e = *last_error_;
    std::string reason = e.line > 0 ? "line " + std::to_string(e.line) + ": " + e.message : e.message;
    return Result::failure(e.file, reason);
}

std::optional<double> ScriptEngine::number(std::string_view name) const {
    const Variable* v = interpreter_->variables().find(name);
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
    if (n + 1 > v->array.size()) return std::nullopt;
    return std::vector<double>(v->array.begin() + 1, v->array.begin() + 1 + std::ptrdiff_t(n));
}

bool ScriptEngine::set_number(std::string_view name, double value) {
    return interpreter_->variables().assign(value, name) != nullptr;
}

bool ScriptEngine::set_text(std::string_view name, std::string_view value) {
    return interpreter_->variables().assign(value, name) != nullptr;
}

OOPic& ScriptEngine::interpreter() { return *interpreter_; }

}  // namespace quaverna
