// The tokenizer of Slang: tokens read straight from the program text, and
// the memo of what was found at each position.
#include <cctype>
#include <cerrno>
#include <cmath>
#include <cstdlib>
#include <cstring>
#include <functional>

#include "quaverna/script/slang.h"

namespace quaverna {

namespace {

// isdelim's set: the 22 characters plus NUL, TAB and CR.
struct CharClasses {
    bool delim[256] = {};
    bool single_op[256] = {};
    CharClasses() {
        for (const char* p = " &|!;,+-<>/*%^=():[]{}"; *p; ++p) delim[static_cast<unsigned char>(*p)] = true;
        delim[0] = delim['\t'] = delim['\r'] = true;
        for (const char* p = " !|&+-^/*%=;(),<>[]{}"; *p; ++p) single_op[static_cast<unsigned char>(*p)] = true;
    }
};
const CharClasses kClasses;

}  // namespace
namespace {

inline bool is_delim(char c) { return kClasses.delim[static_cast<unsigned char>(c)]; }
inline bool is_relational(char c) { return c == '<' || c == '>' || c == '='; }
inline bool is_digit(char c) { return c >= '0' && c <= '9'; }
inline bool is_letter(char c) { return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z'); }

}  // namespace

// The C decimal conversion without its hexadecimal, infinity and NaN forms:
// the longest prefix of the form [blanks][sign]digits[.digits][e[sign]digits].
double decimal_value(const char* s, bool* overflow) {
    const char* p = s;
    while (*p == ' ' || *p == '\t' || *p == '\n' || *p == '\r' || *p == '\f' || *p == '\v') ++p;
    const char* start = p;
    if (*p == '+' || *p == '-') ++p;
    const char* digits = p;
    while (is_digit(*p)) ++p;
    if (*p == '.') {
        ++p;
        while (is_digit(*p)) ++p;
    }
    if (p == digits || (p == digits + 1 && *digits == '.')) return 0;  // no digits at all
    if (*p == 'e' || *p == 'E') {
        const char* e = p + 1;
        if (*e == '+' || *e == '-') ++e;
        if (is_digit(*e)) {
            while (is_digit(*e)) ++e;
            p = e;
        }
    }
    // Plain integers, the common case, need no library call.
    if (*start != '+' && *start != '-' && p - start <= 15) {
        bool plain = true;
        double v = 0;
        for (const char* q = start; q < p; ++q) {
            if (!is_digit(*q)) {
                plain = false;
                break;
            }
            v = v * 10 + (*q - '0');
        }
        if (plain) return v;
    }
    std::string prefix(start, size_t(p - start));
    errno = 0;
    double v = std::strtod(prefix.c_str(), nullptr);
    if (overflow) *overflow = errno == ERANGE && std::isinf(v);
    return v;
}

int Slang::isdelim(char c) { return is_delim(c) ? 1 : 0; }

int Slang::iswhite(char c) { return c == ' ' || c == '\t' ? 1 : 0; }

int Slang::get_token_memo() {
    if (error) return 0;
    // The text is read anew at every statement, and a token read at a
    // position of the unchanged text is always the same: the memo keeps
    // what was found there. Errors are never kept.
    const char* begin = text.c_str();
    size_t at = size_t(prog - begin);
    bool in_text = at < memo_count;
    cur_memo = nullptr;
    token_at = prog;
    if (in_text) {
        TokenMemo& m = memo[at];
        if (m.kind != kNone) {
            token_type = m.type;
            token_code = m.code;
            if (m.kind == kShort) {
                token = m.text;
                token_len = m.len;
                token_number = m.number;
            } else if (m.kind == kLong) {
                const char* src = begin + m.src;
                for (unsigned i = 0; i < m.len; ++i) {
                    char c = src[i];
                    token_buf[i] = m.lower && c >= 'A' && c <= 'Z' ? char(c + ('a' - 'A')) : c;
                }
                token_buf[m.len] = '\0';
                token = token_buf;
                token_len = m.len;
                token_number = m.number;
            }
            // kKeep: a comment leaves the token text as it was
            prog = begin + m.end;
            cur_memo = &m;
            return token_type;
        }
    }
    int type = scan_token();
    if (in_text && !error) {
        TokenMemo& m = memo[at];
        m.end = uint32_t(prog - begin);
        m.src = uint32_t(memo_src - begin);
        m.len = uint8_t(token_len);
        m.type = token_type;
        m.code = token_code;
        m.number = token_number;
        if (memo_kind == kKeep) {
            m.kind = kKeep;
        } else if (size_t(token_len) < sizeof m.text) {
            m.kind = kShort;
            std::memcpy(m.text, token, size_t(token_len) + 1);
            token = m.text;
        } else {
            m.kind = kLong;
            m.lower = memo_kind == kLower;
        }
        cur_memo = &m;
    }
    return type;
}

bool Slang::nul_in_text(const char* p) {
    // A script is text, which never holds a NUL: one inside the text is no
    // end of it (the text's own end is the NUL after its last character).
    const char* begin = text.c_str();
    if (*p != '\0' || !(std::less_equal<const char*>()(begin, p) && std::less<const char*>()(p, begin + text.size())))
        return false;
    prog = token_at = p;
    serror(E_SYNTAX);
    return true;
}

int Slang::scan_token() {
    memo_src = prog;
    // Every case but the comments writes the text; a comment leaves the
    // token as it was.
    const char* const before = token;
    token = token_buf;
    token_type = T_NONE;
    token_code = TK_NONE;
    const char* p = prog;

    if (*p == '\0') {
        if (nul_in_text(p)) return 0;
        token_buf[0] = '\0';
        token_len = 0;
        token_code = TK_EOT;
        memo_kind = kEmpty;
        return token_type = T_DELIMITER;
    }
    while (*p == ' ' || *p == '\t') ++p;
    if (*p == '\\') {  // the line goes on; a blank right after it is a token
        ++p;
        if (*p == '\r') ++p;
        if (*p == '\n') ++p;
    }
    if (*p == '\0') {
        if (nul_in_text(p)) return 0;
        prog = p;
        token_buf[0] = '\0';
        token_len = 0;
        token_code = TK_EOT;
        memo_kind = kEmpty;
        return token_type = T_DELIMITER;
    }

    if (*p == '/' && p[1] == '*') {
        for (p += 2; *p; ++p)
            if (*p == '*' && p[1] == '/') {
                prog = p + 2;
                token_code = TK_BLOCK_COMMENT;
                token = before;
                memo_kind = kKeep;
                return token_type = T_COMMENT;
            }
        // Unclosed: the comment takes the rest of the text, and every later
        // read sees the end of the text.
        if (nul_in_text(p)) return 0;
        prog = p;
        token_buf[0] = '\0';
        token_len = 0;
        token_code = TK_EOT;
        memo_kind = kEmpty;
        return token_type = T_DELIMITER;
    }

    switch (*p) {
    case '\r':
    case ':':
        if (*p++ == '\r' && *p != '\0') ++p;  // the LF of the pair, whatever it is
        prog = p;
        token_buf[0] = '\r';
        token_buf[1] = '\n';
        token_buf[2] = '\0';
        token_len = 2;
        token_code = TK_EOL;
        memo_kind = kLineEnd;
        return token_type = T_DELIMITER;
    case '"': {
        ++p;
        memo_src = p;
        int n = 0;
        while (*p != '"') {
            if (*p == '\r' || *p == '\0') {
                if (nul_in_text(p)) return 0;
                prog = p;
                serror(E_QUOTE);
                return 0;
            }
            if (n == kTokenSize - 1) {
                prog = p;
                serror(E_RANGE);
                return 0;
            }
            token_buf[n++] = *p++;
        }
        token_buf[n] = '\0';
        token_len = n;
        prog = p + 1;
        memo_kind = kCopy;
        return token_type = T_STRING;
    }
    case '#':
    case '@':
        memo_src = p;
        memo_kind = kCopy;
        token_buf[0] = *p;
        token_buf[1] = '\0';
        token_len = 1;
        token_code = *p == '#' ? TK_LABEL : TK_SUB;
        prog = p + 1;
        return token_type = T_MARK;
    case '\'':
        // The comment swallows its own line end: no end-of-line token follows.
        while (*p && *p != '\n') ++p;
        if (*p) ++p;
        prog = p;
        token_code = TK_LINE_COMMENT;
        token = before;
        memo_kind = kKeep;
        return token_type = T_COMMENT;
    default:
        break;
    }

    memo_src = p;
    memo_kind = kCopy;
    if (is_relational(p[0]) && is_relational(p[1])) {
        token_buf[0] = p[0];
        token_buf[1] = p[1];
        token_buf[2] = '\0';
        token_len = 2;
        prog = p + 2;
        return token_type = T_DELIMITER;
    }
    if (kClasses.single_op[static_cast<unsigned char>(*p)]) {
        token_buf[0] = *p;
        token_buf[1] = '\0';
        token_len = 1;
        prog = p + 1;
        return token_type = T_DELIMITER;
    }

    if (is_digit(*p) || is_letter(*p)) {
        bool name = !is_digit(*p);
        int n = 0;
        while (!is_delim(*p)) {
            if (n == kTokenSize - 1) {
                prog = p;
                serror(E_RANGE);
                return 0;
            }
            char c = *p++;
            if (name && c >= 'A' && c <= 'Z') {
                c = char(c + ('a' - 'A'));
                memo_kind = kLower;
            }
            token_buf[n++] = c;
        }
        token_buf[n] = '\0';
        token_len = n;
        prog = p;
        if (!name) {
            token_number = decimal_value(token, nullptr);
            return token_type = T_NUMBER;
        }
        token_code = keyword_code(token, size_t(n));
        return token_type = token_code ? T_KEYWORD : T_VARIABLE;
    }

    // A character that starts no token: the statement loop could not move on.
    prog = p;
    token_buf[0] = '\0';
    token_len = 0;
    serror(E_SYNTAX);
    return 0;
}

void Slang::putback() {
    // Counts the token's characters, not those consumed: two for a ':' line
    // end, two short for a string literal.
    const char* p = prog - token_len;
    prog = p < buf_begin ? buf_begin : p;
}


}  // namespace quaverna
