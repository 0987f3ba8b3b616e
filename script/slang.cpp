// Slang: loading, labels, the statement loop, control flow and the console
// statements.
#include "quaverna/script/slang.h"

#include <cctype>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <new>
#include <stdexcept>

#include "quaverna/fuzz/planted.h"
#include "quaverna/platform/console.h"
#include "quaverna/platform/dosio.h"
#include "quaverna/script/nret.h"

namespace quaverna {

namespace {

// The cast matters: isalpha is undefined for a negative char other than EOF. An empty token gives
// false, because its first character is the NUL.
inline bool starts_with_letter(const char* s) { return std::isalpha(static_cast<unsigned char>(s[0])) != 0; }

// Each LF without a CR before it becomes CR LF, then CR LF ends the text.
std::string with_line_ends(std::string_view src) {
    std::string t;
    // Room for one added CR per 16 characters and the closing CR LF. A text with shorter lines
    // only makes the string grow once more.
    t.reserve(src.size() + src.size() / 16 + 5);
    for (size_t i = 0; i < src.size(); ++i) {
        // The tokenizer takes CR as the line end, while a lone LF starts no token and does not
        // even end a name. So "a\nb" becomes "a\r\nb\r\n", and a pair that is already complete is
        // left as it is.
        if (src[i] == '\n' && (i == 0 || src[i - 1] != '\r')) t.push_back('\r');
        t.push_back(src[i]);
    }
    t += "\r\n";
    return t;
}

// A print format must take exactly one double: flags, width, precision and
// one of f e E g G a A, with %% anywhere. Width and precision have at most
// three digits.
bool one_double_format(std::string_view f) {
    int conversions = 0;
    for (size_t i = 0; i < f.size(); ++i) {
        if (f[i] != '%') continue;
        if (i + 1 < f.size() && f[i + 1] == '%') {
            ++i;
            continue;
        }
        ++i;
        while (i < f.size() && std::strchr("-+ #0", f[i]) && f[i]) ++i;
        int digits = 0;
        while (i < f.size() && std::isdigit(static_cast<unsigned char>(f[i]))) {
            ++i;
            // The cap bounds what print_number has to allocate: "%999f" passes, "%1000f" does not.
            if (++digits > 3) return false;
        }
        if (i < f.size() && f[i] == '.') {
            ++i;
            digits = 0;
            while (i < f.size() && std::isdigit(static_cast<unsigned char>(f[i]))) {
                ++i;
                if (++digits > 3) return false;
            }
        }
        // strchr also finds the terminating NUL of its set, so a NUL inside the format has to be
        // refused by itself. A '*' fails here too; it would make snprintf read an int argument
        // that print_number does not pass.
        if (i >= f.size() || !f[i] || !std::strchr("feEgGaA", f[i])) return false;
        ++conversions;
    }
    // "%5.2f" and "100%% %g" count one conversion and pass. "100%%" counts none and "%f %f" counts
    // two, so both are refused.
    return conversions == 1;
}

constexpr double kMaxTab = 32767;  // the column counter was a 16-bit int

}  // namespace

// ---------------------------------------------------------------- lifecycle

Slang::Slang() : labels(kLabelCount), vars(std::make_unique<VarTable>()) {
    // Even before a text is set, the read position is valid: it points at the NUL of the empty
    // string.
    prog = buf_begin = text.c_str();
}

Slang::~Slang() = default;

void Slang::terminate() {}

void Slang::error_report(const char* message) { console_write(message); }

// Reports error n and sets the error flag, which stops get_token_memo from reading on and makes
// interprete unwind. The flag goes up only after the message is written. With string_mode 0 the
// message starts with line and file; a string program's errors carry the bare text. A number
// outside the table is reported as E_USER.
void Slang::serror(int n) {
    if (error) return;  // the first error is the one reported
    if (n < 0 || n >= kErrorCount) n = E_USER;
    std::string message;
    if (string_mode == 0) {
        int line = 0;
        // text_position is set while input evaluates a typed line. The token then lies in that
        // line and not in the program, so the place of the input statement is used instead.
        const char* at = text_position ? text_position : token_at;
        const char* begin = text.c_str();
        if (!text.empty()) {
            line = 1;
            // std::less_equal gives a total order even for pointers into different buffers, where
            // the built-in comparison is unspecified. The end of the text counts as inside.
            auto inside = [&](const char* q) {
                return q && std::less_equal<const char*>()(begin, q) && std::less_equal<const char*>()(q, begin + text.size());
            };
            if (!inside(at)) at = prog;
            if (inside(at)) line = nRet(std::string_view(begin, size_t(at - begin))) + 1;
        }
        message = "line: " + std::to_string(line) + "\nfile: ";
        // With no script on the play stack yet, the file being loaded is the only name there is.
        message += play_depth > 0 ? play_stack[play_depth]->name : loading_name;
        message += "\n";
    }
    message += error_string[n];
    message += "\n";
    error_report(message.c_str());
    error = 1;
}

void Slang::serror_at(const char* p, int n) {
    token_at = p;
    serror(n);
}

// ------------------------------------------------------------------ loading

std::optional<std::string> Slang::read_program(std::string_view name, bool from_string) {
    // With from_string set, name is the program itself and not a path. Either way the result has
    // passed with_line_ends. On failure the error is already reported and nothing has been
    // installed, so callers can simply return while the old text is still in place.
    try {
        if (from_string) return with_line_ends(name);
        loading_name.assign(name);
        std::string path(name);
        int h = dos::open(path.c_str(), dos::kReadOnly | dos::kBinary);
        if (h < 0) {
            serror(E_NO_FILE);
            return std::nullopt;
        }
        int32_t len = dos::filelength(h);
        // The size is checked before the allocation. A negative length, which cannot be turned
        // into a size, is refused along with a file that is too long.
        if (len < 0 || size_t(len) >= kMaxProgram) {
            dos::close(h);
            serror(E_FILE);
            return std::nullopt;
        }
        std::string raw(size_t(len), '\0');
        long got = len ? dos::read(h, raw.data(), (unsigned long)len) : 0;
        dos::close(h);
        // A short read counts as a failure, so half a program is never run.
        if (got != len) {
            serror(E_FILE);
            return std::nullopt;
        }
        return with_line_ends(raw);
    } catch (const std::bad_alloc&) {
        serror(E_MEMORY);
        return std::nullopt;
    }
}

std::optional<std::string> Slang::load_program(std::string_view name) {
    std::optional<std::string> t = read_program(name, string_mode == 1);
    if (!t) return std::nullopt;
    // A string program has no name to record: its argument is the source. The record is pushed
    // only after the read succeeded, so a failed load leaves the play stack as it was.
    if (!playpush(string_mode == 1 ? std::string_view() : name, 0)) return std::nullopt;
    return t;
}

// Installs a new program text. Pointers into the old one (prog, token_at, a TokenMemo) are dead
// after this, which is why loops, calls and labels keep offsets. Code that may run a script in
// between compares text_generation before it uses a memo or a position again. Labels are not
// touched here: callers that go on running must call scan_labels afterwards.
void Slang::set_text(std::string t) {
    text = std::move(t);
    ++text_generation;
    prog = buf_begin = token_at = text.c_str();
    // One entry per character and one for the closing NUL, so the end of the text has its memo
    // too. Fresh entries are needed because the old ones describe other characters at the same
    // positions.
    memo.assign(text.size() + 1, TokenMemo{});
    memo_count = memo.size();
    cur_memo = nullptr;
}

// Runs a program to its end and returns 1, or 0 if an error is left. Labels are collected before
// the first statement, so a goto or a call may name a place further down. Variables are kept from
// an earlier run unless an error discarded them.
int Slang::basic(std::string program) {
    error = 0;
    // Loop and return records point into an earlier text.
    for_depth = 0;
    gosub_depth = 0;
    // Loops and calls are stamped with play_depth, and end_program treats level 1 as the outermost
    // script. A direct call therefore gets an unnamed record at that level.
    if (play_depth == 0 && !playpush("", 0)) return 0;
    if (program.size() < 2 || program.compare(program.size() - 2, 2, "\r\n") != 0) program += "\r\n";
    set_text(std::move(program));
    scan_labels();
    do {
        interprete();
    } while (!error && token_code != TK_EOT && token_code != TK_END);
    if (error && has_text()) {  // an error the loop did not reach: discard as it would
        string_mode = 0;
        gosub_depth = 0;
        unwind_error();
    }
    // unwind_error clears the error of a failing string program before going back to its caller,
    // so a run in which only such a program failed can still return 1.
    return error ? 0 : 1;
}

// Clears the state of the last run: error, play records, loops, calls and text. The variable table
// is left alone.
void Slang::forget_run() {
    error = 0;
    string_mode = 0;
    for (auto& r : play_stack) r.reset();
    play_depth = 0;
    for_depth = gosub_depth = 0;
    set_text(std::string());
}

bool Slang::run_file(std::string_view path) {
    forget_run();
    std::optional<std::string> t = load_program(path);
    return t && basic(std::move(*t)) == 1;
}

bool Slang::run_text(std::string_view source, std::string_view name) {
    forget_run();
    std::optional<std::string> t = read_program(source, true);
    if (!t || !playpush(name, 0)) return false;
    // The record keeps the converted source, because a script played from here replaces the text
    // and end_program has no file to read it back from. It must be the converted form: the resume
    // offset counts the added CRs.
    play_stack[play_depth]->from_memory = true;
    play_stack[play_depth]->source = *t;
    return basic(std::move(*t)) == 1;
}

// ------------------------------------------------------------------- labels

void Slang::label_init() {
    for (Label& l : labels) l.name[0] = '\0';
}

// Returns the index of the first free slot, -2 if the name is already in the table, or -1 if the
// table is full. Slots fill from the front without gaps, so the first empty name also ends the
// search: with three labels stored, a new name gets 3.
int Slang::get_next_label(const char* name) const {
    for (int i = 0; i < kLabelCount; ++i) {
        if (labels[size_t(i)].name[0] == '\0') return i;
        if (std::strcmp(labels[size_t(i)].name, name) == 0) return -2;
    }
    return -1;
}

// Called with the '#' or '@' mark as the current token; the name is the token after it. The stored
// position is just behind the name, so a goto resumes there and a call finds the parameter list
// there. Main labels, subroutines and their inner labels share one table, and a name used twice is
// an error.
void Slang::get_label() {
    get_token();
    if (error) return;
    if (token_len >= kNameSize) {
        serror(E_RANGE);
        return;
    }
    int i = get_next_label(token);
    if (i == -1) {
        serror(E_TOO_MANY_SUBS);
    } else if (i == -2) {
        serror(E_DUPLICATE_SUB);
    } else {
        std::memcpy(labels[size_t(i)].name, token, size_t(token_len) + 1);
        labels[size_t(i)].position = offset_of(prog);
    }
}

const char* Slang::find_label(const char* name) const {
    for (int i = 0; i < kLabelCount && labels[size_t(i)].name[0] != '\0'; ++i)
        if (labels[size_t(i)].name[0] == name[0] && std::strcmp(labels[size_t(i)].name, name) == 0)
            return at_offset(labels[size_t(i)].position);
    return nullptr;
}

// Moves prog past the next LF, or to the closing NUL if none is left. It looks at raw characters,
// so whatever stands on the rest of the line is not tokenized.
void Slang::find_eol() {
    while (*prog && *prog != '\n') ++prog;
    if (*prog) ++prog;
}

// Skips a subroutine body up to its first return and past that line. If no return follows, prog
// stays at the end of the text, where the scan that called it stops.
void Slang::find_return() {
    do {
        get_token();
    } while (!error && token_code != TK_RETURN && token_code != TK_EOT);
    find_eol();
}

// Builds the label table in three passes, because '@' has two meanings: a call before the first
// end, a definition after it. The read position is put back at the end, so end_program can set the
// resume point first and scan afterwards. The scan reads through get_token, so a lexical error
// anywhere it passes is found before the program runs.
void Slang::scan_labels() {
    label_init();
    const char* saved = prog;
    prog = text_begin();
    // 1: labels of the main part, up to the first end.
    for (;;) {
        get_token();
        if (error || token_code == TK_END || token_code == TK_EOT) break;
        if (token_code == TK_LABEL) {
            get_label();
            find_eol();
        }
    }
    const char* subs = prog;
    // 2: subroutines after it, each body skipped up to its return line.
    for (prog = subs; !error;) {
        get_token();
        if (error || token_code == TK_EOT) break;
        // The body is skipped so that a call inside it is not entered as another definition.
        // Labels in the body are skipped as well, which is why a third pass collects them.
        if (token_code == TK_SUB) {
            get_label();
            find_return();  // already ends the return line
        }
    }
    // 3: labels inside the subroutines.
    for (prog = subs; !error;) {
        get_token();
        if (error || token_code == TK_EOT) break;
        if (token_code == TK_LABEL) {
            get_label();
            find_eol();
        }
    }
    if (!error) prog = saved;
}

// ----------------------------------------------------------- statement loop

void Slang::interprete() {
    qv_error_code = 0;
    for (;;) {
        terminate();
        if (error) {
            if (unwind_error()) return;
            continue;
        }
        get_token();
        // Kept aside because the statement reads further tokens and overwrites token_code, while
        // the test at the bottom of the loop needs the code that started the statement.
        char code = token_code;
        try {
            if (token_type == T_VARIABLE) {
                assign_from_name();
            } else if (statement(code)) {
                return;
            }
        } catch (const std::bad_alloc&) {
            // Running out of memory becomes a script error like the others; the next turn of the
            // loop unwinds it.
            serror(E_MEMORY);
        } catch (const std::length_error&) {
            serror(E_MEMORY);
        }
        // Each call runs in its own interprete, started by gosub. A return has already set prog
        // behind the call, so leaving here resumes the caller's loop. With an error set the loop
        // turns once more and unwinds instead of returning.
        if ((code == TK_EOT || code == TK_RETURN) && !error) return;
    }
}

// Takes back one level after an error. True means this interprete call must return; false means
// the loop can go on, normally because a string program's caller has been resumed. With calls
// open, one return record is dropped per turn, so the nested interprete calls end one after
// another while the error stays set. At the outermost level the text, the variables and the loops
// are discarded.
bool Slang::unwind_error() {
    // Calls the string program made unwind first, one level at a time, as
    // elsewhere: ending it from inside a call would run its caller at that
    // call's level and leave the call's return record behind.
    if (string_mode == 1 && !(gosub_depth > 0 && gosub_stack[gosub_depth].level == play_depth)) {
        // a failing string program returns to its caller
        error = 0;
        // The error had to be cleared first: while it is set no token is read, and end_program
        // could neither scan the caller's labels nor report a failure of its own.
        token_code = TK_END;
        return end_program();
    }
    if (gosub_depth > 0) {
        prog = at_offset(gosub_stack[gosub_depth--].position);
        return true;
    }
    // Record 1 stays, so play_depth keeps pointing at a valid record.
    for (int i = play_depth; i > 1; --i) play_stack[i].reset();
    if (play_depth > 1) play_depth = 1;
    set_text(std::string());
    vars = std::make_unique<VarTable>();
    for_depth = 0;
    return true;
}

// Carries out one statement whose keyword is the current token. True means the run is over, which
// only an end in the outermost script brings about.
bool Slang::statement(char code) {
    switch (code) {
    case TK_IF: slang_if(); break;
    case TK_ELSE: slang_else(); break;
    case TK_FOR: slang_for(); break;
    case TK_CONTINUE: slang_continue(); break;
    case TK_BREAK: slang_break(); break;
    case TK_NEXT: next(); break;
    case TK_GOTO: slang_goto(); break;
    case TK_DELETE: del(); break;
    case TK_SUB: gosub(); break;
    // The scan has already stored the label, so a label met while running is just a line to step
    // over.
    case TK_LABEL: find_eol(); break;
    case TK_PLAY: play(); break;
    case TK_LPLAY: string_mode = 0; lplay(); break;
    case TK_SPLAY: string_mode = 1; lplay(); break;
    case TK_RETURN: sub_return(); break;
    case TK_END: return end_program();
    case TK_PRINT: print(); break;
    case TK_INPUT: input(); break;
    case TK_PAUSE: pause(); break;
    case TK_OPEN: slang_open(); break;
    case TK_READ: slang_read(); break;
    case TK_WRITE: slang_write(); break;
    case TK_CLOSE: slang_close(); break;
    case TK_EOF: slang_eof(); break;
    case TK_FILELEN: slang_filelen(); break;
    case TK_SEEK: slang_seek(); break;
    case TK_RENAME: slang_rename(); break;
    case TK_SETMODE: slang_setmode(); break;
    case TK_GETPOS: slang_getpos(); break;
    case TK_REMOVE: slang_remove(); break;
    case TK_GETTOKEN: gettoken(); break;
    case TK_PUTTOKEN: puttoken(); break;
    case TK_NEXT_LINE: next_line(); break;
    default: break;  // then, endif, to, comments, line ends, functions
    }
    return false;
}

// Ends the current script. The outermost one returns true and stops the run. Otherwise the
// caller's text is installed again, prog is set to the offset saved when the script was played,
// and false lets the same statement loop carry on there.
bool Slang::end_program() {
    token_code = TK_END;
    if (play_depth <= 1) return true;
    // The caller is read before anything is dropped: if it cannot be read,
    // the message names the ended script, which is still there.
    PlayRecord* caller = play_stack[play_depth - 1].get();
    std::optional<std::string> t;
    int16_t mode = 0;
    if (caller->from_memory) {
        // Copied, not moved: the caller may play another script later and need its source again.
        t = caller->source;
        mode = caller->string_program ? 1 : 0;
    } else {
        string_mode = 0;
        t = read_program(caller->name, false);
    }
    if (!t) return false;
    // The first pop drops the ended script, the second takes the caller's record off. It goes back
    // on the stack unchanged except for its offset, so its name and kept source survive.
    playpop();
    std::unique_ptr<PlayRecord> rec = playpop();
    size_t resume = size_t(rec->offset);
    rec->offset = 0;
    play_stack[++play_depth] = std::move(rec);
    while (for_depth > 0 && for_stack[for_depth - 1].level > play_depth) --for_depth;
    // Only set now, so that a failure to read the caller is still reported in the mode chosen for
    // it.
    string_mode = mode;
    set_text(std::move(*t));
    prog = at_offset(resume);
    scan_labels();
    return false;
}

// --------------------------------------------------------------- assignment

void Slang::assigment() {
    get_token();
    if (error) return;
    assign_from_name();
}

// Expects the name as the current token and handles four forms: name = "text", name = expression,
// name[n]; which creates an array, and name[i] = number. The name is copied first because reading
// on overwrites the token.
void Slang::assign_from_name() {
    if (!starts_with_letter(token)) {
        serror(E_NOT_VARIABLE);
        return;
    }
    // A call in the expression may play another script, which replaces the
    // text and with it the memo: the memo of the name is only used while
    // the text it belongs to is still installed.
    TokenMemo* name_memo = cur_memo && cur_memo->kind == kShort ? cur_memo : nullptr;
    const uint64_t text_at_start = text_generation;
    char name[kTokenSize];
    // Most names are short: a fixed-size copy (token is larger) needs no call.
    if (token_len < 8) std::memcpy(name, token, 8);
    else std::memcpy(name, token, size_t(token_len) + 1);
    const std::string_view var(name, size_t(token_len));
    get_token();
    if (error) return;
    if (token_is('=')) {
        get_token();
        if (error) return;
        // A string literal is stored directly, without the expression evaluator. Its length is
        // passed along.
        if (token_type == T_STRING) {
            if (!vars->assign(std::string_view(token, size_t(token_len)), var)) serror(E_MEMORY);
            return;
        }
        double value = 0;
        const char* s = exp_from_current(&value);
        if (error) return;
        if (text_generation != text_at_start) name_memo = nullptr;
        // The fast path for a repeated assignment to the same number variable, without a lookup by
        // name. The stored pointer counts only while the table's generation is the one noted with
        // it, and the type is checked because the variable may have become a string or an array
        // since.
        if (value_type != V_STRING && name_memo && name_memo->var &&
            name_memo->var_generation == vars->generation() && name_memo->var->type == V_NUMBER) {
            name_memo->var->number = value;  // what assign does to a number variable
            return;
        }
        Variable* v = value_type == V_STRING ? vars->assign(s, var) : vars->assign(value, var);
        if (!v) {
            serror(E_MEMORY);
            return;
        }
        // The generation is read after the assignment, so pointer and generation both describe the
        // table as it is now.
        if (name_memo) {
            name_memo->var = v;
            name_memo->var_generation = vars->generation();
        }
        return;
    }
    if (!token_is('[')) {
        serror(E_EQUALS_OR_ARRAY);
        return;
    }
    double index = 0;
    get_exp(&index);
    if (error) return;
    if (!token_is(']')) {
        serror(E_BRACKET);
        return;
    }
    get_token();
    if (error) return;
    if (token_is(';')) {
        // Written as a negation so that NaN is refused along with negative sizes.
        if (!(index >= 0)) {
            serror(E_RANGE);
            return;
        }
        // The bound is tested before the cast, since converting a double that does not fit an
        // int64_t is undefined. The fraction is dropped: a[5.9]; asks for 5 elements, and a size
        // less than one above the maximum still gives the maximum.
        if (index >= double(kMaxArrayElements) + 1 || !vars->assign(int64_t(index), var)) serror(E_MEMORY);
        return;
    }
    if (!token_is('=')) {
        serror(E_EQUALS_OR_ARRAY);
        return;
    }
    double value = 0;
    get_exp(&value);
    if (error) return;
    if (value_type == V_STRING) {
        serror(E_NOT_EXPRESSION);
        return;
    }
    // Elements count from 1 and the fraction is dropped: index 2.7 writes element 2, while 0.9
    // becomes 0 and writes nothing. NaN fails the comparison too.
    double i = std::trunc(index);
    if (i >= 1 && i <= double(kMaxArrayElements)) vars->assign(value, var, int64_t(i));  // else ignored
}

// Takes one or more names separated by commas, up to the end of the line. Names before a faulty
// one are already gone when the error is raised, and the result of the removal is not looked at.
void Slang::del() {
    do {
        get_token();
        if (error) return;
        if (!starts_with_letter(token)) {
            serror(E_NOT_VARIABLE);
            return;
        }
        vars->remove(std::string_view(token, size_t(token_len)));
        get_token();
        if (error) return;
        if (!at_line_end() && !token_is(',')) {
            serror(E_SYNTAX);
            return;
        }
    } while (!at_line_end());
}

// ------------------------------------------------------------- control flow

void Slang::slang_if() {
    const char* at = prog;
    double value = 0;
    get_exp(&value);
    if (error) return;
    if (token_code != TK_THEN) {
        serror(E_THEN);
        return;
    }
    // A true condition just goes on behind then; slang_else later skips the other branch. A false
    // one searches for the first else or endif and does not count ifs in between. The token found
    // is consumed here, so the loop continues right behind it.
    if (value != 0) return;
    // The skip from here always ends at the same else or endif: the memo of
    // this position keeps where, and the token there is read again.
    TokenMemo* from = cur_memo;
    // 0 stands for "not known yet". It cannot be a real target, because the if itself comes before
    // the else or endif.
    if (from && from->skip_to) {
        prog = text_begin() + from->skip_to;
        get_token();
        return;
    }
    const char* last = prog;
    do {
        last = prog;
        get_token();
    } while (!error && token_code != TK_ELSE && token_code != TK_ENDIF && token_code != TK_EOT);
    if (error) return;
    if (token_code == TK_EOT) {
        serror_at(at, E_IF_BLOCK);  // the line of the if, not the end of the text
        return;
    }
    // Only positions in the program text can be stored as offsets. last is the position before the
    // token found, so the shortcut reads that token again and leaves the same state as the full
    // search.
    if (from && buf_begin == text_begin()) from->skip_to = uint32_t(offset_of(last));
}

// Reached by running into else after a true branch, since a false if resumes behind it. Everything
// up to endif is skipped. An end or return on the way means the block was never closed.
void Slang::slang_else() {
    const char* at = prog;
    do {
        get_token();
    } while (!error && token_code != TK_ENDIF && token_code != TK_END && token_code != TK_RETURN &&
             token_code != TK_EOT);
    if (!error && token_code != TK_ENDIF) serror_at(at, E_IF_BLOCK);
}

// Moves prog behind the first next that follows. Loops in between are not counted. True means it
// was found; otherwise the error is already reported.
bool Slang::scan_to_next(const char* report_at) {
    do {
        get_token();
    } while (!error && token_code != TK_NEXT && token_code != TK_EOT);
    if (error) return false;
    if (token_code == TK_EOT) {
        serror_at(report_at, E_NEXT_WITHOUT_FOR);
        return false;
    }
    return true;
}

void Slang::slang_for() {
    const char* at = prog;
    get_token();
    if (error) return;
    if (!starts_with_letter(token)) {
        serror(E_NOT_VARIABLE);
        return;
    }
    if (token_len >= kNameSize) {
        serror(E_RANGE);
        return;
    }
    ForRecord r;
    std::memcpy(r.name, token, size_t(token_len) + 1);
    get_token();
    if (error) return;
    if (!token_is('=')) {
        serror(E_EQUALS);
        return;
    }
    double start = 0;
    get_exp(&start);
    if (error) return;
    if (!vars->assign(start, r.name)) {
        serror(E_MEMORY);
        return;
    }
    // The variable has its start value by now, so it keeps that value even when the loop body is
    // skipped because start is above the limit.
    if (token_code != TK_TO) {
        serror(E_TO);
        return;
    }
    get_exp(&r.limit);
    if (error) return;
    if (start > r.limit) {
        scan_to_next(at);
        return;
    }
    // The token that ended the limit expression, usually the line end, has been read, so this is
    // the start of the body. It is an offset because playing a script from the body replaces the
    // text.
    r.position = offset_of(prog);
    r.level = play_depth;
    for_push(r);
}

// for_depth is the index of the next free slot, so all kStackSize slots are usable. The play stack
// differs: its depth is the index of the top record.
bool Slang::for_push(const ForRecord& r) {
    if (for_depth >= kStackSize) {
        serror(E_FOR_NESTING);
        return false;
    }
    for_stack[for_depth++] = r;
    return true;
}

bool Slang::for_pop(ForRecord* r) {
    if (!open_loop()) return false;
    *r = for_stack[--for_depth];
    return true;
}

// The loop on top of the stack, if it is this script's; else the error.
Slang::ForRecord* Slang::open_loop() {
    // A loop opened by another script (one that called or was called by
    // this one) is not this script's to close.
    if (for_depth == 0 || for_stack[for_depth - 1].level != play_depth) {
        serror(E_NEXT_WITHOUT_FOR);
        return nullptr;
    }
    return &for_stack[for_depth - 1];
}

// Adds 1 to the variable of the top loop. While it is not past the limit
// the record stays (as popped and pushed again) and prog goes back to the
// body; true then. Otherwise the record is popped.
bool Slang::step_loop() {
    ForRecord& r = for_stack[for_depth - 1];
    uint64_t g = vars->generation();
    // The variable is looked up by name again only if the table has changed since the last round.
    // The body may delete it or give it another type, hence the check that follows.
    Variable* v = r.var && r.var_generation == g ? r.var : vars->find(r.name);
    r.var = v;
    r.var_generation = g;
    if (!v || v->type != V_NUMBER) {
        --for_depth;
        serror(E_NOT_VARIABLE);
        return false;
    }
    v->number += 1;
    // With "for i = 1 to 3" the body sees 1, 2 and 3, and i is 4 after the loop. Written as a
    // negation so that a NaN ends the loop instead of repeating it forever.
    if (!(v->number <= r.limit)) {
        --for_depth;
        return false;
    }
    prog = at_offset(r.position);
    return true;
}

void Slang::next() {
    if (open_loop()) step_loop();
}

void Slang::slang_continue() {
    const char* at = prog;
    if (!open_loop()) return;
    // When the loop is used up, step_loop has popped it but prog is still inside the body, so the
    // rest up to next must be skipped.
    if (!step_loop() && !error) scan_to_next(at);
}

void Slang::slang_break() {
    const char* at = prog;
    get_token();
    if (error) return;
    if (!starts_with_letter(token)) {
        serror(E_NOT_VARIABLE);
        return;
    }
    // Leaves the loop over the named variable and the loops inside it. For "break i" inside a j
    // loop within an i loop, the first round passes j's next and pops j, the second passes i's
    // next and pops i. A name that matches no loop closes all open loops of this script.
    std::string name(token, size_t(token_len));
    ForRecord r;
    do {
        if (!scan_to_next(at) || !for_pop(&r)) return;
    } while (for_depth > 0 && for_stack[for_depth - 1].level == play_depth && name != r.name);
}

void Slang::slang_goto() {
    get_token();
    if (error) return;
    const char* p = find_label(token);
    if (!p) {
        serror(E_UNDEFINED_SUB);
        return;
    }
    prog = p;
}

bool Slang::sub_push(const char* position) {
    if (QV_PLANT_OR(script_stack, gosub_depth >= kStackSize, gosub_depth + 1 >= kStackSize)) {
        serror(E_GOSUB_NESTING);
        return false;
    }
    gosub_stack[++gosub_depth] = ReturnRecord{offset_of(position), play_depth};
    return true;
}

const char* Slang::sub_pop() {
    // The level keeps a script from returning through a call that another script made: that
    // record's offset belongs to a different text.
    if (gosub_depth == 0 || gosub_stack[gosub_depth].level != play_depth) {
        serror(E_RETURN_WITHOUT_GOSUB);
        return nullptr;
    }
    return at_offset(gosub_stack[gosub_depth--].position);
}

// Stores the arguments in variables named "0" to "9" and returns how many there were. Such names
// cannot clash with the script's own, because the tokenizer reads a word starting with a digit as
// a number. reassign_arguments copies them to the parameters afterwards.
int Slang::assign_arguments() {
    get_token();  // the '(' (not checked)
    int i = 0;
    get_token();
    while (!error && !token_is(')') && i < 10) {
        if (token_code == TK_EOT) {
            serror(E_PAREN);
            break;
        }
        const char argument[2] = {char('0' + i), '\0'};
        if (token_type == T_VARIABLE || token_type == T_NUMBER) {
            double value = 0;
            const char* s = exp_from_current(&value);
            if (error) break;
            if (!(value_type == V_STRING ? vars->assign(s, argument) : vars->assign(value, argument)))
                serror(E_MEMORY);
            ++i;
        } else if (token_type == T_STRING) {
            if (!vars->assign(std::string_view(token, size_t(token_len)), argument)) serror(E_MEMORY);
            ++i;
            get_token();
        } else {
            get_token();  // a comma, a sign, a parenthesis: skipped, not counted
        }
    }
    return i;
}

// Reads the parameter list at the definition, with prog just behind the label name, and gives
// parameter j the value of variable "j". Parameters are ordinary variables in the one table, so a
// call overwrites a variable of the same name. Returns the number of parameters, which gosub
// compares with the number of arguments: a leftover "1" from an earlier call would otherwise pass
// for a missing second argument.
int Slang::reassign_arguments() {
    get_token();  // the '('
    int j = 0;
    for (;;) {
        get_token();
        if (error || token_is(')') || at_line_end()) break;
        if (token_type != T_VARIABLE) continue;
        if (j == 10) break;
        const char argument[2] = {char('0' + j), '\0'};
        Variable* a = vars->find(argument);
        if (!a) {
            serror(E_ARG_COUNT);
            break;
        }
        std::string_view param(token, size_t(token_len));
        if (!(a->type == V_NUMBER ? vars->assign(a->number, param) : vars->assign(std::string_view(a->text), param)))
            serror(E_MEMORY);
        ++j;
    }
    return j;
}

void Slang::gosub() {
    // The return record stores an offset into the program text, and prog now points into the typed
    // line.
    if (buf_begin != text_begin()) {  // a call typed at an input prompt
        serror(E_SYNTAX);
        return;
    }
    get_token();
    if (error) return;
    const char* target = find_label(token);
    if (!target) {
        serror(E_UNDEFINED_SUB);
        return;
    }
    char name[kNameSize];  // a label name: it was found, so it fits
    std::memcpy(name, token, size_t(token_len) + 1);
    const uint64_t text_at_start = text_generation;
    int count = assign_arguments();
    if (error) return;
    // A call among the arguments may have played another script: the
    // position found belonged to the text replaced since.
    if (text_generation != text_at_start && !(target = find_label(name))) {
        serror(E_UNDEFINED_SUB);
        return;
    }
    // The arguments are read up to their ')', so prog is where the caller goes on. The record is
    // pushed before prog moves to the subroutine.
    if (!sub_push(prog)) return;
    prog = target;
    int params = reassign_arguments();
    if (!error && params != count) serror(E_ARG_COUNT);
    if (error) {
        // No nested loop will run to take this call's return record off.
        prog = at_offset(gosub_stack[gosub_depth--].position);
        return;
    }
    // Runs the body in a nested loop, which ends when its return has popped the record and put
    // prog back behind the call.
    interprete();
}

// An optional value goes into the variable "retval". Without one, retval keeps what it held
// before. The jump back comes last, since the value is read from the text at prog.
void Slang::sub_return() {
    get_token();
    if (error) return;
    // A delimiter (line end, ':', '(') means no value; so does a comment,
    // which has swallowed the line end.
    if (token_type == T_STRING) {
        if (!vars->assign(std::string_view(token, size_t(token_len)), "retval")) {
            serror(E_MEMORY);
            return;
        }
    } else if (token_type != T_DELIMITER && token_type != T_COMMENT) {
        double value = 0;
        const char* s = exp_from_current(&value);
        if (error) return;
        if (!(value_type == V_STRING ? vars->assign(s, "retval") : vars->assign(value, "retval"))) {
            serror(E_MEMORY);
            return;
        }
    }
    if (const char* p = sub_pop()) prog = p;
}

bool Slang::playpush(std::string_view name, int32_t offset) {
    // Slot 0 stays unused, so the highest index, kStackSize - 1, is also the greatest depth.
    if (play_depth + 1 >= kStackSize) {
        serror(E_GOSUB_NESTING);
        return false;
    }
    auto r = std::make_unique<PlayRecord>();
    r->name.assign(name);
    r->offset = offset;
    play_stack[++play_depth] = std::move(r);
    return true;
}

std::unique_ptr<Slang::PlayRecord> Slang::playpop() {
    if (play_depth == 0) {
        serror(E_RETURN_WITHOUT_GOSUB);
        return nullptr;
    }
    return std::move(play_stack[play_depth--]);
}

bool Slang::read_open_paren() {
    get_token();
    if (error) return false;
    if (!token_is('(')) {
        serror(E_PAREN);
        return false;
    }
    return true;
}

// Switches to another script without recursion: once the text is replaced, the same statement loop
// simply reads on in the new one until end_program brings the caller back. The name is the token's
// own text; a variable is not looked up here, as lplay does through string_argument.
void Slang::play() {
    string_mode = 0;  // a file, also when called from a string program
    if (!read_open_paren()) return;
    get_token();
    if (error) return;
    std::string name(token, size_t(token_len));
    size_t resume = offset_of(prog);
    // The new text is read before the caller's is dropped, so that a
    // failure reports the play statement of the caller.
    std::optional<std::string> t = read_program(name, false);
    if (!t || !playpush(name, 0)) return;
    // The new record is on top, so the caller is one below. Its offset lies behind the name; the
    // ')' still ahead is read on return and does nothing as a statement.
    if (play_depth > 1) play_stack[play_depth - 1]->offset = int32_t(resume);
    set_text(std::move(*t));
    scan_labels();
}

// Like play, but the caller's subroutines are appended to the new program so that it can call
// them. The source is a file name or, for a string program, the program itself.
void Slang::lplay() {
    bool from_string = string_mode == 1;
    string_mode = 0;  // errors up to the switch belong to the caller
    std::string source;
    if (!read_open_paren() || !string_argument(&source)) return;
    get_token();
    if (error) return;
    size_t resume = offset_of(prog);

    // The caller's subroutine section: everything after its first end.
    std::string section;
    const char* saved = prog;
    const char* saved_at = token_at;
    prog = text_begin();
    do {
        get_token();
    } while (!error && token_code != TK_END && token_code != TK_EOT);
    if (error) return;
    // prog is behind the end token here, so the copy runs from there to the end of the text. A
    // caller without an end has no section to pass on.
    if (token_code == TK_END) section.assign(prog);
    prog = saved;
    token_at = saved_at;

    std::optional<std::string> t = read_program(source, from_string);
    if (!t || !playpush(from_string ? std::string_view() : std::string_view(source), 0)) return;
    // The 7 is the length of "\r\nEND\r\n". The added end separates a string program from the
    // subroutines and makes it return to its caller, since reaching the end of the text would stop
    // the loop instead. If the sum is too long the program runs without the section.
    if (t->size() + section.size() + 7 < kMaxProgram) {
        if (from_string) *t += "\r\nEND\r\n";
        *t += section;
    }
    if (play_depth > 1) play_stack[play_depth - 1]->offset = int32_t(resume);
    if (from_string) {
        // Kept, so that a script it plays can come back to it.
        play_stack[play_depth]->from_memory = true;
        play_stack[play_depth]->string_program = true;
        play_stack[play_depth]->source = *t;
    }
    string_mode = from_string ? 1 : 0;
    set_text(std::move(*t));
    scan_labels();
}

// ---------------------------------------------------------- console output

void Slang::print_number(const std::string& format, double value, long* column) {
#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Wformat-nonliteral"
    // format has passed one_double_format: one conversion of a double.
    int n = std::snprintf(nullptr, 0, format.c_str(), value);
    // The first call only measures. A large value under "%f" takes hundreds of characters, so no
    // fixed buffer is used. A negative result means the conversion failed, and nothing is printed.
    if (n < 0) return;
    std::string out(size_t(n) + 1, '\0');
    std::snprintf(out.data(), out.size(), format.c_str(), value);
#pragma GCC diagnostic pop
    out.resize(size_t(n));
    console_write(out);
    *column += n;
}

// Prints items separated by ',' (nothing in between) or ';' (a line break). A {...} group before
// an item either moves to a column with tab or sets the number format, which then holds for the
// rest of the statement. Without one, 2 prints as 2.000000.
void Slang::print() {
    std::string format = "%f";
    long column = 0;
    for (;;) {
        get_token();
        if (error || at_line_end()) return;
        while (token_is('{')) {
            get_token();
            if (error) return;
            if (token_type == T_VARIABLE && std::strcmp(token, "tab") == 0) {
                double n = 0;
                get_exp(&n);
                if (error) return;
                if (n > kMaxTab) n = kMaxTab;
                // With 3 characters written, tab 10 adds 7 blanks and tab 10.5 adds 8. A column
                // already passed, or a NaN, adds none.
                if (n > double(column)) console_write(std::string(size_t(std::ceil(n - double(column))), ' '));
            } else if (token_type == T_STRING) {
                if (!one_double_format(std::string_view(token, size_t(token_len)))) {
                    serror(E_ARG_TYPE);
                    return;
                }
                format.assign(token, size_t(token_len));
                get_token();
            }
            while (!error && !token_is('}')) {
                if (at_line_end()) {  // a group ends on its own line
                    serror(E_SYNTAX);
                    return;
                }
                get_token();
            }
            if (error) return;
            get_token();
            if (error) return;
        }
        if (at_line_end()) return;  // groups at the end of the line print nothing more
        if (token_type == T_STRING) {
            console_write(std::string_view(token, size_t(token_len)));
            column += token_len;
            get_token();
        } else {
            double value = 0;
            const char* s = exp_from_current(&value);
            if (error) return;
            if (value_type == V_STRING) {
                size_t len = std::strlen(s);
                console_write(std::string_view(s, len));
                column += long(len);
            } else {
                print_number(format, value, &column);
            }
        }
        if (error) return;
        if (token_is(';')) {
            console_write("\n");
        } else if (!token_is(',')) {
            if (!at_line_end()) serror(E_SYNTAX);
            return;
        }
    }
}

// ----------------------------------------------------------- console input

void Slang::input() {
    // An optional literal with a comma replaces the "? " prompt. The variable must exist already,
    // because its type decides how the line is used: a string takes it as typed, while a number or
    // an array element takes the value of the line as an expression.
    get_token();
    if (error) return;
    if (token_type == T_STRING) {
        console_write(std::string_view(token, size_t(token_len)));
        get_token();
        if (error) return;
        if (!token_is(',')) {
            serror(E_SYNTAX);
            return;
        }
        get_token();
        if (error) return;
    } else {
        console_write("? ");
    }
    Variable* v = token_type == T_VARIABLE ? vars->find(std::string_view(token, size_t(token_len))) : nullptr;
    if (!v) {
        serror(E_INPUT_UNDEFINED);
        return;
    }
    std::string name(token, size_t(token_len));
    int16_t type = v->type;
    double index = 0;
    if (type == V_ARRAY) {
        get_token();
        if (error) return;
        if (!token_is('[')) {
            serror(E_BRACKET);
            return;
        }
        get_exp(&index);
        if (error) return;
        if (!token_is(']')) {
            serror(E_BRACKET);
            return;
        }
    }
    std::string line;
    console_read_line(line);
    if (line.size() > size_t(kInputLine)) line.resize(size_t(kInputLine));
    if (type == V_STRING) {
        if (!vars->assign(std::string_view(line), name)) serror(E_MEMORY);
        return;
    }
    // The typed line is an expression: the read position moves to it and back.
    const char* saved_prog = prog;
    const char* saved_begin = buf_begin;
    text_position = prog;
    size_t saved_count = memo_count;
    // With no memo entries in range, tokens of the typed line are neither looked up nor kept. They
    // are not at positions of the program text, and the entries there must stay as they are.
    memo_count = 0;
    prog = buf_begin = line.c_str();
    double value = 0;
    const char* s = get_exp(&value);
    // Copied at once, while the typed line and the evaluator's result are still current; a null
    // result becomes an empty string.
    std::string typed = s ? s : "";
    int16_t typed_type = value_type;
    prog = saved_prog;
    buf_begin = saved_begin;
    memo_count = saved_count;
    text_position = nullptr;
    // Checked only after the read position, the memo count and text_position are restored, so an
    // error in the typed line leaves no pointer into it.
    if (error) return;
    if (type == V_ARRAY) {
        double i = std::trunc(index);
        if (i >= 1 && i <= double(kMaxArrayElements)) vars->assign(value, name, int64_t(i));
    } else if (!(typed_type == V_STRING ? vars->assign(std::string_view(typed), name) : vars->assign(value, name))) {
        serror(E_MEMORY);
    }
}

void Slang::pause() {}

// ---------------------------------------------------------- string functions

bool Slang::string_argument(std::string* out, int wrong_type_error, size_t max_len) {
    // Accepts a string literal or the name of a string variable, not an expression. Only a
    // variable's text is cut to max_len. The caller chooses which error a variable of another type
    // raises.
    get_token();
    if (error) return false;
    if (token_type == T_STRING) {
        out->assign(token, size_t(token_len));
    } else if (token_type == T_VARIABLE) {
        Variable* v = vars->find(std::string_view(token, size_t(token_len)));
        if (!v) {
            serror(E_NOT_VARIABLE);
            return false;
        }
        if (v->type != V_STRING) {
            serror(wrong_type_error);
            return false;
        }
        out->assign(v->text, 0, max_len);
    } else {
        serror(E_ARG_TYPE);
        return false;
    }
    return true;
}

bool Slang::string_pair(std::string* a, std::string* b) {
    // kTokenSize - 1 is the longest literal the tokenizer accepts, so a variable's text is held to
    // the same length.
    if (!string_argument(a, E_ARG_TYPE, size_t(kTokenSize - 1))) return false;
    get_token();
    if (error) return false;
    if (!token_is(',')) {
        serror(E_SYNTAX);
        return false;
    }
    if (!string_argument(b, E_ARG_TYPE, size_t(kTokenSize - 1))) return false;
    get_token();  // the ')' becomes current; the function's caller reads past it
    return !error;
}

int Slang::slang_strcmp() {
    std::string a, b;
    if (!string_pair(&a, &b)) return 0;
    // Compares bytes as unsigned values and reads 0 past the end of the shorter string: "ab"
    // against "abc" gives 0 - 99 = -99, and equal strings give 0. A failed argument gives 0 as
    // well, with the error set.
    for (size_t i = 0;; ++i) {
        unsigned char x = i < a.size() ? static_cast<unsigned char>(a[i]) : 0;
        unsigned char y = i < b.size() ? static_cast<unsigned char>(b[i]) : 0;
        if (x != y || x == 0) return int(x) - int(y);
    }
}

int Slang::slang_strchr() {
    std::string a, b;
    if (!string_pair(&a, &b)) return 0;
    // Looks for the whole second string, not one character, and returns 1 or 0 rather than a
    // position: "abc" and "bc" give 1. An empty second string is found in every string.
    return a.find(b) != std::string::npos ? 1 : 0;
}

}  // namespace quaverna
