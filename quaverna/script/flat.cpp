// Slang: the flat form of expressions of numbers, number variables and
// binary operators (see FlatExpr), decoded once from the memo of their
// tokens and worked after without reading them, and the assignment of one.
#include <cmath>
#include <cstdint>

#include "quaverna/script/flat_machine.h"

namespace quaverna {

bool Slang::assign_flat(TokenMemo* name, size_t at, uint32_t* flat) {
    // name = a flat expression, all three decoded before: the '=' and the
    // expression's first token need not be read again to be found.
    Variable* v = name->var;
    if (!v || name->var_generation != vars->generation() || v->type != V_NUMBER || nesting >= kMaxNesting) return false;
    size_t eq_at = 0, eq_end = 0;
    if (!memo_read(at, &eq_at)) return false;
    const TokenMemo* eq = memo_read(eq_at, &eq_end);
    if (!eq || eq->kind != kShort || eq->type != T_DELIMITER || eq->len != 1 || eq->text[0] != '=')
        return false;
    const uint32_t f = memo_flat(eq_end);
    if (f == 0 || f == kNoFlat) return false;
    double value = 0;
    if (!run_flat(flat_exprs[f - 1], &value)) return false;
    v->number = value;
    *flat = f;
    return true;
}

uint32_t Slang::decode_flat(size_t at) {
    const char* begin = text.c_str();
    // The postfix form first: operands, and operators by FlatOp.
    struct Postfix {
        FlatItem item;
        bool is_op = false;
        FlatOp op = kOpAdd;
    };
    Postfix post[kMaxFlatItems];
    size_t n = 0;
    struct Waiting {
        Postfix item;
        int level;
    } waiting[4];  // operators of rising level, whose right operand is being read
    int n_waiting = 0;
    uint32_t end = 0;
    for (size_t p = at;;) {
        size_t a_end = 0;
        const TokenMemo* a_memo = memo_read(p, &a_end);
        if (!a_memo) return 0;
        const TokenMemo& a = *a_memo;
        Postfix operand;
        if (a.kind != kShort) return kNoFlat;
        if (a.type == T_NUMBER) {
            operand.item.number = a.number;
        } else if (a.type == T_VARIABLE && begin[a_end] != '[' && begin[a_end] != '(') {
            operand.item.code = kFlatVariable;
            operand.item.var = vars->find(std::string_view(a.text, a.len));
            if (!operand.item.var || operand.item.var->type != V_NUMBER) return kNoFlat;
        } else {
            return kNoFlat;
        }
        if (n == kMaxFlatItems) return kNoFlat;
        post[n++] = operand;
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
        if (level == 0) {
            end = uint32_t(p);
            break;
        }
        // Left to right within a level, as the climb of the evaluator.
        while (n_waiting > 0 && waiting[n_waiting - 1].level >= level) {
            if (n == kMaxFlatItems) return kNoFlat;
            post[n++] = waiting[--n_waiting].item;
        }
        Postfix op;
        op.is_op = true;
        const char c = o.text[0];
        op.item.op = c;
        op.item.op2 = level == 2 ? o.text[1] : '\0';
        op.op = c == '+' ? kOpAdd : c == '-' ? kOpSub : c == '*' ? kOpMul : c == '/' ? kOpDiv : c == '%' ? kOpMod : kOpOther;
        if (op.op == kOpOther && op.item.op2 == '\0')
            op.op = c == '=' ? kOpEq : c == '<' ? kOpLess : c == '>' ? kOpMore : kOpOther;
        waiting[n_waiting++] = {op, level};
        p = o_end;
    }
    while (n_waiting > 0) {
        if (n == kMaxFlatItems) return kNoFlat;
        post[n++] = waiting[--n_waiting].item;
    }
    // Then each operand that an operator follows folded into it.
    FlatExpr e;
    e.end = end;
    e.items.reserve(n);
    for (size_t k = 0; k < n; ++k) {
        FlatItem it = post[k].item;
        if (post[k].is_op) {
            it.code = flat_code(post[k].op, kFormS);
        } else if (it.code == kFlatVariable && k + 2 < n && !post[k + 1].is_op && post[k + 1].item.code == kFlatNumber &&
                   post[k + 2].is_op) {
            it.code = flat_code(post[k + 2].op, kFormVN);
            it.number = post[k + 1].item.number;
            it.op = post[k + 2].item.op;
            it.op2 = post[k + 2].item.op2;
            k += 2;
        } else if (k + 1 < n && post[k + 1].is_op) {
            const FlatForm form = it.code == kFlatVariable ? kFormV : kFormN;
            it.code = flat_code(post[k + 1].op, form);
            it.op = post[k + 1].item.op;
            it.op2 = post[k + 1].item.op2;
            ++k;
        }
        e.items.push_back(it);
    }
    e.var_generation = vars->generation();
    e.one_number = e.items.size() == 1 && e.items[0].code == kFlatNumber;
    const size_t cost = sizeof(FlatExpr) + e.items.size() * sizeof(FlatItem);
    if (memo_rest() + cost > memo_budget()) return kNoFlat;
    memo_used += cost;
    flat_exprs.push_back(std::move(e));
    return uint32_t(flat_exprs.size());
}

bool Slang::run_flat(const FlatExpr& e, double* result) {
    if (!flat_value(e, result)) return false;
    value_type = V_NUMBER;
    prog = text.c_str() + e.end;
    get_token();
    return true;
}

}  // namespace quaverna
