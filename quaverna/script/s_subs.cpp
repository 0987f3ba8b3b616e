// Slang: subroutine calls and return, and the nested scripts of play,
// lplay and splay.
#include <cstring>

#include "quaverna/fileio/planted_fault.h"
#include "quaverna/script/flat_machine.h"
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

// ------------------------------------------------------ calls the quick way

namespace {

// The memo of a one-character delimiter c.
template <typename Memo>
bool delimiter_is(const Memo* m, char c) {
    return m->type == T_DELIMITER && m->len == 1 && m->text[0] == c;
}

}  // namespace

uint32_t Slang::decode_call(size_t at, uint32_t index) {
    size_t p = 0, end = 0;
    if (!memo_read(at, &p)) return 0;  // the '@'
    const TokenMemo* name = memo_read(p, &end);
    if (!name) return 0;
    if (name->kind != kShort || name->type != T_VARIABLE || name->len >= kNameSize) return kNoCall;
    char label_name[kNameSize];
    std::memcpy(label_name, name->text, size_t(name->len) + 1);
    if (!find_label(label_name)) return kNoCall;  // read, the call raises the error
    p = end;
    const TokenMemo* m = memo_read(p, &end);
    if (!m) return 0;
    if (m->kind != kShort || !delimiter_is(m, '(')) return kNoCall;
    p = end;
    if (!(m = memo_read(p, &end))) return 0;

    if (index == 0) {
        if (memo_rest() + sizeof(CallSite) > memo_budget()) return kNoCall;
        call_sites.emplace_back();
        memo_used += sizeof(CallSite);
        index = uint32_t(call_sites.size());
    }
    CallSite& c = call_sites[index - 1];
    const auto bytes_of = [](const CallSite& site) {
        size_t n = site.args.capacity() * sizeof(FlatExpr);
        for (const FlatExpr& e : site.args) n += e.items.capacity() * sizeof(FlatItem);
        return n;
    };
    const size_t bytes = bytes_of(c);
    c.var_generation = 0;  // until decoded whole
    c.label = uint32_t(found_label - labels.data());
    c.count = 0;
    uint32_t result = index;
    // Each argument: a flat expression, then ',' or the ')'.
    while (m->kind == kShort && !delimiter_is(m, ')')) {
        if (c.count == 10 || (m->type != T_VARIABLE && m->type != T_NUMBER)) {
            result = kNoCall;
            break;
        }
        if (c.args.size() == c.count) c.args.emplace_back();
        FlatExpr& e = c.args[c.count++];
        const uint32_t r = decode_flat_into(p, &e);
        if (r != 1) {
            result = r;
            break;
        }
        p = e.end;
        if (!(m = memo_read(p, &end))) {
            result = 0;
            break;
        }
        if (m->kind != kShort || delimiter_is(m, ')')) break;
        if (!delimiter_is(m, ',')) {
            result = kNoCall;
            break;
        }
        p = end;
        if (!(m = memo_read(p, &end))) {
            result = 0;
            break;
        }
    }
    if (result == index && m->kind != kShort) result = kNoCall;
    memo_used += bytes_of(c) - bytes;
    if (result != index) return result;
    c.after = uint32_t(end);
    c.var_generation = vars->generation();
    return index;
}

bool Slang::decode_params(Label& l) {
    // As reassign_arguments reads them: the token after the name (the '('),
    // then names up to a ')' or a line end, anything else passed over.
    size_t p = 0;
    if (!memo_read(l.position, &p)) return false;
    int j = 0;
    for (;;) {
        const size_t at = p;
        const TokenMemo* m = memo_read(at, &p);
        if (!m) return false;  // read first, decoded at a later call
        if ((m->kind == kShort && delimiter_is(m, ')')) || m->code == TK_EOL || m->code == TK_EOT) {
            l.list_end = uint32_t(at);
            break;
        }
        if (m->type != T_VARIABLE) continue;
        if (j == 10) {  // an eleventh name ends the list where it is
            j = Label::kParamsNone;
            break;
        }
        l.param_at[j] = uint32_t(at);
        l.param[j] = const_cast<TokenMemo*>(m);
        ++j;
    }
    l.params = int8_t(j);
    l.params_generation = text_generation;
    return j != Label::kParamsNone;
}

bool Slang::quick_call() {
    if (!cur_memo || text.c_str() + cur_pos != token_at) return false;
    const uint32_t slot = memo_slot[cur_pos];  // read, so within the memo
    MemoSite* site = slot & kMemoSite ? &memo_sites[slot & ~kMemoSite] : memo_site(cur_pos);
    if (!site || site->call == kNoCall) return false;
    uint32_t c = site->call;
    if (c == 0 || call_sites[c - 1].var_generation != vars->generation()) {
        c = decode_call(cur_pos, c);
        if (c == 0 && site->call != 0) c = kNoCall;  // never: its tokens were read before
        site->call = c;
        if (c == 0 || c == kNoCall) return false;
    }
    CallSite& call = call_sites[c - 1];
    Label& l = labels[call.label];
    if (l.params_generation != text_generation && !decode_params(l)) return false;
    const int count = call.count;
    if (l.params != count || gosub_depth + 1 >= kStackSize) return false;  // read, it raises the error
    double values[10];
    for (int i = 0; i < count; ++i) {
        const FlatExpr& e = call.args[i];
        if (nesting >= e.limit) return false;
        if (!flat_value(e, &values[i])) {
            call.var_generation = 0;  // decoded again next time, with the variables as they are then
            return false;
        }
    }
    // From here on, what reading the call would do, with the tokens it
    // would have current when something fails.
    // (The call's ')' is not made current: the return record is the one
    // thing that reads it, and it cannot fail here.)
    const char* const begin = text.c_str();
    prog = begin + call.after;
    Variable* arg[10];
    for (int i = 0; i < count; ++i) {
        const char argument[2] = {char('0' + i), '\0'};
        Variable* a = cached_find(arg_cache[i], argument);
        if (a && a->type == V_NUMBER) {
            a->number = values[i];
        } else if (!(a = vars->assign(values[i], argument))) {
            prog = begin + call.args[i].end;
            get_token();
            serror(E_MEMORY);
            return true;
        }
        arg[i] = a;  // stays: only the parameters' own variables are made again below
    }
    if (!sub_push(prog)) return true;
    const bool locals = l.locals;
    for (int j = 0; j < count && !error; ++j) {
        const Variable* a = arg[j];
        TokenMemo* m = l.param[j];
        const std::string_view param(m->text, m->len);
        if (locals) {
            prog = begin + l.param_at[j];
            get_token();
            if (!make_local(param)) break;
        }
        // The parameter through the memo of its name in the definition.
        const uint64_t g = vars->generation();
        Variable* p = m->var && m->var_generation == g ? m->var : vars->find(param);
        if (p) {
            m->var = p;
            m->var_generation = g;
        }
        if (p && a->type == V_NUMBER && p->type == V_NUMBER) {
            p->number = a->number;
        } else if (!(a->type == V_NUMBER ? vars->assign(a->number, param)
                                         : vars->assign(std::string_view(a->text), param))) {
            prog = begin + l.param_at[j];
            get_token();
            serror(E_MEMORY);
        }
    }
    if (error) {
        prog = at_offset(gosub_stack[gosub_depth--].position);
        if (!saved_locals.empty()) restore_locals(gosub_depth + 1);
        return true;
    }
    prog = begin + l.list_end;
    get_token();  // the ')' that ends the list, current as the body starts
    interprete();
    return true;
}

void Slang::gosub() {
    if (buf_begin != text_begin()) {  // a call typed at an input prompt
        serror(E_SYNTAX);
        return;
    }
    if (quick_call()) return;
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

bool Slang::quick_return(const char* at) {
    // return and a flat expression: its value from the flat form, then the
    // token after it read as the evaluator leaves it current.
    if (!cur_memo || text.c_str() + cur_pos != at || nesting >= kMaxNesting) return false;
    const size_t from = offset_of(prog);
    size_t end = 0;
    const TokenMemo* first = memo_read(from, &end);
    if (!first || (first->type != T_VARIABLE && first->type != T_NUMBER)) return false;
    const uint32_t flat = memo_flat(from);
    if (flat == 0 || flat == kNoFlat) return false;
    const FlatExpr& e = flat_exprs[flat - 1];
    double value = 0;
    if (nesting >= e.limit || !flat_value(e, &value)) return false;
    value_type = V_NUMBER;
    prog = text.c_str() + e.end;
    get_token();
    if (error || keyword_after_expression()) return true;
    Variable* rv = cached_find(retval_cache, "retval");
    if (rv && rv->type == V_NUMBER) {
        rv->number = value;
    } else if (!vars->assign(value, "retval")) {
        serror(E_MEMORY);
        return true;
    }
    token_at = at;  // a return without a call is the return's fault
    if (const char* p = sub_pop()) prog = p;
    return true;
}

void Slang::sub_return() {
    const char* at = token_at;
    if (quick_return(at)) return;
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
