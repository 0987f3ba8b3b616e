// The expression evaluator of Slang: the binary levels, signs,
// parentheses, calls, array elements and built-in functions.
#include <cmath>
#include <cstring>
#include <string>

#include "quaverna/script/slang.h"

namespace quaverna {

// Levels 0 to 3 are left-associative binary levels; level k reads the
// operators of level k and above. One loop climbs them all: the result and
// the order of evaluation are those of one routine per level.

void Slang::climb(double* result, int min_level) {
    // The recursion of one routine per level, kept on a small stack of its
    // own: a frame is the left operand of a level whose right operand is
    // still being read, with the operator waiting for it. Frames only open
    // for levels 1 to 3 and each one above the last, so four slots do.
    struct Frame {
        double value;
        int min_level;  // the operators this frame takes
        int level;      // of the waiting operator
        char op, op2;
    };
    Frame frames[4];
    int depth = 0;         // frames open above the caller's
    double* acc = result;  // the left operand of the innermost level
    int min = min_level;
    // A string is a whole expression's value, never an operand: where the
    // last operand starts, to name it.
    const char* operand_at = token_at;
    bool operated = false;
    operand(acc);
    if (!error && token_is('^')) power(acc);
    for (;;) {
        if (error) return;
        int level = binary_level();
        if (level > 0 && value_type == V_STRING) {
            // Texts join with + (and take no other operator); a text and a
            // number stay an error.
            if (level == 3 && min <= 3 && token[0] == '+') {
                std::string left = string_result;
                const char* left_at = operand_at;
                get_token();
                operand_at = token_at;
                double ignored = 0;
                operand(&ignored);
                if (!error && token_is('^')) power(&ignored);  // refuses the text
                if (error) return;
                if (value_type != V_STRING) {
                    serror_at(left_at, E_ARG_TYPE);  // the text, as for any operator
                    return;
                }
                string_result.insert(0, left);
                continue;
            }
            serror_at(operand_at, E_ARG_TYPE);
            return;
        }
        if (level < min || level == 0) {
            if (depth == 0) {
                if (operated && value_type == V_STRING) serror_at(operand_at, E_ARG_TYPE);
                return;
            }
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
        operand_at = token_at;
        operated = true;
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
    if (value_type == V_STRING) {
        serror(E_ARG_TYPE);
        return;
    }
    get_token();
    const char* at = token_at;
    level4(&hold);  // right operand at this level again: 2^3^2 is 2^9
    if (!error && value_type == V_STRING) serror_at(at, E_ARG_TYPE);
    arith('^', 0, result, &hold);
}

// Levels 5 to 7 and the primitive in one routine: a sign, then a
// parenthesis, a call, an array element or a primitive.
void Slang::level5(double* result) {
    if (error) return;
    if (++nesting > kMaxNesting) {
        serror(E_RANGE);  // nested too deep
        --nesting;
        return;
    }
    char op = 0;
    const char* op_at = token_at;
    if (token_type == T_DELIMITER && token_len == 1 && (token[0] == '-' || token[0] == '+' || token[0] == '!')) {
        op = token[0];
        get_token();
    }
    if (token_type == T_VARIABLE && *prog != '[' && *prog != '(') {  // the common case, with no call in between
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
    if (op && !error) {
        if (value_type == V_STRING) serror_at(op_at, E_ARG_TYPE);
        else unary(op, result);
    }
    --nesting;
}

void Slang::level6(double* result) {
    if (error) return;
    if (token_is('(')) {
        get_token();
        level0(result);
        if (error) return;
        if (!expect(')', E_PAREN)) return;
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
        Variable* rv = cached_find(retval_cache, "retval");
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
        const char* index_at = token_at;
        double index = 0;
        level2(&index);  // comparisons and & | need parentheses inside brackets
        if (error) return;
        if (value_type == V_STRING) {
            serror_at(index_at, E_ARG_TYPE);
            return;
        }
        if (!expect(']', E_BRACKET)) return;
        std::memcpy(token_buf, name, size_t(len) + 1);
        token = token_buf;
        token_len = len;
        token_type = T_VARIABLE;
        cur_memo = nullptr;  // the name is no longer the token read last
        array_index = index;
        array_index_at = index_at;
        array_index_set = 1;
    }
    primitive(result);
}

void Slang::primitive(double* result) {
    if (error) return;
    switch (token_type) {
    case T_VARIABLE: {
        if (*prog == '(' && call_function(result)) return;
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
    case T_STRING:  // a text, which only + takes as an operand
        string_result.assign(token, size_t(token_len));
        value_type = V_STRING;
        get_token();
        return;
    default:
        // "y = x +": the line ended where an operand belongs.
        if (at_line_end() || token_type == T_COMMENT) serror(E_NOT_EXPRESSION);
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
            if (indexed) serror_at(array_index_at, E_RANGE);
            else serror(E_RANGE);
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
    if (!next_token()) return;
    if (!expect('(', E_PAREN)) return;
    switch (code) {
    case TK_SIN:
    case TK_COS:
    case TK_LG: {
        if (!next_token()) return;
        if (token_type != T_VARIABLE && token_type != T_NUMBER) {
            serror(E_NOT_EXPRESSION);
            return;
        }
        putback();
        double x = 0;
        const char* x_at = prog;
        if (!number_argument(&x, E_NOT_EXPRESSION)) return;
        if (code == TK_LG) {
            if (!(x > 0)) {
                serror_at(x_at, E_RANGE);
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
