// Slang: if / else, for / next with continue and break, and goto.
#include <cstring>

#include "quaverna/script/slang.h"

namespace quaverna {

// ------------------------------------------------------------- control flow

void Slang::slang_if() {
    const char* at = token_at;  // the keyword: errors found later name it
    double value = 0;
    if (!number_argument(&value)) return;
    if (token_code != TK_THEN) {
        serror(E_THEN);
        return;
    }
    if (value != 0) return;
    // The skip from here always ends at the same else or endif: the memo of
    // this position keeps where, and the token there is read again.
    const bool from = cur_memo != nullptr;
    const size_t from_at = cur_pos;
    if (from && memo_skip(from_at)) {
        prog = text_begin() + memo_skip(from_at);
        get_token();
        return;
    }
    const char* last = prog;
    do {
        last = prog;
        get_token();
    } while (!error && token_code != TK_ELSE && token_code != TK_ENDIF && token_code != TK_EOT);
    if (error) return;
    if (token_code == TK_EOT) {
        serror_at(at, E_IF_BLOCK);  // the line of the if, not the end of the text
        return;
    }
    if (from && buf_begin == text_begin()) memo_set_skip(from_at, uint32_t(offset_of(last)));
}

void Slang::slang_else() {
    const char* at = token_at;  // the keyword: errors found later name it
    do {
        get_token();
    } while (!error && token_code != TK_ENDIF && token_code != TK_END && token_code != TK_RETURN &&
             token_code != TK_EOT);
    if (!error && token_code != TK_ENDIF) serror_at(at, E_IF_BLOCK);
}

bool Slang::scan_to_next(const char* report_at) {
    do {
        get_token();
    } while (!error && token_code != TK_NEXT && token_code != TK_EOT);
    if (error) return false;
    if (token_code == TK_EOT) {
        serror_at(report_at, E_NEXT_WITHOUT_FOR);
        return false;
    }
    return true;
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
    if (start > r.limit) {
        scan_to_next(at);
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
    Variable* v = r.var && r.var_generation == g ? r.var : vars->find(r.name);
    r.var = v;
    r.var_generation = g;
    if (!v || v->type != V_NUMBER) {
        --for_depth;
        serror(E_NOT_VARIABLE);
        return false;
    }
    v->number += 1;
    if (!(v->number <= r.limit)) {
        --for_depth;
        return false;
    }
    prog = at_offset(r.position);
    return true;
}

void Slang::next() {
    if (open_loop()) step_loop();
}

void Slang::slang_continue() {
    const char* at = token_at;  // the keyword: errors found later name it
    if (!open_loop()) return;
    if (!step_loop() && !error) scan_to_next(at);
}

void Slang::slang_break() {
    const char* at = token_at;  // the keyword: errors found later name it
    if (!next_token()) return;
    if (!expect_name(E_NOT_VARIABLE)) return;
    std::string name(token, size_t(token_len));
    ForRecord r;
    do {
        if (!scan_to_next(at) || !for_pop(&r)) return;
    } while (for_depth > 0 && for_stack[for_depth - 1].level == play_depth && name != r.name);
}

const char* Slang::label_argument() {
    if (!next_token() || !expect_name(E_ARG_TYPE)) return nullptr;
    const char* p = find_label(token);
    if (!p) serror(E_UNDEFINED_SUB);
    return p;
}

void Slang::slang_goto() {
    if (const char* p = label_argument()) prog = p;
}

}  // namespace quaverna
