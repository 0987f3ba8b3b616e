// Slang: if / else, for / next with continue and break, and goto.
#include <cstring>

#include "quaverna/script/slang.h"

namespace quaverna {

// ------------------------------------------------------------- control flow

void Slang::slang_if() {
    const char* at = token_at;  // the keyword: errors found later name it
    const size_t start = statement_start();
    const uint64_t gen = text_generation;
    double value = 0;
    if (!number_argument(&value)) return;
    if (token_code != TK_THEN) {
        serror(E_THEN);
        return;
    }
    // A condition of the flat form: the if is kept as a record, each way
    // it goes known once it went that way.
    const uint32_t flat = flat_used;
    const auto keep = [&](int way) {
        TokenState s;
        if (flat == 0 || !current_state(&s)) return;
        if (StatementRecord* r = record_for(start, gen)) {
            if (r->kind != RecordKind::kIf) *r = StatementRecord{};
            r->kind = RecordKind::kIf;
            record_flat(r, flat);
            r->exit[way] = s;
        }
    };
    if (value != 0) {
        keep(0);
        return;
    }
    // The skip from here always ends at the same else or endif: the memo of
    // this position keeps where, and the token there is read again.
    const bool from = cur_memo != nullptr;
    const size_t from_at = cur_pos;
    if (from && memo_skip(from_at)) {
        prog = text_begin() + memo_skip(from_at);
        get_token();
        if (!error) keep(1);
        return;
    }
    const char* last = prog;
    if (!skip_block(Block::kIf, &last)) {
        if (!error) serror_at(at, E_IF_BLOCK);  // the line of the if, not the end of the text
        return;
    }
    if (from && buf_begin == text_begin()) memo_set_skip(from_at, uint32_t(offset_of(last)));
    keep(1);
}

void Slang::slang_else() {
    const char* at = token_at;  // the keyword: errors found later name it
    const size_t start = statement_start();
    const uint64_t gen = text_generation;
    if (!skip_block(Block::kElse)) {
        if (!error) serror_at(at, E_IF_BLOCK);
        return;
    }
    keep_fixed(start, gen);  // the same endif each time
}

bool Slang::scan_to_next(const char* report_at) {
    if (skip_block(Block::kLoop)) return true;
    if (!error) serror_at(report_at, E_NEXT_WITHOUT_FOR);
    return false;
}

void Slang::slang_for() {
    const char* at = token_at;  // the keyword: errors found later name it
    if (!next_token()) return;
    if (!expect_name(E_NOT_VARIABLE)) return;
    if (token_len >= kNameSize) {
        serror(E_RANGE);
        return;
    }
    ForRecord r;
    std::memcpy(r.name, token, size_t(token_len) + 1);
    if (!next_token()) return;
    if (!expect('=', E_EQUALS)) return;
    double start = 0;
    const char* start_at = prog;
    if (!number_argument(&start)) return;
    if (!vars->assign(start, r.name)) {
        serror(E_MEMORY);
        return;
    }
    if (token_code != TK_TO) {
        serror(E_TO);
        return;
    }
    if (!number_argument(&r.limit)) return;
    if (token_type == T_VARIABLE && token_len == 4 && std::memcmp(token, "step", 4) == 0) {
        const char* step_at = prog;
        if (!number_argument(&r.step)) return;
        if (r.step == 0 || r.step != r.step) {  // a loop that would never end
            serror_at(step_at, E_RANGE);
            return;
        }
    }
    if (keyword_after_expression()) return;
    r.down = r.step < 0;
    if (r.down ? start < r.limit : start > r.limit) {
        scan_to_next(at);
        return;
    }
    if (start + r.step == start) {  // too large to count in steps of this size: it would never end
        serror_at(start_at, E_RANGE);
        return;
    }
    r.position = offset_of(prog);
    r.level = play_depth;
    token_at = at;  // a loop too many is this for's fault
    for_push(r);
}

bool Slang::for_push(const ForRecord& r) {
    if (for_depth >= kStackSize) {
        serror(E_FOR_NESTING);
        return false;
    }
    for_stack[for_depth++] = r;
    return true;
}

bool Slang::for_pop(ForRecord* r) {
    if (!open_loop()) return false;
    *r = for_stack[--for_depth];
    return true;
}

// The loop on top of the stack, if it is this script's; else the error.
Slang::ForRecord* Slang::open_loop() {
    // A loop opened by another script (one that called or was called by
    // this one) is not this script's to close.
    if (for_depth == 0 || for_stack[for_depth - 1].level != play_depth) {
        serror(E_NEXT_WITHOUT_FOR);
        return nullptr;
    }
    return &for_stack[for_depth - 1];
}

// Adds 1 to the variable of the top loop. While it is not past the limit
// the record stays (as popped and pushed again) and prog goes back to the
// body; true then. Otherwise the record is popped.
bool Slang::step_loop() {
    ForRecord& r = for_stack[for_depth - 1];
    uint64_t g = vars->generation();
    // A while has no variable (its name is empty, which finds none).
    Variable* v = r.var && r.var_generation == g ? r.var : vars->find(r.name);
    r.var = v;
    r.var_generation = g;
    if (!v || v->type != V_NUMBER) {
        --for_depth;
        serror(r.is_while ? E_NEXT_WITHOUT_FOR : E_NOT_VARIABLE);  // a next inside a while
        return false;
    }
    const double before = v->number;
    const double now = before + r.step;
    v->number = now;
    if (r.down ? now >= r.limit : now <= r.limit) {
        if (now != before) {
            prog = at_offset(r.position);
            return true;
        }
        serror(E_RANGE);  // counted up to where a step changes nothing: it would never end
    }
    --for_depth;
    return false;
}

void Slang::next() {
    const size_t start = statement_start();
    TokenState self;
    const bool kept = current_state(&self);
    if (!open_loop()) return;
    if (kept) {
        if (StatementRecord* r = record_for(start, text_generation)) {
            r->kind = RecordKind::kNext;
            r->exit[0] = self;
        }
    }
    step_loop();
}

void Slang::slang_continue() {
    const char* at = token_at;  // the keyword: errors found later name it
    ForRecord* r = open_loop();
    if (!r) return;
    if (!r->is_while) {
        if (!step_loop() && !error) scan_to_next(at);
        return;
    }
    // The while's condition again, as at its wend; when it is false, on
    // after the wend.
    if (!while_again() && !error && !skip_block(Block::kWhile) && !error) serror_at(at, E_WHILE_WITHOUT_WEND);
}

// The innermost loop of this script is a while.
bool Slang::in_while() const {
    return for_depth > 0 && for_stack[for_depth - 1].level == play_depth && for_stack[for_depth - 1].is_while;
}

void Slang::slang_break() {
    const char* at = token_at;  // the keyword: errors found later name it
    if (!next_token()) return;
    ForRecord r;
    if (token_type != T_VARIABLE) {
        // Alone: the innermost loop, a for or a while.
        if (!at_line_end() && token_type != T_COMMENT && token_code != TK_ENDIF && token_code != TK_ELSE) {
            serror(E_NOT_VARIABLE);
            return;
        }
        token_at = at;  // no loop open is the break's fault
        if (!open_loop()) return;
        const bool w = in_while();
        if (!skip_block(w ? Block::kWhile : Block::kLoop)) {
            if (!error) serror_at(at, w ? E_WHILE_WITHOUT_WEND : E_NEXT_WITHOUT_FOR);
            return;
        }
        for_pop(&r);
        return;
    }
    // break name: the loop of name, and the loops open inside it.
    std::string name(token, size_t(token_len));
    do {
        const bool w = in_while();
        if (w ? !skip_block(Block::kWhile) : !scan_to_next(at)) {
            if (w && !error) serror_at(at, E_WHILE_WITHOUT_WEND);
            return;
        }
        if (!for_pop(&r)) return;
    } while (for_depth > 0 && for_stack[for_depth - 1].level == play_depth && (r.is_while || name != r.name));
}

const char* Slang::label_argument() {
    if (!next_token() || !expect_name(E_ARG_TYPE)) return nullptr;
    const char* p = find_label(token);
    if (!p) serror(E_UNDEFINED_SUB);
    return p;
}

void Slang::slang_goto() {
    const size_t start = statement_start();
    const uint64_t gen = text_generation;
    if (const char* p = label_argument()) {
        prog = p;
        keep_fixed(start, gen);  // a label of this text stays where it is
    }
}

}  // namespace quaverna
