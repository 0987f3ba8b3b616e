#pragma once
// The machine of the flat form of expressions (see Slang::FlatExpr), inline
// in the two places that run it: run_flat and the statement records.
#include <cmath>
#include <cstdint>

#include "quaverna/script/slang.h"

namespace quaverna {

// std::trunc, without the call: below 2^52 a double converts to a 64-bit
// integer exactly and back (the sign kept for -0); above it, and for an
// infinity or NaN, the value is its own truncation.
inline double flat_truncated(double x) {
    return std::fabs(x) < 4503599627370496.0 ? std::copysign(double(int64_t(x)), x) : x;
}

__attribute__((always_inline)) inline bool Slang::flat_value(const FlatExpr& e, double* result) {
    if (e.var_generation != vars->generation()) return false;
    return flat_items_value(e.items.data(), e.items.data() + e.items.size(), result);
}

__attribute__((always_inline)) inline bool Slang::flat_items_value(const FlatItem* it, const FlatItem* end,
                                                                   double* result) {
    double stack[kMaxFlatItems + 1];
    int top = 0;
    double acc = 0;  // the value on top, held aside
    // arith, for the operators without a case of their own.
    const auto other = [this](const FlatItem& it, double l, double r) {
        arith(it.op, it.op2, &l, &r);
        return l;
    };
    for (; it != end; ++it) {
        switch (it->code) {
        case kFlatNumber:
            stack[top++] = acc;
            acc = it->number;
            break;
        case kFlatVariable:
            if (it->var->type != V_NUMBER) return false;
            stack[top++] = acc;
            acc = it->var->number;
            break;
        case kFlatElement: {
            // As primitive_of: the index cut to a whole number, 0 ... count.
            const Variable* v = it->var;
            if (v->type != V_ARRAY) return false;
            const double i = std::trunc(acc);
            if (!(i >= 0 && i <= double(v->count())) || !(i < double(v->array.size()))) return false;
            acc = v->array[size_t(i)];
            break;
        }
        // Each operator in its three forms: its operands, then what apply
        // and arith compute of them.
#define QV_FLAT_OP(OP, EXPR) \
    case flat_code(OP, kFormN): { \
        const double l = acc, r = it->number; \
        acc = (EXPR); \
        break; \
    } \
    case flat_code(OP, kFormV): { \
        if (it->var->type != V_NUMBER) return false; \
        const double l = acc, r = it->var->number; \
        acc = (EXPR); \
        break; \
    } \
    case flat_code(OP, kFormS): { \
        const double l = stack[--top], r = acc; \
        acc = (EXPR); \
        break; \
    } \
    case flat_code(OP, kFormVN): { \
        if (it->var->type != V_NUMBER) return false; \
        stack[top++] = acc; \
        const double l = it->var->number, r = it->number; \
        acc = (EXPR); \
        break; \
    }
            QV_FLAT_OP(kOpAdd, l + r)
            QV_FLAT_OP(kOpSub, l - r)
            QV_FLAT_OP(kOpMul, l * r)
            QV_FLAT_OP(kOpDiv, l / r)
            QV_FLAT_OP(kOpMod, l - r * flat_truncated(l / r))
            QV_FLAT_OP(kOpEq, double(l == r))
            QV_FLAT_OP(kOpLess, double(l < r))
            QV_FLAT_OP(kOpMore, double(l > r))
            QV_FLAT_OP(kOpOther, other(*it, l, r))
#undef QV_FLAT_OP
        default: return false;
        }
    }
    *result = acc;
    return true;
}

}  // namespace quaverna
