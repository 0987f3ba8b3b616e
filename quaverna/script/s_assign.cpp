// Slang: the assignment and array statements, delete, and the entry to
// the expression evaluator.
#include <algorithm>
#include <cmath>
#include <cstring>

#include "quaverna/script/slang.h"

namespace quaverna {

// --------------------------------------------------------------- assignment

void Slang::assigment() {
    if (!next_token()) return;
    assign_from_name();
}

void Slang::assign_from_name() {
    if (!expect_name(E_NOT_VARIABLE)) return;
    // A call in the expression may play another script, which replaces the
    // text and with it the memo: the memo of the name is only used while
    // the text it belongs to is still installed.
    TokenMemo* name_memo = cur_memo && cur_memo->kind == kShort ? cur_memo : nullptr;
    if (name_memo && assign_flat(name_memo, cur_pos)) {
        keyword_after_expression();
        return;
    }
    const uint64_t text_at_start = text_generation;
    char name[kTokenSize];
    // Most names are short: a fixed-size copy (token is larger) needs no call.
    if (token_len < 8) std::memcpy(name, token, 8);
    else std::memcpy(name, token, size_t(token_len) + 1);
    const std::string_view var(name, size_t(token_len));
    const char* const name_at = token_at;
    const char* const after_name = prog;
    if (!next_token()) return;
    if (token_is('=')) {
        if (!next_token()) return;
        if (literal_alone()) {
            if (!vars->assign(std::string_view(token, size_t(token_len)), var)) serror(E_MEMORY);
            return;
        }
        double value = 0;
        const char* s = exp_from_current(&value);
        if (error || keyword_after_expression()) return;
        if (text_generation != text_at_start) name_memo = nullptr;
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
        if (name_memo) {
            name_memo->var = v;
            name_memo->var_generation = vars->generation();
        }
        return;
    }
    // A name followed by neither '=' nor '[' is no assignment: a statement
    // word (local, while, wend, randomize), or the error it always was.
    if (!token_is('[') && word_statement(var, name_at, after_name)) return;
    if (!expect('[', E_EQUALS_OR_ARRAY)) return;
    double index = 0;
    const char* index_at = prog;
    if (!number_argument(&index) || !expect(']', E_BRACKET)) return;
    if (!next_token()) return;
    if (token_is(';')) {
        if (!(index >= 0)) {
            serror_at(index_at, E_RANGE);
            return;
        }
        if (index >= double(kMaxArrayElements) + 1 || !vars->assign(int64_t(index), var))
            serror_at(index_at, E_MEMORY);
        return;
    }
    if (!expect('=', E_EQUALS_OR_ARRAY)) return;
    double value = 0;
    if (!number_argument(&value, E_NOT_EXPRESSION) || keyword_after_expression()) return;  // an element holds a number
    double i = std::trunc(index);
    if (i >= 1 && i <= double(kMaxArrayElements)) vars->assign(value, var, int64_t(i));  // else ignored
}

void Slang::del() {
    do {
        if (!next_token()) return;
        if (!expect_name(E_NOT_VARIABLE)) return;
        vars->remove(std::string_view(token, size_t(token_len)));
        if (!next_token()) return;
        if (!at_line_end() && !token_is(',')) {
            serror(E_SYNTAX);
            return;
        }
    } while (!at_line_end());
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
    if ((token_len == 0 || token[0] == '\0') && token_type != T_STRING) {  // "" is a text
        serror(E_NOT_EXPRESSION);
        return nullptr;
    }
    if (cur_memo) {
        const size_t at = cur_pos;
        uint32_t flat = memo_flat(at);
        if (flat == 0) {
            if (MemoSite* site = memo_site(at)) flat = site->flat = decode_flat(at);
        }
        // An element's index is read an operand level deeper, where the
        // evaluator may stop.
        if (flat != 0 && flat != kNoFlat && nesting < flat_exprs[flat - 1].limit) {
            const FlatExpr& e = flat_exprs[flat - 1];
            if (e.one_number) {  // a literal argument, the commonest of all
                *result = e.items[0].number;
                value_type = V_NUMBER;
                prog = text.c_str() + e.end;
                get_token();
                return nullptr;
            }
            if (run_flat(e, result)) return nullptr;
            if (MemoSite* site = memo_site(at)) site->flat = 0;  // decoded again next time, with the variables as they are then
        }
    }
    level0(result);
    return !error && value_type == V_STRING ? string_result.c_str() : nullptr;
}

bool Slang::number_argument(double* result, int wrong_kind) {
    return next_token() && number_from_current(result, wrong_kind);
}

bool Slang::number_from_current(double* result, int wrong_kind) {
    if (error) return false;
    const char* at = token_at;
    if (token_type == T_STRING) {
        serror(wrong_kind);
        return false;
    }
    exp_from_current(result);
    if (error) return false;
    if (value_type == V_STRING) {
        serror_at(at, wrong_kind);
        return false;
    }
    return true;
}

bool Slang::assign_flat(TokenMemo* name, size_t at) {
    // name = a flat expression, all three decoded before: the '=' and the
    // expression's first token need not be read again to be found.
    Variable* v = name->var;
    if (!v || name->var_generation != vars->generation() || v->type != V_NUMBER) return false;
    size_t eq_at = 0, eq_end = 0;
    if (!memo_read(at, &eq_at)) return false;
    const TokenMemo* eq = memo_read(eq_at, &eq_end);
    if (!eq || eq->kind != kShort || eq->type != T_DELIMITER || eq->len != 1 || eq->text[0] != '=')
        return false;
    const uint32_t f = memo_flat(eq_end);
    if (f == 0 || f == kNoFlat) return false;
    double value = 0;
    const FlatExpr& e = flat_exprs[f - 1];
    if (nesting >= e.limit || !run_flat(e, &value)) return false;
    v->number = value;
    return true;
}

uint32_t Slang::decode_flat(size_t at) {
    FlatExpr e;
    const uint32_t r = decode_flat_into(at, &e);
    if (r != 1) return r;
    const size_t cost = sizeof(FlatExpr) + e.items.size() * sizeof(FlatItem);
    if (memo_rest() + cost > memo_budget()) return kNoFlat;
    memo_used += cost;
    flat_exprs.push_back(std::move(e));
    return uint32_t(flat_exprs.size());
}

uint32_t Slang::decode_flat_into(size_t at, FlatExpr* e) {
    e->items.clear();
    e->depth = 0;
    size_t end = 0;
    const uint32_t r = flat_items(at, 1, 0, e, &end);
    if (r != 1) return r;
    e->end = uint32_t(end);
    e->var_generation = vars->generation();
    e->one_number = e->items.size() == 1 && e->items[0].code == kFlatNumber;
    e->limit = int16_t(kMaxNesting - e->depth);
    return 1;
}

uint32_t Slang::flat_items(size_t p, int min_level, int depth, FlatExpr* e, size_t* end) {
    const char* begin = text.c_str();
    struct Waiting {
        FlatItem item;
        int level;
    } waiting[4];  // operators of rising level, whose right operand is being read
    int n_waiting = 0;
    for (;;) {
        size_t a_end = 0;
        const TokenMemo* a_memo = memo_read(p, &a_end);
        if (!a_memo) return 0;
        const TokenMemo& a = *a_memo;
        FlatItem operand;
        if (a.kind != kShort) return kNoFlat;
        if (a.type == T_NUMBER) {
            operand.number = a.number;
        } else if (a.type == T_VARIABLE && begin[a_end] == '[') {
            // An element: the index, of the levels the evaluator reads in
            // brackets, then the ']', and no '(' right after it.
            operand.code = kFlatElement;
            operand.var = vars->find(std::string_view(a.text, a.len));
            if (!operand.var || operand.var->type != V_ARRAY) return kNoFlat;
            size_t open_end = 0, index_end = 0, close_end = 0;
            if (!memo_read(a_end, &open_end)) return 0;
            const uint32_t r = flat_items(open_end, 3, depth + 1, e, &index_end);
            if (r != 1) return r;
            const TokenMemo* close = memo_read(index_end, &close_end);
            if (!close) return 0;
            if (close->kind != kShort || close->type != T_DELIMITER || close->len != 1 || close->text[0] != ']' ||
                begin[close_end] == '(')
                return kNoFlat;
            e->depth = uint8_t(std::max<int>(e->depth, depth + 1));
            a_end = close_end;
        } else if (a.type == T_VARIABLE && begin[a_end] != '(') {
            operand.code = kFlatVariable;
            operand.var = vars->find(std::string_view(a.text, a.len));
            if (!operand.var || operand.var->type != V_NUMBER) return kNoFlat;
        } else {
            return kNoFlat;
        }
        if (e->items.size() == kMaxFlatItems) return kNoFlat;
        e->items.push_back(operand);
        p = a_end;
        size_t o_end = 0;
        const TokenMemo* o_memo = memo_read(p, &o_end);
        if (!o_memo) return 0;
        const TokenMemo& o = *o_memo;
        int level = 0;
        if (o.type == T_DELIMITER && o.kind == kShort) {
            if (o.len == 1 && o.text[0] == '^') return kNoFlat;
            level = binary_level_of(o.text[0], o.len);
        }
        if (level < min_level) {  // level 0 too: no operator
            *end = p;
            break;
        }
        // Left to right within a level, as the climb of the evaluator.
        while (n_waiting > 0 && waiting[n_waiting - 1].level >= level) e->items.push_back(waiting[--n_waiting].item);
        FlatItem op;
        const char c = o.text[0];
        op.code = c == '+' ? kFlatAdd : c == '-' ? kFlatSub : c == '*' ? kFlatMul : c == '/' ? kFlatDiv : c == '%' ? kFlatMod : kFlatOther;
        op.op = c;
        op.op2 = level == 2 ? o.text[1] : '\0';
        if (op.code == kFlatOther && op.op2 == '\0')
            op.code = c == '=' ? kFlatEq : c == '<' ? kFlatLess : c == '>' ? kFlatMore : kFlatOther;
        waiting[n_waiting++] = {op, level};
        p = o_end;
    }
    while (n_waiting > 0) e->items.push_back(waiting[--n_waiting].item);
    return e->items.size() > kMaxFlatItems ? kNoFlat : 1;
}

bool Slang::run_flat(const FlatExpr& e, double* result) {
    if (!flat_value(e, result)) return false;
    value_type = V_NUMBER;
    prog = text.c_str() + e.end;
    get_token();
    return true;
}

}  // namespace quaverna
