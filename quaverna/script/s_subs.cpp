// Slang: subroutine calls and return, and the nested scripts of play,
// lplay and splay.
#include <cstring>

#include "quaverna/fileio/planted_fault.h"
#include "quaverna/script/slang.h"

namespace quaverna {

// ------------------------------------------------------------- subroutines

bool Slang::sub_push(const char* position) {
    // Planted fault script_stack: the stack takes one call more than it has slots for.
    if (QV_PLANT_OR(script_stack, gosub_depth >= kStackSize, gosub_depth + 1 >= kStackSize)) {
        serror(E_GOSUB_NESTING);
        return false;
    }
    gosub_stack[++gosub_depth] = ReturnRecord{offset_of(position), play_depth};
    return true;
}

const char* Slang::sub_pop() {
    if (gosub_depth == 0 || gosub_stack[gosub_depth].level != play_depth) {
        serror(E_RETURN_WITHOUT_GOSUB);
        return nullptr;
    }
    const char* p = at_offset(gosub_stack[gosub_depth--].position);
    if (!saved_locals.empty()) restore_locals(gosub_depth + 1);
    return p;
}

int Slang::assign_arguments() {
    get_token();  // the '(' (not checked)
    int i = 0;
    get_token();
    while (!error && !token_is(')') && i < 10) {
        if (token_code == TK_EOT) {
            serror(E_PAREN);
            break;
        }
        const char argument[2] = {char('0' + i), '\0'};
        if (token_type == T_VARIABLE || token_type == T_NUMBER) {
            double value = 0;
            const char* s = exp_from_current(&value);
            if (error) break;
            Variable* a = value_type == V_STRING ? nullptr : cached_find(arg_cache[i], argument);
            if (a && a->type == V_NUMBER) {
                a->number = value;  // what assign does to a number variable
            } else if (!(value_type == V_STRING ? vars->assign(s, argument) : vars->assign(value, argument))) {
                serror(E_MEMORY);
            }
            ++i;
        } else if (token_type == T_STRING) {
            if (!vars->assign(std::string_view(token, size_t(token_len)), argument)) serror(E_MEMORY);
            ++i;
            get_token();
        } else {
            get_token();  // a comma, a sign, a parenthesis: skipped, not counted
        }
    }
    if (!error && i == 10 && !token_is(')')) {
        // An eleventh argument has no variable to travel in.
        if (token_is(',')) get_token();
        if (!error && !token_is(')')) serror(E_ARG_COUNT);
    }
    return i;
}

int Slang::reassign_arguments(const char* call_at, bool make_locals) {
    get_token();  // the '('
    int j = 0;
    for (;;) {
        get_token();
        if (error || token_is(')') || at_line_end()) break;
        if (token_type != T_VARIABLE) continue;
        if (j == 10) break;
        const char argument[2] = {char('0' + j), '\0'};
        Variable* a = cached_find(arg_cache[j], argument);
        if (!a) {
            serror_at(call_at, E_ARG_COUNT);
            break;
        }
        if (make_locals && !make_local(std::string_view(token, size_t(token_len)))) break;
        // The parameter through the memo of its name in the definition.
        Variable* p = current_variable();
        std::string_view param(token, size_t(token_len));
        if (p && a->type == V_NUMBER && p->type == V_NUMBER) {
            p->number = a->number;
        } else if (!(a->type == V_NUMBER ? vars->assign(a->number, param)
                                         : vars->assign(std::string_view(a->text), param))) {
            serror(E_MEMORY);
        }
        ++j;
    }
    return j;
}

void Slang::gosub() {
    if (buf_begin != text_begin()) {  // a call typed at an input prompt
        serror(E_SYNTAX);
        return;
    }
    const char* target = label_argument();
    if (!target) return;
    const char* call_at = token_at;  // a count that does not match is the call's fault
    const bool locals = found_label && found_label->locals;
    char name[kNameSize];  // a label name: it was found, so it fits
    std::memcpy(name, token, size_t(token_len) + 1);
    const uint64_t text_at_start = text_generation;
    int count = assign_arguments();
    if (error) return;
    // A call among the arguments may have played another script: the
    // position found belonged to the text replaced since.
    if (text_generation != text_at_start && !(target = find_label(name))) {
        serror(E_UNDEFINED_SUB);
        return;
    }
    if (!sub_push(prog)) return;
    prog = target;
    int params = reassign_arguments(call_at, locals);
    if (!error && params != count) serror_at(call_at, E_ARG_COUNT);
    if (error) {
        // No nested loop will run to take this call's return record off.
        prog = at_offset(gosub_stack[gosub_depth--].position);
        if (!saved_locals.empty()) restore_locals(gosub_depth + 1);
        return;
    }
    interprete();
}

void Slang::sub_return() {
    const char* at = token_at;
    if (!next_token()) return;
    // A delimiter (line end, ':', '(') means no value; so does a comment,
    // which has swallowed the line end.
    if (literal_alone()) {
        if (!vars->assign(std::string_view(token, size_t(token_len)), "retval")) {
            serror(E_MEMORY);
            return;
        }
    } else if (token_type != T_DELIMITER && token_type != T_COMMENT) {
        double value = 0;
        const char* s = exp_from_current(&value);
        if (error || keyword_after_expression()) return;
        Variable* rv = value_type == V_STRING ? nullptr : cached_find(retval_cache, "retval");
        if (rv && rv->type == V_NUMBER) {
            rv->number = value;
        } else if (!(value_type == V_STRING ? vars->assign(s, "retval") : vars->assign(value, "retval"))) {
            serror(E_MEMORY);
            return;
        }
    }
    token_at = at;  // a return without a call is the return's fault
    if (const char* p = sub_pop()) prog = p;
}

bool Slang::playpush(std::string_view name, int32_t offset) {
    if (play_depth + 1 >= kStackSize) {
        serror(E_GOSUB_NESTING);
        return false;
    }
    auto r = std::make_unique<PlayRecord>();
    r->name.assign(name);
    r->offset = offset;
    play_stack[++play_depth] = std::move(r);
    return true;
}

std::unique_ptr<Slang::PlayRecord> Slang::playpop() {
    if (play_depth == 0) {
        serror(E_RETURN_WITHOUT_GOSUB);
        return nullptr;
    }
    return std::move(play_stack[play_depth--]);
}

void Slang::play() {
    string_mode = 0;  // a file, also when called from a string program
    if (!read_open_paren() || !next_token()) return;
    if (token_type != T_STRING) {
        serror(E_ARG_TYPE);
        return;
    }
    const std::string name = script_beside_player(std::string_view(token, size_t(token_len)));
    size_t resume = offset_of(prog);
    // The new text is read before the caller's is dropped, so that a
    // failure reports the play statement of the caller.
    std::optional<std::string> t = read_program(name, false);
    if (!t || !playpush(name, 0)) return;
    if (play_depth > 1) play_stack[play_depth - 1]->offset = int32_t(resume);
    set_text(std::move(*t));
    scan_labels();
}

void Slang::lplay() {
    bool from_string = string_mode == 1;
    string_mode = 0;  // errors up to the switch belong to the caller
    std::string source;
    if (!read_open_paren() || !string_argument(&source)) return;
    const char* source_at = token_at;  // a failure to load names the argument
    if (!from_string) source = script_beside_player(source);
    if (!next_token()) return;
    size_t resume = offset_of(prog);

    // The caller's subroutine section: everything after its first end.
    std::string section;
    const char* saved = prog;
    prog = text_begin();
    do {
        get_token();
    } while (!error && token_code != TK_END && token_code != TK_EOT);
    if (error) return;
    if (token_code == TK_END) section.assign(prog);
    prog = saved;
    token_at = source_at;

    std::optional<std::string> t = read_program(source, from_string);
    if (!t || !playpush(from_string ? std::string_view() : std::string_view(source), 0)) return;
    if (t->size() + section.size() + 7 < kMaxProgram) {
        if (from_string) *t += "\r\nEND\r\n";
        *t += section;
    }
    if (play_depth > 1) play_stack[play_depth - 1]->offset = int32_t(resume);
    if (from_string) {
        // Kept, so that a script it plays can come back to it.
        play_stack[play_depth]->from_memory = true;
        play_stack[play_depth]->string_program = true;
        play_stack[play_depth]->source = *t;
    }
    string_mode = from_string ? 1 : 0;
    set_text(std::move(*t));
    scan_labels();
}

}  // namespace quaverna
