// The tokenizer and the expression evaluator of Slang.
#include <cctype>
#include <cerrno>
#include <cmath>
#include <cstdlib>
#include <cstring>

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

BinaryLevels::BinaryLevels() {
    level['&'] = level['|'] = 1;
    level['<'] = level['>'] = level['='] = 2 | kPairs;  // one character or any pair of them
    level['+'] = level['-'] = 3;
    level['*'] = level['/'] = level['%'] = 4;
}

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
                std::memcpy(token, m.text, sizeof m.text);
                token_len = m.len;
                token_number = m.number;
            } else if (m.kind == kLong) {
                const char* src = begin + m.src;
                for (unsigned i = 0; i < m.len; ++i) {
                    char c = src[i];
                    token[i] = m.lower && c >= 'A' && c <= 'Z' ? char(c + ('a' - 'A')) : c;
                }
                token[m.len] = '\0';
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
        } else {
            m.kind = kLong;
            m.lower = memo_kind == kLower;
        }
        cur_memo = &m;
    }
    return type;
}

int Slang::scan_token() {
    memo_src = prog;
    token_type = T_NONE;
    token_code = TK_NONE;
    const char* p = prog;

    if (*p == '\0') {
        token[0] = '\0';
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
        prog = p;
        token[0] = '\0';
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
                memo_kind = kKeep;
                return token_type = T_COMMENT;
            }
        // Unclosed: the comment takes the rest of the text, and every later
        // read sees the end of the text.
        prog = p;
        token[0] = '\0';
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
        token[0] = '\r';
        token[1] = '\n';
        token[2] = '\0';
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
                prog = token_at = p;
                serror(E_QUOTE);
                return 0;
            }
            if (n == kTokenSize - 1) {
                prog = token_at = p;
                serror(E_RANGE);
                return 0;
            }
            token[n++] = *p++;
        }
        token[n] = '\0';
        token_len = n;
        prog = p + 1;
        memo_kind = kCopy;
        return token_type = T_STRING;
    }
    case '#':
    case '@':
        memo_src = p;
        memo_kind = kCopy;
        token[0] = *p;
        token[1] = '\0';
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
        memo_kind = kKeep;
        return token_type = T_COMMENT;
    default:
        break;
    }

    memo_src = p;
    memo_kind = kCopy;
    if (is_relational(p[0]) && is_relational(p[1])) {
        token[0] = p[0];
        token[1] = p[1];
        token[2] = '\0';
        token_len = 2;
        prog = p + 2;
        return token_type = T_DELIMITER;
    }
    if (kClasses.single_op[static_cast<unsigned char>(*p)]) {
        token[0] = *p;
        token[1] = '\0';
        token_len = 1;
        prog = p + 1;
        return token_type = T_DELIMITER;
    }

    if (is_digit(*p) || is_letter(*p)) {
        bool name = !is_digit(*p);
        int n = 0;
        while (!is_delim(*p)) {
            if (n == kTokenSize - 1) {
                prog = token_at = p;
                serror(E_RANGE);
                return 0;
            }
            char c = *p++;
            if (name && c >= 'A' && c <= 'Z') {
                c = char(c + ('a' - 'A'));
                memo_kind = kLower;
            }
            token[n++] = c;
        }
        token[n] = '\0';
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
    prog = token_at = p;
    token[0] = '\0';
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

const char* Slang::get_exp(double* result) {
    if (error) return nullptr;
    value_type = V_NUMBER;
    get_token();
    return exp_from_current(result);
}

const char* Slang::exp_from_current(double* result) {
    if (error) return nullptr;
    value_type = V_NUMBER;
    if (token[0] == '\0' || token_len == 0) {
        serror(E_NOT_EXPRESSION);
        return nullptr;
    }
    level0(result);
    return !error && value_type == V_STRING ? string_result.c_str() : nullptr;
}

int Slang::get_argument(double* result) {
    get_exp(result);
    return 0;
}

// Levels 0 to 3 are left-associative binary levels; level k reads the
// operators of level k and above. One loop climbs them all: the result and
// the order of evaluation are those of one routine per level.
const BinaryLevels kBinaryLevels;

void Slang::climb(double* result, int min_level) {
    // The recursion of one routine per level, kept on a small stack of its
    // own: a frame is the left operand of a level whose right operand is
    // still being read, with the operator waiting for it. Frames only open
    // for levels 1 to 3 and each one above the last, so four slots do.
    struct Frame {
        double value;
        int min_level;   // the operators this frame takes
        int level;       // of the waiting operator
        char op, op2;
    };
    Frame frames[4];
    int depth = 0;  // frames open above the caller's
    double* acc = result;  // the left operand of the innermost level
    int min = min_level;
    operand(acc);
    if (!error && token_is('^')) power(acc);
    for (;;) {
        if (error) return;
        int level = binary_level();
        if (level < min || level == 0) {
            if (depth == 0) return;
            // The innermost right operand is complete: the waiting operator
            // takes it, and the same token is looked at again one level down.
            Frame& f = frames[--depth];
            double hold = *acc;
            acc = depth == 0 ? result : &frames[depth - 1].value;
            min = f.min_level;
            apply(f.op, f.op2, f.level, acc, &hold);
            continue;
        }
        char op = token[0], op2 = token[1];
        get_token();
        if (level == 4) {  // nothing binds tighter than level 4 but level 4 itself
            double hold = 0;
            operand(&hold);
            if (!error && token_is('^')) power(&hold);
            if (error) return;
            apply(op, op2, level, acc, &hold);
            continue;
        }
        Frame& f = frames[depth++];
        f.value = 0;
        f.min_level = min;
        f.level = level;
        f.op = op;
        f.op2 = op2;
        acc = &f.value;
        min = level + 1;
        operand(acc);
        if (!error && token_is('^')) power(acc);
    }
}

void Slang::level0(double* result) { climb(result, 1); }
void Slang::level1(double* result) { climb(result, 2); }
void Slang::level2(double* result) { climb(result, 3); }
void Slang::level3(double* result) { climb(result, 4); }

void Slang::level4(double* result) {
    level5(result);
    if (!error && token_is('^')) power(result);
}

// The current token is '^' after the left operand in result.
void Slang::power(double* result) {
    double hold = 0;
    get_token();
    level4(&hold);  // right operand at this level again: 2^3^2 is 2^9
    arith('^', 0, result, &hold);
}

// Levels 5 to 7 and the primitive in one routine: a sign, then a
// parenthesis, a call, an array element or a primitive.
void Slang::level5(double* result) {
    if (error) return;
    if (++nesting > kMaxNesting) {
        serror(E_MEMORY);
        --nesting;
        return;
    }
    char op = 0;
    if (token_type == T_DELIMITER && token_len == 1 && (token[0] == '-' || token[0] == '+' || token[0] == '!')) {
        op = token[0];
        get_token();
    }
    if (token_type == T_VARIABLE && *prog != '[') {  // the common case, with no call in between
        Variable* v = current_variable();
        if (!v) {
            serror(E_NOT_VARIABLE);
        } else {
            value_type = v->type;
            if (v->type == V_NUMBER) {
                *result = v->number;
                get_token();
            } else {
                primitive_of(v, result);
            }
        }
    } else if (token_type == T_NUMBER) {
        *result = token_number;
        get_token();
        value_type = V_NUMBER;
    } else {
        level6(result);
    }
    if (op && !error) unary(op, result);
    --nesting;
}

void Slang::level6(double* result) {
    if (error) return;
    if (token_is('(')) {
        get_token();
        level0(result);
        if (error) return;
        if (!token_is(')')) {
            serror(E_PAREN);
            return;
        }
        get_token();
    } else {
        level7(result);
    }
}

void Slang::level7(double* result) {
    if (error) return;
    if (token_type == T_MARK && token_code == TK_SUB) {
        gosub();
        if (error) return;
        Variable* rv = vars->find("retval");
        *result = rv && rv->type == V_NUMBER ? rv->number : 0;
        get_token();
        value_type = V_NUMBER;
        return;
    }
    if (token_type == T_VARIABLE && *prog == '[') {
        char name[kTokenSize];
        std::memcpy(name, token, size_t(token_len) + 1);
        int len = token_len;
        get_token();  // [
        get_token();
        double index = 0;
        level2(&index);  // comparisons and & | need parentheses inside brackets
        if (error) return;
        if (!token_is(']')) {
            serror(E_BRACKET);
            return;
        }
        std::memcpy(token, name, size_t(len) + 1);
        token_len = len;
        token_type = T_VARIABLE;
        cur_memo = nullptr;  // the name is no longer the token read last
        array_index = index;
        array_index_set = 1;
    }
    primitive(result);
}

void Slang::primitive(double* result) {
    if (error) return;
    switch (token_type) {
    case T_VARIABLE: {
        Variable* v = current_variable();
        if (!v) {
            array_index_set = 0;
            serror(E_NOT_VARIABLE);
            return;
        }
        value_type = v->type;
        primitive_of(v, result);
        return;
    }
    case T_NUMBER:
        *result = token_number;
        get_token();
        value_type = V_NUMBER;
        return;
    case T_KEYWORD:
        math(result);
        get_token();
        return;
    default:
        return;  // nothing to fetch: the result keeps its value
    }
}

// The value of variable v, named by the current token; reads the next token.
void Slang::primitive_of(Variable* v, double* result) {
    bool indexed = array_index_set != 0;
    array_index_set = 0;
    if (v->type == V_NUMBER) {
        *result = v->number;
    } else if (v->type == V_STRING) {
        string_result = v->text;
    } else {
        double i = indexed ? std::trunc(array_index) : 0;
        if (!(i >= 0 && i <= double(v->count()))) {
            serror(E_RANGE);
            return;
        }
        *result = v->array[size_t(i)];
    }
    get_token();
}

void Slang::arith(char op, char op2, double* r, double* h) {
    switch (op) {
    case '&': *r = (*r != 0 && *h != 0) ? 1 : 0; break;
    case '|': *r = (*r != 0 || *h != 0) ? 1 : 0; break;
    case '+': *r = *r + *h; break;
    case '-': *r = *r - *h; break;
    case '*': *r = *r * *h; break;
    case '/': *r = *r / *h; break;
    case '%': *r = *r - *h * std::trunc(*r / *h); break;
    case '^': *r = std::pow(*r, *h); break;
    case '<':
    case '>':
    case '=':
        if (op2 == '\0') {
            *r = op == '<' ? (*r < *h) : op == '>' ? (*r > *h) : (*r == *h);
        } else if ((op == '>' && op2 == '=') || (op == '=' && op2 == '>')) {
            *r = *r >= *h;
        } else if ((op == '<' && op2 == '=') || (op == '=' && op2 == '<')) {
            *r = *r <= *h;
        } else if ((op == '<' && op2 == '>') || (op == '>' && op2 == '<')) {
            *r = *r != *h;
        }
        // any other pair (==, <<, >>) compares nothing: the left operand stays
        break;
    default: break;
    }
}

void Slang::unary(char op, double* r) {
    if (op == '-') *r = -*r;
    else if (op == '!') *r = *r == 0 ? 1 : 0;
}

void Slang::math(double* result) {
    if (error) return;
    char code = token_code;
    get_token();
    if (error) return;
    if (!token_is('(')) {
        serror(E_PAREN);
        return;
    }
    switch (code) {
    case TK_SIN:
    case TK_COS:
    case TK_LG: {
        get_token();
        if (error) return;
        if (token_type != T_VARIABLE && token_type != T_NUMBER) {
            serror(E_NOT_EXPRESSION);
            return;
        }
        putback();
        double x = 0;
        get_exp(&x);
        if (error) return;
        if (code == TK_LG) {
            if (!(x > 0)) {
                serror(E_RANGE);
                return;
            }
            *result = std::log10(x);
        } else {
            double rad = x * 6.283185307179586 / 360;
            *result = code == TK_SIN ? std::sin(rad) : std::cos(rad);
        }
        return;  // the ')' is current; the caller's next read consumes it
    }
    case TK_STRCMP: *result = slang_strcmp(); return;
    case TK_STRCHR: *result = slang_strchr(); return;
    case TK_GETREAL: *result = getreal(); return;
    case TK_EOF:
    case TK_READ:
    case TK_FILELEN:
    case TK_GETPOS: {
        if (!variable_argument(nullptr)) return;
        double v = code == TK_FILELEN ? filelen_value() : code == TK_GETPOS ? getpos_value() : eof_value();
        if (error) return;
        *result = v;
        get_token();  // the ')' becomes current
        return;
    }
    default: serror(E_SYNTAX); return;
    }
}

}  // namespace quaverna
