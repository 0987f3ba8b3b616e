// Slang: the file statements and the word splitting statements.
#include <algorithm>
#include <cmath>
#include <cstring>

#include "quaverna/platform/console.h"
#include "quaverna/platform/dosio.h"
#include "quaverna/script/slang.h"

namespace quaverna {

namespace {

constexpr size_t kMaxString = Slang::kMaxStringLength;
constexpr const char* kSeparators = " ,;\t";
constexpr long kDefaultRead = 200;
constexpr size_t kReadBlock = size_t(1) << 16;

int to_int(double d) {
    if (!(d == d)) return 0;
    if (d > 2147483647.0) return 2147483647;
    if (d < -2147483648.0) return int(-2147483647 - 1);
    return int(std::trunc(d));
}

// Positions and lengths beyond 2 GiB.
int64_t to_int64(double d) {
    if (!(d == d)) return 0;
    if (d >= 9.2e18) return INT64_MAX;
    if (d <= -9.2e18) return INT64_MIN;
    return int64_t(std::trunc(d));
}

struct Split {
    std::string word, rest;
    bool separated = false;
};

// The first word of s and the text after the run of separators that ends it.
Split split_word(const std::string& s) {
    Split r;
    size_t k = s.find_first_of(kSeparators);
    if (k == std::string::npos) {
        r.word = s;
        return r;
    }
    r.word = s.substr(0, k);
    size_t j = s.find_first_not_of(kSeparators, k);
    if (j != std::string::npos) r.rest = s.substr(j);
    r.separated = true;
    return r;
}

}  // namespace

// The current token names an existing number variable holding a handle.
bool Slang::handle_of(int unknown_error, int* handle) {
    Variable* v = token_type == T_VARIABLE ? vars->find(std::string_view(token, size_t(token_len))) : nullptr;
    if (!v || v->type != V_NUMBER) {
        serror(unknown_error);
        return false;
    }
    *handle = to_int(v->number);
    // Another run's handle (or another interpreter's) is no open file here.
    if (std::find(own_handles.begin(), own_handles.end(), *handle) == own_handles.end()) *handle = -1;
    return true;
}

void Slang::close_own_handles() {
    for (int h : own_handles) dos::close(h);
    own_handles.clear();
    read_ahead.clear();
}

bool Slang::handle_argument(int unknown_error, int* handle) { return next_token() && handle_of(unknown_error, handle); }

bool Slang::variable_argument(std::string* name) {
    if (!next_token()) return false;
    if (!expect_name(E_NOT_EXPRESSION)) return false;
    if (name) name->assign(token, size_t(token_len));
    return true;
}

// A string literal, or an expression ending in a string variable; the token
// after it is current.
bool Slang::string_expression(std::string* out) {
    if (!next_token()) return false;
    if (token_type == T_STRING) {
        out->assign(token, size_t(token_len));
        return next_token();
    }
    double ignored = 0;
    const char* at = token_at;
    const char* s = exp_from_current(&ignored);
    if (error) return false;
    if (!s) {
        serror_at(at, E_ARG_TYPE);
        return false;
    }
    out->assign(s);
    return true;
}

void Slang::slang_open() {
    std::string h, file;
    if (!read_open_paren() || !variable_argument(&h) || !read_comma() || !string_argument(&file)) return;
    if (token_type == T_VARIABLE && file.empty()) {  // a literal "" is tried as it is
        serror(E_NOT_VARIABLE);
        return;
    }
    if (!read_comma()) return;
    double mode = 0;
    if (!number_argument(&mode)) return;
    int handle = dos::open(file.c_str(), to_int(mode) & ~dos::kRegularOnly);  // what the runtime could open
    if (handle < 0 && console_wait_broken()) {
        look_for_break();  // a FIFO's writer awaited, and a key or a close came
        if (error) return;
    }
    forget_read_ahead(handle, false);  // left from an earlier handle of that number
    if (handle >= 0) own_handles.push_back(handle);
    if (!vars->assign(double(handle), h)) serror(E_MEMORY);
}

void Slang::slang_read() {
    int handle;
    std::string s;
    if (!read_open_paren() || !handle_argument(E_NOT_VARIABLE, &handle) || !read_comma() || !variable_argument(&s))
        return;
    long n = kDefaultRead;
    if (!next_token()) return;
    if (token_is(',')) {
        double d = 0;
        if (!number_argument(&d, E_SYNTAX)) return;
        n = to_int(d);
    }
    if (n > long(kMaxString)) n = long(kMaxString);  // no string is longer
    std::string line;
    const int mode = dos::getmode(handle);
    if (mode >= 0) {  // else not open: an empty line, and nothing kept for it
        ReadAhead& r = read_ahead_of(handle);
        int fills = 0;
        for (long k = 0; k < n; ++k) {
            int c = next_char(handle, r, mode == dos::kText, &fills);
            if (c < 0) break;
            if (c == '\n') {
                if (!line.empty() && line.back() == '\r') line.pop_back();
                break;
            }
            line.push_back(char(c));
        }
    }
    if (error) return;  // a break in the middle
    if (!vars->assign(std::string_view(line), s)) serror(E_MEMORY);
}

void Slang::slang_write() {
    int handle;
    std::string data;
    // A literal alone is stored in retval first, as it always was; any
    // other argument is an expression: a text, or a number as str writes it.
    bool literal = false;
    if (!read_open_paren() || !handle_argument(E_NOT_VARIABLE, &handle) || !read_comma() ||
        !text_argument(&data, &literal))
        return;
    if (literal && !vars->assign(std::string_view(data), "retval")) {
        serror(E_MEMORY);
        return;
    }
    forget_read_ahead(handle, true);  // the write goes where the reading stands
    size_t n = data.size();
    if (token_is(',')) {
        double d = 0;
        if (!number_argument(&d)) return;
        int k = to_int(d);
        n = k < 0 ? 0 : size_t(k) < data.size() ? size_t(k) : data.size();  // never past the text
    }
    dos::write(handle, data.data(), n);
    if (token_is(')')) {
        const char* after = prog;
        if (!next_token()) return;
        if (token_is(';')) {
            // One CR LF in the file, whatever the handle's mode.
            if (dos::getmode(handle) == dos::kText) dos::write(handle, "\n", 1);
            else dos::write(handle, "\r\n", 2);
        } else {
            prog = after;
        }
    }
}

void Slang::slang_close() {
    int handle;
    if (!read_open_paren() || !handle_argument(E_FILE, &handle)) return;
    forget_read_ahead(handle, false);
    if (dos::close(handle) == 0) own_handles.erase(std::find(own_handles.begin(), own_handles.end(), handle));
}

double Slang::eof_value() {
    int handle;
    if (!handle_of(E_FILE, &handle)) return 0;
    auto r = read_ahead.find(handle);
    return r != read_ahead.end() && r->second.pending() > 0 ? 0 : dos::eof(handle);
}

double Slang::filelen_value() {
    int handle;
    return handle_of(E_FILE, &handle) ? double(dos::filelength(handle)) : 0;
}

double Slang::getpos_value() {
    int handle;
    if (!handle_of(E_NOT_VARIABLE, &handle)) return 0;
    // Where the statements have read to, not how far the file was read ahead.
    int64_t pos = dos::tell(handle);
    auto r = read_ahead.find(handle);
    if (pos < 0 || r == read_ahead.end() || uint64_t(pos) < r->second.pending()) return double(pos);
    return double(uint64_t(pos) - r->second.pending());
}

void Slang::slang_eof() {
    if (!read_open_paren()) return;
    if (next_token()) eof_value();
}

void Slang::slang_filelen() {
    if (!read_open_paren()) return;
    if (next_token()) filelen_value();
}

void Slang::slang_getpos() {
    if (read_open_paren() && variable_argument(nullptr)) getpos_value();
}

void Slang::slang_seek() {
    int handle;
    if (!read_open_paren() || !handle_argument(E_NOT_VARIABLE, &handle) || !read_comma()) return;
    double offset = 0, whence = 0;
    if (!number_argument(&offset) || !expect(',', E_SYNTAX) || !number_argument(&whence)) return;
    forget_read_ahead(handle, true);  // a move from the current position counts from where reading stands
    dos::lseek(handle, to_int64(offset), to_int(whence));
}

void Slang::slang_rename() {
    if (!read_open_paren()) return;
    std::string from, to;
    if (!string_expression(&from)) return;
    if (!expect(',', E_SYNTAX)) return;
    if (!string_expression(&to)) return;
    dos::rename(from.c_str(), to.c_str());
}

void Slang::slang_setmode() {
    int handle;
    if (!read_open_paren() || !handle_argument(E_NOT_VARIABLE, &handle) || !read_comma()) return;
    double mode = 0;
    if (!number_argument(&mode)) return;
    dos::setmode(handle, to_int(mode));
}

void Slang::slang_remove() {
    if (!read_open_paren()) return;
    if (!next_token()) return;
    Variable* v = token_type == T_VARIABLE ? vars->find(std::string_view(token, size_t(token_len))) : nullptr;
    if (!v || v->type != V_STRING) {
        serror(E_NOT_EXPRESSION);
        return;
    }
    dos::unlink(v->text.c_str());
}

// The string variable to split: the current token. Null (error raised) if
// there is none.
Variable* Slang::split_source(int unknown_error) {
    Variable* v = token_type == T_VARIABLE ? vars->find(std::string_view(token, size_t(token_len))) : nullptr;
    if (!v) {
        serror(unknown_error);
        return nullptr;
    }
    if (v->type != V_STRING) {
        serror(unknown_error == E_NOT_VARIABLE ? E_ARG_TYPE : unknown_error);
        return nullptr;
    }
    return v;
}

void Slang::gettoken() {
    if (!read_open_paren()) return;
    if (!next_token()) return;
    Variable* v = split_source(E_NOT_VARIABLE);
    if (!v) return;
    std::string s(token, size_t(token_len));
    if (!next_token()) return;
    if (token_is(',')) {
        if (!next_token()) return;
    }
    // gettoken(s) alone would name the word's variable by the ')': refused.
    if (!expect_name(E_NOT_EXPRESSION)) return;
    std::string t(token, size_t(token_len));
    Split parts = split_word(v->text);
    if (!vars->assign(std::string_view(parts.word), t) || !vars->assign(std::string_view(parts.rest), s) ||
        !vars->assign(parts.separated ? 1.0 : 0.0, "retval"))
        serror(E_MEMORY);
}

double Slang::getreal() {
    if (!next_token()) return 0;
    Variable* v = split_source(E_NOT_EXPRESSION);
    if (!v) return 0;
    std::string s(token, size_t(token_len));
    Split parts = split_word(v->text);
    bool overflow = false;
    double value = decimal_value(parts.word.c_str(), &overflow);
    if (overflow) value = 0;
    if (!vars->assign(std::string_view(parts.rest), s) || !vars->assign(parts.separated ? 1.0 : 0.0, "retval")) {
        serror(E_MEMORY);
        return 0;
    }
    get_token();  // the ')' becomes current
    return value;
}

void Slang::puttoken() {
    const size_t start = statement_start();
    const uint64_t gen = text_generation;
    if (!read_open_paren() || !next_token()) return;
    if (token_type != T_VARIABLE) {
        serror(E_NOT_EXPRESSION);
        return;
    }
    // The target as found now: a literal or a variable alone evaluates
    // nothing, so no variable is freed before the append.
    Variable* target = current_variable();
    if (!target || target->type != V_STRING) target_name.assign(token, size_t(token_len));
    if (!read_comma() || !next_token()) return;
    // A literal is appended from its token; a variable's text through a
    // buffer kept from call to call (it may be the target's own text), so
    // that nothing is allocated once the buffer has grown.
    std::string_view piece(token, size_t(token_len));
    const bool literal = literal_alone();
    if (!literal) {
        const char* p = prog;
        while (*p == ' ' || *p == '\t') ++p;
        const Variable* alone = token_type == T_VARIABLE && *p == ')' ? current_variable() : nullptr;
        if (alone && alone->type == V_STRING) {
            if (!string_from_current(&scratch, E_NOT_VARIABLE)) return;
        } else {
            // Any other expression: a text, or a number as str writes it. A
            // call in it may change the variables: the target is looked up
            // again by its name.
            if (target) target_name = target->name;
            if (!text_from_current(&scratch)) return;
            target = vars->find(target_name);
        }
        piece = scratch;
    }
    const size_t have = target && target->type == V_STRING ? target->text.size() : 0;
    if (have + piece.size() > kMaxString) {
        serror(E_MEMORY);
        return;
    }
    if (target && target->type == V_STRING) {
        target->text += piece;  // in place
        // A literal appended to a string: the next time from a record.
        TokenState s;
        if (literal && current_state(&s)) {
            if (StatementRecord* r = record_for(start, gen)) {
                r->kind = RecordKind::kAppend;
                r->var = target;
                r->generation = vars->generation();
                r->exit[0] = s;
            }
        }
        return;
    }
    if (!vars->assign(piece, target_name)) serror(E_MEMORY);
}

void Slang::next_line() {
    int handle;
    if (!read_open_paren() || !handle_argument(E_NOT_EXPRESSION, &handle)) return;
    const int mode = dos::getmode(handle);
    if (mode < 0) return;  // not open: nothing to read (and nothing kept for it)
    ReadAhead& r = read_ahead_of(handle);
    const bool text_mode = mode == dos::kText;
    int fills = 0;
    // A line without an end (a device's endless bytes) is skipped as far
    // as the longest string would reach.
    for (size_t k = 0; k < kMaxString; ++k) {
        int c = next_char(handle, r, text_mode, &fills);
        if (c < 0 || c == '\n') break;
    }
}

// ------------------------------------------------------------- read ahead

Slang::ReadAhead& Slang::read_ahead_of(int handle) { return read_ahead[handle]; }

void Slang::forget_read_ahead(int handle, bool seek_back) {
    auto r = read_ahead.find(handle);
    if (r == read_ahead.end()) return;
    const size_t pending = r->second.pending();
    if (seek_back && pending > 0) dos::lseek(handle, -int64_t(pending), 1);
    read_ahead.erase(r);
}

bool Slang::refill(int handle, ReadAhead& r, int* fills) {
    // Every block after the statement's first gives a break its chance: a
    // long read stops inside the statement.
    if ((*fills)++ > 0) {
        look_for_break();
        if (error) return false;
    }
    // A pipe or a device may keep the statement waiting: a key or a close
    // meanwhile stops it.
    if (!console_wait_readable(dos::descriptor(handle))) {
        look_for_break();
        if (error) return false;
    }
    // The bytes as stored, translated as they are taken: the position of
    // what is still unread stays known in text mode too.
    const int mode = dos::getmode(handle);
    if (mode == dos::kText) dos::setmode(handle, dos::kBinary);
    r.raw.resize(kReadBlock);
    long got = dos::read(handle, r.raw.data(), kReadBlock);
    if (mode == dos::kText) dos::setmode(handle, dos::kText);
    r.raw.resize(got > 0 ? size_t(got) : 0);
    r.at = 0;
    return got > 0;
}

int Slang::next_char(int handle, ReadAhead& r, bool text_mode, int* fills) {
    if (r.at == r.raw.size() && !refill(handle, r, fills)) return -1;
    const unsigned char c = static_cast<unsigned char>(r.raw[r.at++]);
    if (c == '\r' && text_mode) {  // CR LF reads as LF
        if (r.at == r.raw.size() && !refill(handle, r, fills)) return error ? -1 : c;
        if (r.raw[r.at] == '\n') {
            ++r.at;
            return '\n';
        }
    }
    return c;
}

}  // namespace quaverna
