#pragma once
// The runner of the statement records (see Slang::StatementRecord), inline
// in the statement loop: a record runs without a call of its own.
#include <exception>

#include "quaverna/script/flat_machine.h"
#include "quaverna/script/slang.h"

namespace quaverna {

__attribute__((always_inline)) inline bool Slang::run_record(StatementRecord& r) {
    switch (r.kind) {
    case RecordKind::kNone: return false;
    case RecordKind::kFixed: leave(r.exit[0]); return true;
    case RecordKind::kFixedComment:
        settle();  // the token before it, whose text the comment keeps
        leave(r.exit[0]);
        return true;
    case RecordKind::kAssign: {
        Variable* v = r.var;
        if (r.generation != vars->generation() || v->type != V_NUMBER || nesting >= r.limit) return false;
        double value = 0;
        if (!flat_items_value(r.items, r.items + r.n_items, &value)) return false;
        v->number = value;
        value_type = V_NUMBER;
        leave(r.exit[0]);
        return true;
    }
    case RecordKind::kIf: {
        if (r.generation != vars->generation() || nesting >= r.limit) return false;
        double value = 0;
        if (!flat_items_value(r.items, r.items + r.n_items, &value)) return false;
        TokenState& s = r.exit[value != 0 ? 0 : 1];
        if (!s.memo) return false;  // that way was never gone yet
        value_type = V_NUMBER;
        leave(s);
        return true;
    }
    case RecordKind::kNext: {
        // step_loop without its errors: any of them, and the statement is
        // read again to raise it.
        if (for_depth == 0) return false;
        ForRecord& f = for_stack[for_depth - 1];
        Variable* v = f.var;
        if (f.level != play_depth || !v || f.var_generation != vars->generation() || v->type != V_NUMBER) return false;
        const double before = v->number;
        const double now = before + f.step;
        const bool again = f.down ? now >= f.limit : now <= f.limit;
        if (again && now == before) return false;
        v->number = now;
        leave(r.exit[0]);
        if (again) prog = at_offset(f.position);  // where the exit's own chain does not lead
        else --for_depth;
        return true;
    }
    case RecordKind::kAppend: {
        // The append in place of puttoken; a string that would grow too
        // long, or memory that runs out, and the statement is read again
        // to raise the error.
        Variable* v = r.var;
        if (r.generation != vars->generation() || v->type != V_STRING) return false;
        const TokenMemo& piece = *r.exit[0].memo;
        if (v->text.size() + piece.len > kMaxStringLength) return false;
        try {
            v->text.append(piece.text, piece.len);
        } catch (const std::exception&) {
            return false;  // the string is as it was
        }
        leave(r.exit[0]);
        return true;
    }
    case RecordKind::kWend: {
        // while_again of the while it was made for; anything else, and the
        // statement is read again.
        if (for_depth == 0 || nesting >= r.limit) return false;
        ForRecord& f = for_stack[for_depth - 1];
        if (f.level != play_depth || !f.is_while || text.c_str() + f.condition != r.exit[1].at ||
            r.generation != vars->generation())
            return false;
        double value = 0;
        if (!flat_items_value(r.items, r.items + r.n_items, &value)) return false;
        value_type = V_NUMBER;
        leave(r.exit[0]);
        if (value != 0) {
            prog = at_offset(f.position);
        } else {
            --for_depth;
            prog = r.exit[1].end;
        }
        return true;
    }
    }
    return false;
}

__attribute__((always_inline)) inline bool Slang::run_record_here() {
    if (prog == chain_at) return run_record(*chain_record);
    const size_t at = size_t(prog - text.c_str());
    if (at >= memo_count) return false;
    const uint32_t s = memo_slot[at];
    if (!(s & kMemoSite)) return false;
    const uint32_t r = memo_sites[s & ~kMemoSite].record;
    if (r == 0) return false;
    StatementRecord& found = record(r - 1);
    if (chain_from && chain_from->end == prog) chain_from->next = &found;
    return run_record(found);
}

}  // namespace quaverna
