// Slang: the flat form of expressions of numbers, number variables and
// binary operators (see FlatExpr), decoded once from the memo of their
// tokens and worked after without reading them, and the assignment of one.
#include <algorithm>
#include <cmath>
#include <cstdint>

#include "quaverna/script/flat_machine.h"

namespace quaverna {

// Runs name = expression from memos alone. The value is stored only after the whole expression has
// worked out, so x = x + 1 reads the old x, and every false return leaves the variable unchanged.
bool Slang::assign_flat(TokenMemo* name, size_t at, uint32_t* flat) {
    // name = a flat expression, all three decoded before: the '=' and the
    // expression's first token need not be read again to be found.
    Variable* v = name->var;
    if (!v || name->var_generation != vars->generation() || v->type != V_NUMBER) return false;
    size_t eq_at = 0, eq_end = 0;
    // at is where the name starts; this read only finds where it ends, which is where the '=' is
    // looked for.
    if (!memo_read(at, &eq_at)) return false;
    const TokenMemo* eq = memo_read(eq_at, &eq_end);
    if (!eq || eq->kind != kShort || eq->type != T_DELIMITER || eq->len != 1 || eq->text[0] != '=') return false;
    const uint32_t f = memo_flat(eq_end);
    if (f == 0 || f == kNoFlat) return false;
    double value = 0;
    const FlatExpr& e = flat_exprs[f - 1];
    // The limit already has the expression's bracket depth taken off, so one comparison covers its
    // deepest index.
    if (nesting >= e.limit || !run_flat(e, &value)) return false;
    v->number = value;
    *flat = f;
    return true;
}

// Returns the index in flat_exprs plus one, which leaves 0 free for a token memo_read could not
// give; kNoFlat means no flat form, or no room left in the memo budget.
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

// Works in two passes: flat_items writes postfix, then operands are folded into the operators
// after them. a + b * 2 becomes a, b, 2, *, + and then three items: a, b * 2 as kFormVN, and + as
// kFormS.
uint32_t Slang::decode_flat_into(size_t at, FlatExpr* e) {
    FlatExpr post;  // the postfix form: operators of form S
    post.items.clear();
    post.depth = 0;
    size_t end = 0;
    const uint32_t r = flat_items(at, 1, 0, &post, &end);
    if (r != 1) return r;
    // Each operand that an operator follows at once folded into it.
    const std::vector<FlatItem>& p = post.items;
    const size_t n = p.size();
    const auto is_op = [](const FlatItem& it) { return it.code >= kFlatFirstOp; };
    const auto op_of = [](const FlatItem& it) { return FlatOp((it.code - kFlatFirstOp) / kFormCount); };
    e->items.clear();
    e->items.reserve(n);
    for (size_t k = 0; k < n; ++k) {
        FlatItem it = p[k];
        // Variable, number, operator is tested first, since this item brings both operands itself;
        // the forms below take their left operand from the value worked out so far.
        if (it.code == kFlatVariable && k + 2 < n && p[k + 1].code == kFlatNumber && is_op(p[k + 2])) {
            it.code = flat_code(op_of(p[k + 2]), kFormVN);
            it.number = p[k + 1].number;
            it.op = p[k + 2].op;
            it.op2 = p[k + 2].op2;
            k += 2;
        } else if ((it.code == kFlatNumber || it.code == kFlatVariable) && k + 1 < n && is_op(p[k + 1])) {
            const FlatForm form = it.code == kFlatVariable ? kFormV : kFormN;
            it.code = flat_code(op_of(p[k + 1]), form);
            it.op = p[k + 1].op;
            it.op2 = p[k + 1].op2;
            ++k;
        }
        e->items.push_back(it);
    }
    e->depth = post.depth;
    e->end = uint32_t(end);
    // The items hold Variable pointers, so flat_value refuses them once the generation of vars has
    // moved on.
    e->var_generation = vars->generation();
    e->one_number = e->items.size() == 1 && e->items[0].code == kFlatNumber;
    e->limit = int16_t(kMaxNesting - e->depth);
    return 1;
}

// Appends the postfix items of one expression to e and sets end just past its last operand. An
// operator below min_level ends it. Returns 1, 0 when memo_read gives no token, or kNoFlat; signs
// and parentheses are among what gives kNoFlat.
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
            // The code is not set here: a fresh FlatItem has to start as kFlatNumber.
            operand.number = a.number;
        } else if (a.type == T_VARIABLE && begin[a_end] == '[') {
            // An element: the index, of the levels the evaluator reads in
            // brackets, then the ']', and no '(' right after it.
            operand.code = kFlatElement;
            operand.var = vars->find(std::string_view(a.text, a.len));
            if (!operand.var || operand.var->type != V_ARRAY) return kNoFlat;
            size_t open_end = 0, index_end = 0, close_end = 0;
            if (!memo_read(a_end, &open_end)) return 0;
            // The index goes into the same item list ahead of its element, so at run time its
            // value is on top when kFlatElement replaces it with the array's number.
            const uint32_t r = flat_items(open_end, 3, depth + 1, e, &index_end);
            if (r != 1) return r;
            const TokenMemo* close = memo_read(index_end, &close_end);
            if (!close) return 0;
            if (close->kind != kShort || close->type != T_DELIMITER || close->len != 1 || close->text[0] != ']' ||
                begin[close_end] == '(')
                return kNoFlat;
            // For a[b[1]] the inner call records 2 and the outer one keeps it, which lowers the
            // limit by 2.
            e->depth = uint8_t(std::max<int>(e->depth, depth + 1));
            a_end = close_end;
        } else if (a.type == T_VARIABLE && begin[a_end] != '(') {
            operand.code = kFlatVariable;
            operand.var = vars->find(std::string_view(a.text, a.len));
            if (!operand.var || operand.var->type != V_NUMBER) return kNoFlat;
        } else {
            return kNoFlat;
        }
        // The run keeps its values in a fixed stack sized by kMaxFlatItems. Operators are added
        // without this test, so the count is tested again at the end.
        if (e->items.size() == kMaxFlatItems) return kNoFlat;
        e->items.push_back(operand);
        p = a_end;
        size_t o_end = 0;
        const TokenMemo* o_memo = memo_read(p, &o_end);
        if (!o_memo) return 0;
        const TokenMemo& o = *o_memo;
        int level = 0;
        if (o.type == T_DELIMITER && o.kind == kShort) {
            // A '^' gives up the whole expression instead of ending it here, which would leave a
            // wrong value for the part before it.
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
        op.op = c;
        op.op2 = level == 2 ? o.text[1] : '\0';
        FlatOp code = c == '+'   ? kOpAdd
                      : c == '-' ? kOpSub
                      : c == '*' ? kOpMul
                      : c == '/' ? kOpDiv
                      : c == '%' ? kOpMod
                                 : kOpOther;
        // Only the one-character comparisons get a case of their own; one with a second character
        // stays kOpOther and reaches arith through op and op2.
        if (code == kOpOther && op.op2 == '\0')
            code = c == '=' ? kOpEq : c == '<' ? kOpLess : c == '>' ? kOpMore : kOpOther;
        op.code = flat_code(code, kFormS);
        waiting[n_waiting++] = {op, level};
        p = o_end;
    }
    while (n_waiting > 0) e->items.push_back(waiting[--n_waiting].item);
    return e->items.size() > kMaxFlatItems ? kNoFlat : 1;
}

// Moves prog only once the value is known, so after a false return the same expression can still
// be read from its tokens. On success get_token loads the token after the expression.
bool Slang::run_flat(const FlatExpr& e, double* result) {
    if (!flat_value(e, result)) return false;
    value_type = V_NUMBER;
    prog = text.c_str() + e.end;
    get_token();
    return true;
}

}  // namespace quaverna
