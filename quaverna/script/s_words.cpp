// Slang: the words added to the language without reserving them (the
// functions, local, while ... wend, randomize), the skips that count
// nesting, and the checks that name a keyword used as a name.
//
// Every new word is a name to the tokenizer and counts as the word only
// where the old text had no useful meaning, so scripts that use these
// names as variables run as they always did (see slangtab.h).
#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <cstring>

#include "quaverna/script/slang.h"

namespace quaverna {

namespace {

// An '=' (alone, not the first of a pair) or a '[' follows the name that
// ends just before p: the name is assigned, so it is no statement word.
bool assignment_follows(const char* p) {
    while (*p == ' ' || *p == '\t') ++p;
    return *p == '[' || (*p == '=' && p[1] != '=' && p[1] != '<' && p[1] != '>');
}

int64_t now_ms() {
    using namespace std::chrono;
    return duration_cast<milliseconds>(steady_clock::now().time_since_epoch()).count();
}

}  // namespace

std::string number_text(double value) {
    char out[64];
    std::snprintf(out, sizeof out, "%g", value);
    return out;
}

// ------------------------------------------------------------ recognition

bool Slang::is_word(const char* w) const {
    const size_t n = std::strlen(w);
    return token_type == T_VARIABLE && size_t(token_len) == n && std::memcmp(token, w, n) == 0 &&
           !assignment_follows(prog);
}

bool Slang::word_statement(std::string_view name, const char* name_at, const char* after_name) {
    const char code = statement_word(name.data(), name.size());
    if (code == 0 || code == TK_STEP) return false;
    // The word is the current token again, as each statement expects.
    prog = after_name;
    token_at = name_at;
    std::memcpy(token_buf, name.data(), name.size());
    token_buf[name.size()] = '\0';
    token = token_buf;
    token_len = int(name.size());
    token_type = T_VARIABLE;
    token_code = TK_NONE;
    cur_memo = nullptr;
    switch (code) {
    case TK_LOCAL: local_statement(); break;
    case TK_WHILE: while_statement(); break;
    case TK_WEND: wend_statement(); break;
    case TK_RANDOMIZE: randomize_statement(); break;
    default: return false;
    }
    return true;
}

bool Slang::keyword_as_name() {
    // The keywords a statement silently skipped (or that ended the program)
    // when a script assigned them like a variable.
    if (token_type != T_KEYWORD || !name_like_keyword(token_code) || !assignment_follows(prog)) return false;
    serror(E_KEYWORD_AS_NAME);
    return true;
}

bool Slang::statement_word_after_expression() {
    bool statement = false;
    if (token_type == T_KEYWORD) {
        const char c = token_code;
        statement = c == TK_END || c >= TK_FIRST_GRAPHICS;
        for (std::size_t i = 0; !statement && i < kStatementCount; ++i)
            statement = kStatements[i].code == c && kStatements[i].run != &Slang::keyword_alone;
    } else if (token_type == T_VARIABLE) {
        const char w = statement_word(token, size_t(token_len));
        statement = w != 0 && w != TK_STEP;
    }
    if (!statement) return false;
    serror(E_SYNTAX);
    return true;
}

bool Slang::text_argument(std::string* out, bool* was_literal) {
    return next_token() && text_from_current(out, was_literal);
}

bool Slang::text_from_current(std::string* out, bool* was_literal) {
    if (error) return false;
    const bool literal = literal_alone();
    if (was_literal) *was_literal = literal;
    if (literal) {
        out->assign(token, size_t(token_len));
        return next_token();
    }
    if (token_type == T_VARIABLE && *prog != '[' && *prog != '(') {
        const Variable* v = current_variable();
        if (v && v->type == V_ARRAY) {  // a whole array is no text
            serror(E_ARG_TYPE);
            return false;
        }
    }
    double value = 0;
    const char* s = exp_from_current(&value);
    if (error) return false;
    if (value_type == V_STRING) out->assign(s);
    else *out = number_text(value);
    return true;
}

// -------------------------------------------------------------- functions

bool Slang::call_function(double* result) {
    const FunctionRow* f = function_row(token, size_t(token_len));
    if (!f || ((variable_names >> f->code) & 1u)) return false;
    get_token();  // the '(' right after the name
    std::string texts[3];
    double numbers[3] = {};
    const char* starts[3] = {};
    int n = 0;
    if (!next_token()) return true;
    if (!token_is(')')) {
        for (;;) {
            if (n == f->max_args) {
                serror(E_ARG_COUNT);  // names the argument too many
                return true;
            }
            starts[n] = token_at;
            if (f->args[n] == Kind::kText) {
                exp_from_current(&numbers[n]);
                if (error) return true;
                if (value_type != V_STRING) {
                    serror_at(starts[n], E_ARG_TYPE);
                    return true;
                }
                texts[n] = string_result;
            } else if (!number_from_current(&numbers[n])) {
                return true;
            }
            ++n;
            if (!token_is(',')) break;
            if (!next_token()) return true;
        }
        if (!expect(')', E_PAREN)) return true;
    }
    if (n < f->min_args) {
        serror(E_ARG_COUNT);  // names the ')'
        return true;
    }
    const double x = numbers[0], y = numbers[1];
    bool text = false;
    switch (f->code) {
    case FN_STR:
        if (n == 2) {
            if (!one_double_format(texts[1])) {
                serror_at(starts[1], E_ARG_TYPE);
                return true;
            }
#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Wformat-nonliteral"
            // The format has passed one_double_format: one conversion of a double.
            const int len = std::snprintf(nullptr, 0, texts[1].c_str(), x);
            string_result.assign(size_t(len > 0 ? len : 0) + 1, '\0');
            std::snprintf(string_result.data(), string_result.size(), texts[1].c_str(), x);
#pragma GCC diagnostic pop
            string_result.resize(size_t(len > 0 ? len : 0));
        } else {
            string_result = number_text(x);
        }
        text = true;
        break;
    case FN_VAL: {
        bool overflow = false;
        *result = decimal_value(texts[0].c_str(), &overflow);
        if (overflow) *result = 0;  // as getreal gives it
        break;
    }
    case FN_LEN: *result = double(texts[0].size()); break;
    case FN_MID: {
        // The characters at positions start ... start + count - 1 (from 1)
        // that the text has.
        const double size = double(texts[0].size());
        const double first = std::max(std::trunc(y), 1.0);
        const double last = std::min(std::trunc(y) + std::trunc(numbers[2]) - 1, size);
        if (first <= last) string_result = texts[0].substr(size_t(first) - 1, size_t(last - first) + 1);
        else string_result.clear();
        text = true;
        break;
    }
    case FN_INSTR: {
        const size_t k = texts[0].find(texts[1]);
        *result = k == std::string::npos ? 0 : double(k + 1);
        break;
    }
    case FN_UPPER:
    case FN_LOWER:
        string_result = texts[0];
        for (char& c : string_result) {
            if (f->code == FN_UPPER && c >= 'a' && c <= 'z') c = char(c - ('a' - 'A'));
            if (f->code == FN_LOWER && c >= 'A' && c <= 'Z') c = char(c + ('a' - 'A'));
        }
        text = true;
        break;
    case FN_ABS: *result = std::fabs(x); break;
    case FN_INT: *result = std::trunc(x); break;
    case FN_SQRT:
        if (!(x >= 0)) {
            serror_at(starts[0], E_RANGE);
            return true;
        }
        *result = std::sqrt(x);
        break;
    case FN_ATAN2: *result = std::atan2(x, y) * 360 / 6.283185307179586; break;
    case FN_MIN: *result = std::min(x, y); break;
    case FN_MAX: *result = std::max(x, y); break;
    case FN_RND: *result = next_random(); break;
    case FN_TIME: *result = double(now_ms() - started_ms) / 1000; break;
    }
    value_type = text ? V_STRING : V_NUMBER;
    get_token();  // past the ')'
    return true;
}

// A generator of our own, so that a seed gives the same numbers on every
// machine and in the page: splitmix64 over a 64-bit state.
double Slang::next_random() {
    uint64_t z = (random_state += 0x9E3779B97F4A7C15ull);
    z = (z ^ (z >> 30)) * 0xBF58476D1CE4E5B9ull;
    z = (z ^ (z >> 27)) * 0x94D049BB133111EBull;
    z ^= z >> 31;
    return double(z >> 11) * (1.0 / 9007199254740992.0);  // 53 bits: 0 <= r < 1
}

void Slang::seed_random(uint64_t seed) { random_state = seed; }

void Slang::start_clock() { started_ms = now_ms(); }

void Slang::randomize_statement() {
    double seed = 0;
    if (!read_open_paren() || !number_argument(&seed) || !expect(')', E_PAREN)) return;
    if (seed == 0 || seed != seed) seed = 0;  // -0 and 0 alike; NaN as 0
    uint64_t bits = 0;
    std::memcpy(&bits, &seed, sizeof bits);
    seed_random(bits);
}

// ------------------------------------------------------------------ local

bool Slang::make_local(std::string_view name) {
    // Made local twice by one call: the first saved value stays, and so
    // does the value it has now (a parameter keeps its argument).
    for (auto it = saved_locals.rbegin(); it != saved_locals.rend() && it->depth == gosub_depth; ++it)
        if (it->name == name) return true;
    saved_locals.emplace_back();  // room first: nothing is taken out before it is kept
    SavedLocal& s = saved_locals.back();
    s.depth = gosub_depth;
    s.name.assign(name);
    s.old = vars->remove(name);
    if (!vars->assign(0.0, name)) {
        serror(E_MEMORY);
        return false;
    }
    return true;
}

void Slang::restore_locals(int depth) {
    while (!saved_locals.empty() && saved_locals.back().depth >= depth) {
        SavedLocal& s = saved_locals.back();
        vars->remove(s.name);  // the call's own goes
        if (s.old) vars->assign(std::move(s.old));
        saved_locals.pop_back();
    }
}

void Slang::local_statement() {
    if (gosub_depth == 0 || gosub_stack[gosub_depth].level != play_depth) {
        serror(E_LOCAL_OUTSIDE);
        return;
    }
    do {
        if (!next_token()) return;
        if (token_type == T_KEYWORD) {
            serror(E_KEYWORD_AS_NAME);
            return;
        }
        if (!expect_name(E_NOT_VARIABLE)) return;
        if (!make_local(std::string_view(token, size_t(token_len)))) return;
        if (!next_token()) return;
        if (!at_line_end() && !token_is(',') && token_type != T_COMMENT) {
            serror(E_SYNTAX);
            return;
        }
    } while (token_is(','));
}

// ------------------------------------------------------------------ while

void Slang::while_statement() {
    const char* at = token_at;  // the word: errors found later name it
    const char* condition = prog;
    double value = 0;
    if (!number_argument(&value) || keyword_after_expression()) return;
    if (value != 0) {
        ForRecord r;
        r.is_while = true;
        r.condition = uint32_t(offset_of(condition));  // a text is shorter than 32000 bytes and its subroutines
        r.position = offset_of(prog);
        r.level = play_depth;
        token_at = at;  // a loop too many is this while's fault
        for_push(r);
        return;
    }
    if (!skip_block(Block::kWhile) && !error) serror_at(at, E_WHILE_WITHOUT_WEND);
}

void Slang::wend_statement() {
    if (for_depth == 0 || for_stack[for_depth - 1].level != play_depth || !for_stack[for_depth - 1].is_while) {
        serror(E_WEND_WITHOUT_WHILE);
        return;
    }
    // The word was read by the statement loop where token_at is (the
    // record's place when the memo has it).
    const size_t start = offset_of(token_at);
    const uint64_t gen = text_generation;
    const char* const condition = at_offset(for_stack[for_depth - 1].condition);
    const char* const after = prog;
    while_again();
    TokenState s;
    if (error || flat_used == 0 || !current_state(&s)) return;
    if (StatementRecord* r = record_for(start, gen)) {
        r->kind = RecordKind::kWend;
        record_flat(r, flat_used);
        r->exit[0] = s;
        r->exit[1] = TokenState{nullptr, condition, after, nullptr};
    }
}

bool Slang::while_again() {
    const ForRecord& r = for_stack[for_depth - 1];
    const size_t body = r.position;
    const char* after = prog;
    prog = at_offset(r.condition);
    double value = 0;
    if (!number_argument(&value)) return false;
    if (value != 0) {
        prog = at_offset(body);
        return true;
    }
    --for_depth;
    prog = after;
    return false;
}

// ------------------------------------------------------------------ skips

bool Slang::skip_block(Block kind, const char** before_closer) {
    const char* const from = prog;
    const bool loops = kind == Block::kLoop || kind == Block::kWhile;
    // Pass 0 counts nesting; pass 1, when that found no closer before the
    // end of the text, takes the first closer as the old rule did.
    for (int pass = 0; pass < 2; ++pass) {
        prog = from;
        int depth = 0;
        bool start = true;  // the token read next starts a statement
        for (;;) {
            const char* before = prog;
            get_token();
            if (error) return false;
            char c = token_code;
            if (token_type == T_VARIABLE) {
                c = TK_NONE;
                if (start && loops) c = is_word("while") ? TK_WHILE : is_word("wend") ? TK_WEND : TK_NONE;
            }
            if (c == TK_EOT) break;
            start = c == TK_EOL || token_type == T_COMMENT || c == TK_THEN || c == TK_ELSE || c == TK_ENDIF;
            bool closer = false;
            switch (kind) {
            case Block::kIf:
            case Block::kElse:
                if (kind == Block::kElse && (c == TK_END || c == TK_RETURN)) {
                    if (pass == 1) return false;
                    goto next_pass;  // the old rule decides, and finds the error
                }
                if (pass == 1) {
                    closer = c == TK_ENDIF || (kind == Block::kIf && c == TK_ELSE);
                } else if (c == TK_IF) {
                    ++depth;
                } else if (c == TK_ENDIF) {
                    closer = depth-- == 0;
                } else if (c == TK_ELSE && kind == Block::kIf) {
                    closer = depth == 0;
                }
                break;
            case Block::kLoop:
            case Block::kWhile: {
                const char want = kind == Block::kLoop ? TK_NEXT : TK_WEND;
                if (pass == 1) {
                    closer = c == want;
                } else if (c == TK_FOR || c == TK_WHILE) {
                    ++depth;
                } else if (c == TK_NEXT || c == TK_WEND) {
                    if (depth == 0) closer = c == want;  // a closer of the other kind: unbalanced, passed over
                    else --depth;
                }
                break;
            }
            }
            if (closer) {
                if (before_closer) *before_closer = before;
                return true;
            }
        }
    next_pass:;
    }
    return false;
}

}  // namespace quaverna
