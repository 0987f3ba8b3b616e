// Slang: print, input and pause on the console, and the string functions
// strcmp and strchr.
#include <cctype>
#include <cmath>
#include <cstdio>
#include <cstring>

#include "quaverna/platform/console.h"
#include "quaverna/platform/number_format.h"
#include "quaverna/script/slang.h"

namespace quaverna {

// A print format must take exactly one double: flags, width, precision and
// one of f e E g G a A, with %% anywhere. Width and precision have at most
// three digits.
bool one_double_format(std::string_view f) { return one_number_conversion(f, 3, "feEgGaA"); }

namespace {

constexpr double kMaxTab = 32767;  // the column counter was a 16-bit int

}  // namespace

// ---------------------------------------------------------- console output

void Slang::print_number(const std::string& format, double value, long* column) {
#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Wformat-nonliteral"
    // format has passed one_double_format: one conversion of a double.
    int n = std::snprintf(nullptr, 0, format.c_str(), value);
    if (n < 0) return;
    std::string out(size_t(n) + 1, '\0');
    std::snprintf(out.data(), out.size(), format.c_str(), value);
#pragma GCC diagnostic pop
    out.resize(size_t(n));
    console_write(out);
    *column += n;
}

void Slang::print() {
    std::string format = "%f";
    long column = 0;
    for (;;) {
        get_token();
        if (error || at_line_end()) return;
        while (token_is('{')) {
            if (!next_token()) return;
            if (token_type == T_VARIABLE && std::strcmp(token, "tab") == 0) {
                double n = 0;
                if (!number_argument(&n)) return;
                if (n > kMaxTab) n = kMaxTab;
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
            if (!next_token()) return;
        }
        if (at_line_end()) return;  // groups at the end of the line print nothing more
        if (literal_alone()) {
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
    if (!next_token()) return;
    if (token_type == T_STRING) {
        console_write(std::string_view(token, size_t(token_len)));
        if (!next_token()) return;
        if (!expect(',', E_SYNTAX)) return;
        if (!next_token()) return;
    } else {
        console_write("? ");
    }
    if (!expect_name(E_ARG_TYPE)) return;  // a variable is named
    Variable* v = token_type == T_VARIABLE ? vars->find(std::string_view(token, size_t(token_len))) : nullptr;
    if (!v) {
        serror(E_INPUT_UNDEFINED);
        return;
    }
    std::string name(token, size_t(token_len));
    int16_t type = v->type;
    double index = 0;
    if (type == V_ARRAY) {
        if (!next_token()) return;
        if (!expect('[', E_BRACKET) || !number_argument(&index) || !expect(']', E_BRACKET)) return;
    }
    std::string line;
    const bool typed_line = console_read_line(line);
    if (!typed_line && console_wait_broken()) {
        look_for_break();  // a key or a close while the line was awaited
        if (error) return;
    }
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
    memo_count = 0;
    prog = buf_begin = line.c_str();
    double value = 0;
    if (!typed_line) near_text = "end of input";  // the message stays "Not an expression"
    const char* s = get_exp(&value);
    near_text.clear();
    std::string typed = s ? s : "";
    int16_t typed_type = value_type;
    prog = saved_prog;
    buf_begin = saved_begin;
    memo_count = saved_count;
    text_position = nullptr;
    if (error) return;
    if (type == V_ARRAY) {
        double i = std::trunc(index);
        if (i >= 1 && i <= double(kMaxArrayElements)) vars->assign(value, name, int64_t(i));
    } else if (!(typed_type == V_STRING ? vars->assign(std::string_view(typed), name) : vars->assign(value, name))) {
        serror(E_MEMORY);
    }
}

void Slang::pause() {
    if (keyword_as_name()) return;
    // pause alone does nothing, as it always did; pause(ms) waits.
    const char* p = prog;
    while (*p == ' ' || *p == '\t') ++p;
    if (*p != '(') return;
    double ms = 0;
    if (!read_open_paren() || !number_argument(&ms) || !expect(')', E_PAREN)) return;
    if (ms > 0) wait(ms);
}

// ---------------------------------------------------------- string functions

bool Slang::string_argument(std::string* out, int wrong_type_error, size_t max_len) {
    return next_token() && string_from_current(out, wrong_type_error, max_len);
}

bool Slang::string_from_current(std::string* out, int wrong_type_error, size_t max_len) {
    if (error) return false;
    if (token_type == T_STRING) {
        out->assign(token, size_t(token_len));
    } else if (token_type == T_VARIABLE) {
        Variable* v = current_variable();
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
    if (!string_argument(a, E_ARG_TYPE, size_t(kTokenSize - 1))) return false;
    if (!next_token() || !expect(',', E_SYNTAX)) return false;
    if (!string_argument(b, E_ARG_TYPE, size_t(kTokenSize - 1))) return false;
    return next_token();  // the ')' becomes current; the function's caller reads past it
}

int Slang::slang_strcmp() {
    std::string a, b;
    if (!string_pair(&a, &b)) return 0;
    for (size_t i = 0;; ++i) {
        unsigned char x = i < a.size() ? static_cast<unsigned char>(a[i]) : 0;
        unsigned char y = i < b.size() ? static_cast<unsigned char>(b[i]) : 0;
        if (x != y || x == 0) return int(x) - int(y);
    }
}

int Slang::slang_strchr() {
    std::string a, b;
    if (!string_pair(&a, &b)) return 0;
    return a.find(b) != std::string::npos ? 1 : 0;
}

}  // namespace quaverna
