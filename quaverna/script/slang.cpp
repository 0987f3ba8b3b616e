// Slang: construction, the error messages, and the statement loop with
// its dispatch by keyword code.
#include "quaverna/script/slang.h"

#include <algorithm>
#include <chrono>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <functional>
#include <iterator>
#include <new>
#include <stdexcept>

#include "quaverna/platform/console.h"
#include "quaverna/script/nret.h"
#include "quaverna/script/records.h"

namespace quaverna {

// ---------------------------------------------------------------- lifecycle

Slang::Slang() : labels(kLabelCount), vars(std::make_unique<VarTable>()) {
    prog = buf_begin = text.c_str();
    // Unseeded, rnd starts from the clock.
    seed_random(uint64_t(std::chrono::system_clock::now().time_since_epoch().count()) ^ uint64_t(uintptr_t(this)));
    start_clock();
}

Slang::~Slang() { close_own_handles(); }

void Slang::terminate() {}

void Slang::wait(double) {}

void Slang::error_report(const char* message) { console_write(message); }

void Slang::error_raised(const ErrorReport& report) { error_report(report.text().c_str()); }

void Slang::serror(int n) {
    if (error) return;  // the first error is the one reported
    if (n < 0 || n >= kErrorCount) n = E_USER;
    ErrorReport report;
    report.code = n;
    if (string_mode == 0) {
        report.placed = true;
        const char* at = text_position ? text_position : token_at;
        const char* begin = text.c_str();
        if (!text.empty()) {
            report.line = 1;
            auto inside = [&](const char* q) {
                return q && std::less_equal<const char*>()(begin, q) &&
                       std::less_equal<const char*>()(q, begin + text.size());
            };
            if (!inside(at)) at = prog;
            if (inside(at)) report.line = nRet(std::string_view(begin, size_t(at - begin))) + 1;
        }
        // A program held in a string has no file of its own: the file that
        // played it is named.
        int at_depth = play_depth;
        while (at_depth > 1 && play_stack[at_depth]->string_program && play_stack[at_depth]->name.empty()) --at_depth;
        report.file = play_depth > 0 ? play_stack[at_depth]->name : loading_name;
    }
    report.reason = std::move(error_reason);
    error_reason.clear();
    if (!near_text.empty()) report.near = near_text;
    else if (n != E_USER_BREAK) name_culprit(report);  // a break is nobody's fault
    near_text.clear();
    error_raised(report);
    error = 1;
}

namespace {

bool letter_or_digit(char c) { return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9'); }
constexpr const char* kDelimiters = " &|!;,+-<>/*%^=():[]{}\t\r\n";
// A character of a name or number (names may hold _ . $ and the like).
bool in_word(char c) { return c != '\0' && !std::strchr(kDelimiters, c); }
bool relational(char c) { return c == '<' || c == '>' || c == '='; }

// The token that starts at p (blanks skipped), as a message names it.
std::string lexeme_at(const char* p, const char** start) {
    constexpr size_t kMaxShown = 40;
    while (*p == ' ' || *p == '\t') ++p;
    *start = p;
    const char c = *p;
    if (c == '\0') return "end of text";
    if (c == '\r' || c == '\n' || c == ':') return "end of line";
    const char* e = p + 1;
    if (c == '"') {
        while (*e && *e != '"' && *e != '\r' && *e != '\n') ++e;
        if (*e == '"') ++e;
    } else if (letter_or_digit(c) || ((c == '-' || c == '+') && p[1] >= '0' && p[1] <= '9')) {
        while (in_word(*e)) ++e;
    } else if ((relational(c) && relational(p[1])) || (c == '/' && p[1] == '*')) {
        ++e;
    } else if (static_cast<unsigned char>(c) < 0x20 || static_cast<unsigned char>(c) >= 0x7f) {
        char hex[16];
        std::snprintf(hex, sizeof hex, "byte 0x%02X", unsigned(static_cast<unsigned char>(c)));
        return hex;
    }
    std::string out(p, size_t(e - p));
    for (char& ch : out)
        if (static_cast<unsigned char>(ch) < 0x20 || static_cast<unsigned char>(ch) >= 0x7f) ch = '?';
    if (out.size() > kMaxShown) out = out.substr(0, kMaxShown) + "...";
    return out;
}

}  // namespace

void Slang::name_culprit(ErrorReport& report) const {
    const char* begin = text.c_str();
    const char* end = begin + text.size();
    auto in = [](const char* q, const char* b, const char* e) {
        return q && std::less_equal<const char*>()(b, q) && std::less<const char*>()(q, e);
    };
    const bool in_text = !text.empty() && in(token_at, begin, end);
    // An input line being evaluated is read from its own buffer.
    const bool in_line = !in_text && text_position && token_at && buf_begin != begin &&
                         std::less_equal<const char*>()(buf_begin, token_at);
    if (!text.empty() && token_at == end) {
        report.near = "end of text";
        return;
    }
    if (!in_text && !in_line) return;
    const char* start = token_at;
    std::string what;
    if (in_text && *token_at == '\0') what = "a NUL byte";  // inside the text: the text has no other NUL
    else what = lexeme_at(token_at, &start);
    if (in_text && what != "end of text" && what != "end of line") {
        // The column, when the line holds the same text more than once.
        const char* line = start;
        while (line > begin && line[-1] != '\n') --line;
        const char* line_end = start;
        while (line_end < end && *line_end && *line_end != '\r' && *line_end != '\n') ++line_end;
        std::string_view l(line, size_t(line_end - line));
        // Whole tokens only: the s of "sin(s)" is there once.
        const bool word = letter_or_digit(what[0]);
        int seen = 0;
        for (size_t k = l.find(what); k != std::string_view::npos && seen < 2; k = l.find(what, k + 1)) {
            size_t e = k + what.size();
            if (!word || ((k == 0 || !in_word(l[k - 1])) && (e >= l.size() || !in_word(l[e])))) ++seen;
        }
        if (seen > 1) report.column = int(start - line + 1);
    }
    report.near = std::move(what);
}

void Slang::serror_because(int n, int err) {
    if (!error) error_reason = std::strerror(err);
    serror(n);
}

void Slang::serror_at(const char* p, int n) {
    token_at = p;
    serror(n);
}

// ----------------------------------------------------------- statement loop

void Slang::interprete() { statement_loop(); }

bool Slang::own_statement(char) { return false; }

bool Slang::own_word_statement() { return false; }

void Slang::statement_loop() {
    // Observed or not is decided once a loop: the statements of a run
    // without an observer pay nothing for it.
    if (observer_) statement_loop_of<true>();
    else statement_loop_of<false>();
}

template <bool kObserved>
void Slang::statement_loop_of() {
    qv_error_code = 0;
    for (;;) {
        terminate();
        if (error) {
            settle();
            if (unwind_error()) return;
            continue;
        }
        // A statement decoded before runs from its record; an observer is
        // told of each statement as it is read, so it sees them all read.
        if constexpr (!kObserved) {
            if (run_record_here()) continue;
        }
        get_token();
        const char code = token_code;
        if constexpr (kObserved) tell_observer();
        try {
            if (token_type == T_VARIABLE) {
                if (!own_word_statement()) assign_from_name();
            } else if (code == TK_EOL || token_type == T_COMMENT) {
                // A line end or a comment is no statement: neither hook is
                // asked, and the next pass goes on after it.
                keep_fixed(statement_start(), text_generation);
            } else if (code == TK_END) {
                if (!keyword_as_name() && end_program()) return;
            } else if (code == TK_EOT && play_depth > 1 && !in_call_here()) {
                // The end of a nested text returns to its caller as its end would.
                if (end_program()) return;
                continue;
            } else if (!own_statement(code)) {
                statement(code);
                // A token that starts no statement (the ')' a statement
                // left unread) only moves the reading on.
                if (code == TK_NONE) keep_fixed(statement_start(), text_generation);
            }
        } catch (const std::bad_alloc&) {
            serror(E_MEMORY);
        } catch (const std::length_error&) {
            serror(E_MEMORY);
        }
        if ((code == TK_EOT || code == TK_RETURN) && !error) return;
    }
}

void Slang::tell_observer() {
    // Only a name, a keyword or a mark starts a statement: line ends,
    // comments and what a statement left unread (the ')' after a play) do
    // not. An observer let go while the loop runs is told nothing more.
    if (!observer_ || error || (token_type != T_VARIABLE && token_type != T_KEYWORD && token_type != T_MARK)) return;
    if (line_starts_generation_ != text_generation) {
        line_starts_.assign(1, 0);
        for (size_t i = 0; i < text.size(); ++i)
            if (text[i] == '\n') line_starts_.push_back(uint32_t(i + 1));
        line_starts_generation_ = text_generation;
    }
    const size_t at = offset_of(token_at);
    const int line =
        int(std::upper_bound(line_starts_.begin(), line_starts_.end(), uint32_t(at)) - line_starts_.begin());
    observer_->statement_starts(play_depth > 0 ? std::string_view(play_stack[play_depth]->name) : std::string_view(),
                                line, gosub_depth);
}

bool Slang::unwind_error() {
    // Calls the string program made unwind first, one level at a time, as
    // elsewhere: ending it from inside a call would run its caller at that
    // call's level and leave the call's return record behind.
    if (string_mode == 1 && !(gosub_depth > 0 && gosub_stack[gosub_depth].level == play_depth)) {
        // a failing string program returns to its caller
        error = 0;
        token_code = TK_END;
        return end_program();
    }
    if (gosub_depth > 0) {
        prog = at_offset(gosub_stack[gosub_depth--].position);
        if (!saved_locals.empty()) restore_locals(gosub_depth + 1);
        return true;
    }
    saved_locals.clear();
    for (int i = play_depth; i > 1; --i) play_stack[i].reset();
    if (play_depth > 1) play_depth = 1;
    set_text(std::string());
    vars = std::make_unique<VarTable>();  // the handle variables go
    close_own_handles();
    for_depth = 0;
    return true;
}

// ORDER STATEMENTS: one row per statement keyword, in code order. end is
// the loop's own (it may end the loop). The keywords that start no
// statement (then, to, endif, the functions) do nothing there, but refuse
// to be assigned like a variable (keyword_alone).
constexpr Slang::StatementRow Slang::kStatements[] = {
    {TK_IF, &Slang::slang_if},
    {TK_THEN, &Slang::keyword_alone},
    {TK_ELSE, &Slang::slang_else},
    {TK_FOR, &Slang::slang_for},
    {TK_CONTINUE, &Slang::slang_continue},
    {TK_BREAK, &Slang::slang_break},
    {TK_NEXT, &Slang::next},
    {TK_TO, &Slang::keyword_alone},
    {TK_GOTO, &Slang::slang_goto},
    {TK_DELETE, &Slang::del},
    {TK_SUB, &Slang::gosub},
    {TK_LABEL, &Slang::label_line},
    {TK_PLAY, &Slang::play},
    {TK_LPLAY, &Slang::lplay_file},
    {TK_SPLAY, &Slang::splay},
    {TK_RETURN, &Slang::sub_return},
    {TK_SIN, &Slang::keyword_alone},
    {TK_COS, &Slang::keyword_alone},
    {TK_LG, &Slang::keyword_alone},
    {TK_PRINT, &Slang::print},
    {TK_INPUT, &Slang::input},
    {TK_PAUSE, &Slang::pause},
    {TK_STRCMP, &Slang::keyword_alone},
    {TK_STRCHR, &Slang::keyword_alone},
    {TK_OPEN, &Slang::slang_open},
    {TK_READ, &Slang::slang_read},
    {TK_WRITE, &Slang::slang_write},
    {TK_CLOSE, &Slang::slang_close},
    {TK_EOF, &Slang::slang_eof},
    {TK_FILELEN, &Slang::slang_filelen},
    {TK_SEEK, &Slang::slang_seek},
    {TK_RENAME, &Slang::slang_rename},
    {TK_SETMODE, &Slang::slang_setmode},
    {TK_GETPOS, &Slang::slang_getpos},
    {TK_REMOVE, &Slang::slang_remove},
    {TK_GETTOKEN, &Slang::gettoken},
    {TK_GETREAL, &Slang::keyword_alone},
    {TK_PUTTOKEN, &Slang::puttoken},
    {TK_NEXT_LINE, &Slang::next_line},
};
constexpr std::size_t Slang::kStatementCount = std::size(Slang::kStatements);

void Slang::statement(char code) {
    // The handler of each code below the graphics ones, or null.
    struct Dispatch {
        Statement run[TK_FIRST_GRAPHICS] = {};
    };
    static constexpr Dispatch kDispatch = [] {
        Dispatch d;
        for (const StatementRow& r : kStatements) d.run[int(r.code)] = r.run;
        return d;
    }();
    static_assert(
        [] {
            for (std::size_t i = 0; i < kStatementCount; ++i) {
                const char c = kStatements[i].code;
                if (keyword_row(c) < 0 || c <= TK_NONE || c >= TK_FIRST_GRAPHICS) return false;
                if (i > 0 && kStatements[i - 1].code >= c) return false;
            }
            return true;
        }(),
        "a statement row names no keyword below the graphics codes, or is out of code order");
    if (code > TK_NONE && code < TK_FIRST_GRAPHICS) {
        if (Statement run = kDispatch.run[int(code)]) (this->*run)();
        else if (code == TK_ENDIF) keyword_alone();  // endif, the commonest of them, without a call
    } else if (name_like_keyword(code)) {
        keyword_alone();  // rot_on and the like, in an interpreter without graphics
    }
}

void Slang::label_line() {
    const size_t start = statement_start();
    find_eol();
    keep_fixed(start, text_generation);
}

void Slang::keyword_alone() {
    // Only an '=' or '[' after the keyword, or a blank before them, can make
    // it an assignment.
    const char c = *prog;
    if (c == '=' || c == '[' || c == ' ' || c == '\t') keyword_as_name();
    else keep_fixed(statement_start(), text_generation);  // an endif, the commonest, does nothing
}

void Slang::lplay_file() {
    string_mode = 0;
    lplay();
}

void Slang::splay() {
    string_mode = 1;
    lplay();
}

bool Slang::end_program() {
    token_code = TK_END;
    if (play_depth <= 1) return true;
    // The caller is read before anything is dropped: if it cannot be read,
    // the message names the ended script, which is still there.
    PlayRecord* caller = play_stack[play_depth - 1].get();
    std::optional<std::string> t;
    int16_t mode = 0;
    if (caller->from_memory) {
        t = caller->source;
        mode = caller->string_program ? 1 : 0;
    } else {
        string_mode = 0;
        t = read_program(caller->name, false);
    }
    if (!t) return false;
    playpop();
    std::unique_ptr<PlayRecord> rec = playpop();
    size_t resume = size_t(rec->offset);
    rec->offset = 0;
    play_stack[++play_depth] = std::move(rec);
    while (for_depth > 0 && for_stack[for_depth - 1].level > play_depth) --for_depth;
    string_mode = mode;
    set_text(std::move(*t));
    prog = at_offset(resume);
    scan_labels();
    return false;
}

}  // namespace quaverna
