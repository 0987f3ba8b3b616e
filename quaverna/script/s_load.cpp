// Slang: reading a script into memory, running a program, and the label
// and subroutine directory built before it runs.
#include <cerrno>
#include <cstring>
#include <new>

#include <unistd.h>

#include "quaverna/platform/dosio.h"
#include "quaverna/script/slang.h"

namespace quaverna {

namespace {

// Each LF without a CR before it, and each CR without an LF after it (the
// line ends of old editors), becomes CR LF, then CR LF ends the text. A
// UTF-8 byte-order mark that an editor put before the first line is no
// part of the script.
std::string with_line_ends(std::string_view src) {
    if (src.substr(0, 3) == "\xEF\xBB\xBF") src.remove_prefix(3);
    std::string t;
    t.reserve(src.size() + src.size() / 16 + 5);
    for (size_t i = 0; i < src.size(); ++i) {
        if (src[i] == '\n' && (i == 0 || src[i - 1] != '\r')) t.push_back('\r');
        t.push_back(src[i]);
        if (src[i] == '\r' && (i + 1 == src.size() || src[i + 1] != '\n')) t.push_back('\n');
    }
    t += "\r\n";
    return t;
}

}  // namespace

// ------------------------------------------------------------------ loading

std::optional<std::string> Slang::read_program(std::string_view name, bool from_string) {
    try {
        if (from_string) return with_line_ends(name);
        loading_name.assign(name);
        std::string path(name);
        // A device or a FIFO would be read as an empty script or block.
        int h = dos::open(path.c_str(), dos::kReadOnly | dos::kBinary | dos::kRegularOnly);
        if (h < 0) {
            // Out of descriptors or memory the file may well be there: the
            // message says what is short instead.
            if (errno == EMFILE || errno == ENFILE || errno == ENOMEM) serror_because(E_FILE, errno);
            else serror(E_NO_FILE);
            return std::nullopt;
        }
        int64_t len = dos::filelength(h);
        if (len < 0 || size_t(len) >= kMaxProgram) {
            dos::close(h);
            if (len >= 0) near_text = "longer than " + std::to_string(kMaxProgram) + " bytes";
            serror(E_FILE);
            return std::nullopt;
        }
        std::string raw(size_t(len), '\0');
        long got = len ? dos::read(h, raw.data(), (unsigned long)len) : 0;
        dos::close(h);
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
    if (!playpush(string_mode == 1 ? std::string_view() : name, 0)) return std::nullopt;
    return t;
}

std::string Slang::script_beside_player(std::string_view name) const {
    std::string given(name);
    if (given.empty() || given.find('/') != std::string::npos || ::access(given.c_str(), F_OK) == 0) return given;
    for (int d = play_depth; d >= 1; --d) {
        const std::string& player = play_stack[d]->name;
        if (play_stack[d]->string_program || player.empty()) continue;  // a string program plays from its file's folder
        const size_t slash = player.rfind('/');
        if (slash == std::string::npos) return given;  // the player is in the current folder
        std::string beside = player.substr(0, slash + 1) + given;
        return ::access(beside.c_str(), F_OK) == 0 ? beside : given;
    }
    return given;
}

void Slang::set_text(std::string t) {
    settle();  // the current token may be a record's, in the memo about to go
    text = std::move(t);
    variable_names = function_names_used_as_variables(text.data(), text.size());
    ++text_generation;
    prog = buf_begin = token_at = text.c_str();
    // No memo is read while a new one is made: when memory runs out making
    // it, the text is read without one until the error is unwound.
    memo_count = 0;
    memo_reset();
}

int Slang::basic(std::string program) {
    error = 0;
    start_clock();
    saved_locals.clear();
    // Loop and return records point into an earlier text.
    for_depth = 0;
    gosub_depth = 0;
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
    return error ? 0 : 1;
}

void Slang::forget_run() {
    close_own_handles();
    error = 0;
    saved_locals.clear();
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
    play_stack[play_depth]->from_memory = true;
    play_stack[play_depth]->source = *t;
    return basic(std::move(*t)) == 1;
}

// ------------------------------------------------------------------- labels

void Slang::label_init() {
    for (Label& l : labels) {
        l.name[0] = '\0';
        l.locals = false;
        l.params_generation = 0;  // the parameter lists belong to the text scanned
    }
}

int Slang::get_next_label(const char* name) const {
    for (int i = 0; i < kLabelCount; ++i) {
        if (labels[size_t(i)].name[0] == '\0') return i;
        if (std::strcmp(labels[size_t(i)].name, name) == 0) return -2;
    }
    return -1;
}

void Slang::get_label() {
    if (!next_token()) return;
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
        if (labels[size_t(i)].name[0] == name[0] && std::strcmp(labels[size_t(i)].name, name) == 0) {
            found_label = &labels[size_t(i)];
            return at_offset(labels[size_t(i)].position);
        }
    return nullptr;
}

void Slang::find_eol() {
    while (*prog && *prog != '\n') ++prog;
    if (*prog) ++prog;
}

// After a subroutine's name in its definition: marks the label when the
// body's first statement is local, so that a call keeps its parameters too.
void Slang::note_locals() {
    Label* l = nullptr;
    for (Label& x : labels)
        if (x.name[0] != '\0' && x.position == offset_of(prog)) l = &x;
    if (!l) return;
    const char* saved = prog;
    get_token();
    if (token_is('(')) {
        do {
            get_token();
        } while (!error && !token_is(')') && !at_line_end());
        if (token_is(')')) get_token();
    }
    while (!error && (token_code == TK_EOL || token_type == T_COMMENT)) get_token();
    l->locals = !error && is_word("local");
    prog = saved;
}

void Slang::find_return() {
    do {
        get_token();
    } while (!error && token_code != TK_RETURN && token_code != TK_EOT);
    find_eol();
}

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
        if (token_code == TK_SUB) {
            get_label();
            if (!error) note_locals();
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

}  // namespace quaverna
