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
    uint32_t flat = 0;
    const size_t start = statement_start();
    if (name_memo && assign_flat(name_memo, cur_pos, &flat)) {
        if (keyword_after_expression() || cur_memo == nullptr || cur_memo->kind != kShort) return;
        // Done from the memo alone: the next time from its record.
        TokenState after;
        if (!current_state(&after)) return;
        if (StatementRecord* r = record_for(start, text_generation)) {
            r->kind = RecordKind::kAssign;
            record_flat(r, flat);  // found under the generation of the variable too
            r->var = name_memo->var;
            r->exit[0] = after;
        }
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
        if (value_type != V_STRING && name_memo && name_memo->var && name_memo->var_generation == vars->generation() &&
            name_memo->var->type == V_NUMBER) {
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
        if (index >= double(kMaxArrayElements) + 1 || !vars->assign(int64_t(index), var)) serror_at(index_at, E_MEMORY);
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
                flat_used = flat;
                return nullptr;
            }
            if (run_flat(e, result)) {
                flat_used = flat;
                return nullptr;
            }
            if (MemoSite* site = memo_site(at))
                site->flat = 0;  // decoded again next time, with the variables as they are then
        }
    }
    level0(result);
    flat_used = 0;  // also when an argument inside it was flat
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

}  // namespace quaverna
