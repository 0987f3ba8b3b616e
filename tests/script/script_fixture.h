#pragma once
// Runs scripts from strings or files and keeps what they print and the
// error messages they raise.
#include <string>
#include <string_view>
#include <vector>

#include "quaverna/platform/console.h"
#include "quaverna/script/slang.h"

using namespace quaverna;

class Probe : public Slang {
public:
    std::string errors;
    void error_report(const char* message) override { errors += message; }

    // The tokens of a text, as (type, code, text) until the end of the text.
    struct Token {
        int type, code;
        std::string text;
    };
    std::vector<Token> tokens(std::string_view src) {
        set_text(std::string(src));
        std::vector<Token> out;
        for (int guard = 0; guard < 100; ++guard) {
            get_token();
            if (error) break;
            out.push_back({token_type, token_code, std::string(token, size_t(token_len))});
            if (token_code == TK_EOT) break;
        }
        return out;
    }
    double eval(std::string_view expr) {
        set_text(std::string(expr));
        double v = -12345;
        get_exp(&v);
        return v;
    }
    int depth_of_play() const { return play_depth; }
    int depth_of_for() const { return for_depth; }
    int depth_of_gosub() const { return gosub_depth; }
    const char* label(const char* name) const { return find_label(name); }
};

struct ScriptRun {
    std::string out;
    std::string errors;
    bool ok = false;
    bool text_left = false;
    int variables_left = 0;
};

// Captures the console for as long as it lives.
class Capture {
public:
    std::string out;
    Capture() {
        set_console_sink([this](std::string_view s) { out += s; });
    }
    ~Capture() { set_console_sink(nullptr); }
};

inline ScriptRun run_script(std::string_view src, std::string_view name = "t.vec") {
    Probe p;
    Capture c;
    ScriptRun r;
    r.ok = p.run_text(src, name);
    r.out = c.out;
    r.errors = p.errors;
    r.text_left = p.has_text();
    r.variables_left = p.variables().count();
    return r;
}

// A message as serror makes it; near is what the line after the message
// names ("" when there is none).
inline std::string message(int line, std::string_view file, std::string_view text, std::string_view near) {
    std::string m = "line: " + std::to_string(line) + "\nfile: " + std::string(file) + "\n" + std::string(text) + "\n";
    if (!near.empty()) m += "near: " + std::string(near) + "\n";
    return m;
}
