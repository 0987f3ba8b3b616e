// The tokenizer of Slang: tokens read straight from the program text, and
// the memo of what was found at each position.
#include <algorithm>
#include <cctype>
#include <cerrno>
#include <cmath>
#include <cstdlib>
#include <cstring>

#include <functional>

#include "quaverna/script/slang.h"

namespace quaverna {

// The C decimal conversion without its hexadecimal, infinity and NaN forms:
// the longest prefix of the form [blanks][sign]digits[.digits][e[sign]digits].
double decimal_value(const char* s, bool* overflow) {
    const char* p = s;
    while (*p == ' ' || *p == '\t' || *p == '\n' || *p == '\r' || *p == '\f' || *p == '\v') ++p;
    const char* start = p;
    if (*p == '+' || *p == '-') ++p;
    const char* digits = p;
    while (is_digit(*p)) ++p;
    if (*p == '.') {
        ++p;
        while (is_digit(*p)) ++p;
    }
    if (p == digits || (p == digits + 1 && *digits == '.')) return 0;  // no digits at all
    if (*p == 'e' || *p == 'E') {
        const char* e = p + 1;
        if (*e == '+' || *e == '-') ++e;
        if (is_digit(*e)) {
            while (is_digit(*e)) ++e;
            p = e;
        }
    }
    // Plain integers, the common case, need no library call.
    if (*start != '+' && *start != '-' && p - start <= 15) {
        bool plain = true;
        double v = 0;
        for (const char* q = start; q < p; ++q) {
            if (!is_digit(*q)) {
                plain = false;
                break;
            }
            v = v * 10 + (*q - '0');
        }
        if (plain) return v;
    }
    std::string prefix(start, size_t(p - start));
    errno = 0;
    double v = std::strtod(prefix.c_str(), nullptr);
    if (overflow) *overflow = errno == ERANGE && std::isinf(v);
    return v;
}

int Slang::isdelim(char c) { return is_delim(c) ? 1 : 0; }

int Slang::iswhite(char c) { return c == ' ' || c == '\t' ? 1 : 0; }

int Slang::get_token_memo() {
    if (error) return 0;
    settle();  // a comment keeps the text of the token before it
    // The text is read anew at every statement, and a token read at a
    // position of the unchanged text is always the same: the memo keeps
    // what was found there. Errors are never kept.
    const char* begin = text.c_str();
    size_t at = size_t(prog - begin);
    bool in_text = at < memo_count;
    cur_memo = nullptr;
    token_at = prog;
    if (in_text) {
        size_t end = 0;
        if (const TokenMemo* found = memo_read(at, &end)) {
            TokenMemo& m = const_cast<TokenMemo&>(*found);
            token_type = m.type;
            token_code = m.code;
            if (m.kind == kShort) {
                token = m.text;
                token_len = m.len;
                token_number = m.number;
            }
            // kKeep: a comment leaves the token text as it was
            prog = begin + end;
            cur_memo = &m;
            cur_pos = at;
            return token_type;
        }
    }
    int type = scan_token();
    if (in_text && !error) {
        size_t end = size_t(prog - begin);
        // A comment or a line end is followed by nothing that any reader
        // acts on until the next line that holds more than blanks and a
        // comment: the memo goes on past such lines at once.
        if (token_code == TK_LINE_COMMENT || token_code == TK_EOL) {
            end = past_blank_run(end);
            prog = begin + end;  // the first read goes on as every later one does
        }
        memo_keep(at, end);
    }
    return type;
}

size_t Slang::past_blank_run(size_t end) const {
    const char* p = text.c_str() + end;
    for (;;) {
        const char* q = p;
        while (*q == ' ' || *q == '\t') ++q;
        if (q[0] == '\r' && q[1] == '\n') {
            p = q + 2;
        } else if (*q == '\'') {
            while (*q && *q != '\n') ++q;
            if (*q != '\n') break;  // a comment that ends the text (or meets a NUL) is read as it is
            p = q + 1;
        } else {
            break;
        }
    }
    return size_t(p - text.c_str());
}

size_t Slang::memo_budget() const {
    // With the slots, 5 bytes a byte: a splay program, also held by the
    // caller's string and kept for coming back to, stays within 8.
    constexpr size_t kLeast = 1 << 20;
    return std::max(text.size(), kLeast);
}

bool Slang::room_for_site() const {
    if (memo_sites.size() < memo_sites.capacity()) return true;
    const size_t grown = std::max<size_t>(2 * memo_sites.capacity(), 64);
    return memo_sites.size() < kMemoSite &&
           memo_rest() + (grown - memo_sites.capacity()) * sizeof(MemoSite) <= memo_budget();
}

Slang::MemoSite* Slang::memo_site(size_t at) {
    if (at >= memo_count) return nullptr;
    uint32_t& s = memo_slot[at];
    if (s == 0) return nullptr;
    if (!(s & kMemoSite)) {
        if (!room_for_site()) return nullptr;
        if (memo_sites.size() == memo_sites.capacity())
            memo_sites.reserve(std::max<size_t>(2 * memo_sites.capacity(), 64));
        memo_sites.push_back({s >> kMemoIdShift, uint32_t(at + (s & kMemoDeltaMask)), 0, 0});
        s = kMemoSite | uint32_t(memo_sites.size() - 1);
    }
    return &memo_sites[s & ~kMemoSite];
}

void Slang::memo_reset() {
    // The current token may be read in place in the memo about to go.
    if (token != token_buf) {
        std::memmove(token_buf, token, size_t(token_len) + 1);
        token = token_buf;
    }
    cur_memo = nullptr;
    // A memo much larger than the new text's is given back.
    if (memo_slot.capacity() > 2 * (text.size() + 1)) std::vector<uint32_t>().swap(memo_slot);
    memo_slot.assign(text.size() + 1, 0);
    memo_count = memo_slot.size();
    std::vector<MemoSite>().swap(memo_sites);
    memo_tokens = 0;
    // Token 0 stays all zeros: the token of a slot where nothing was read.
    memo_pool_size = uint32_t(std::min<size_t>({text.size() + 2, memo_budget() / sizeof(TokenMemo), kMemoMaxId}));
    memo_pool.reset(static_cast<TokenMemo*>(std::calloc(memo_pool_size, sizeof(TokenMemo))));
    if (!memo_pool) {
        memo_count = 0;  // no memo: every token is read from the text
        memo_pool_size = 0;
    }
    memo_arena.clear();
    arena_used = arena_bytes = 0;
    std::unordered_map<std::string_view, uint32_t>().swap(memo_ids);
    flat_exprs.clear();
    flat_exprs.shrink_to_fit();
    record_blocks.clear();
    record_blocks.shrink_to_fit();
    record_count = 0;
    chain_at = nullptr;
    chain_record = nullptr;
    chain_from = nullptr;
    std::vector<CallSite>().swap(call_sites);
    memo_used = 0;
}

void Slang::memo_keep(size_t at, size_t end) {
    // The token's key: its kind, type and code, then its text.
    const MemoKind kind = memo_kind == kKeep ? kKeep : kShort;
    char key[kTokenSize + 4];
    key[0] = char(kind);
    key[1] = token_type;
    key[2] = token_code;
    size_t key_len = 3;
    if (kind == kShort) {
        std::memcpy(key + 3, token, size_t(token_len));
        key_len += size_t(token_len);
    }
    uint32_t id = 0;
    auto known = memo_ids.find(std::string_view(key, key_len));
    if (known != memo_ids.end()) {
        id = known->second;
    } else {
        // A map node, the token and its key with a NUL.
        constexpr size_t kNodeBytes = 64;
        const size_t cost = kNodeBytes + sizeof(TokenMemo) + key_len + 1;
        if (memo_tokens + 1 >= memo_pool_size || memo_rest() + cost + kArenaBlock > memo_budget()) return;
        // A block keeps 8 bytes free at its end: a name shorter than 8 is
        // copied out 8 bytes at a time (assign_from_name), never past it.
        constexpr size_t kArenaSlack = 8;
        if (arena_used + key_len + 1 + kArenaSlack > arena_bytes) {
            memo_arena.emplace_back(new char[kArenaBlock]);
            memo_used += kArenaBlock;
            arena_used = 0;
            arena_bytes = kArenaBlock;
        }
        char* stored = memo_arena.back().get() + arena_used;
        std::memcpy(stored, key, key_len);
        stored[key_len] = '\0';
        arena_used += key_len + 1;
        id = ++memo_tokens;
        TokenMemo& m = memo_token(id);
        m.kind = kind;
        m.type = token_type;
        m.code = token_code;
        if (kind == kShort) {
            m.text = stored + 3;
            m.len = uint8_t(token_len);
            m.number = token_number;
        }
        memo_ids.emplace(std::string_view(stored, key_len), id);
        memo_used += kNodeBytes + sizeof(TokenMemo);
    }
    TokenMemo& m = memo_token(id);
    if (end - at <= kMemoDeltaMask) {
        memo_slot[at] = id << kMemoIdShift | uint32_t(end - at);
    } else {
        if (!room_for_site()) return;
        if (memo_sites.size() == memo_sites.capacity())
            memo_sites.reserve(std::max<size_t>(2 * memo_sites.capacity(), 64));
        memo_slot[at] = kMemoSite | uint32_t(memo_sites.size());
        memo_sites.push_back({id, uint32_t(end), 0, 0});
    }
    if (kind == kShort) token = m.text;
    cur_memo = &m;
    cur_pos = at;
}

bool Slang::nul_in_text(const char* p) {
    // A script is text, which never holds a NUL: one inside the text is no
    // end of it (the text's own end is the NUL after its last character).
    const char* begin = text.c_str();
    if (*p != '\0' || !(std::less_equal<const char*>()(begin, p) && std::less<const char*>()(p, begin + text.size())))
        return false;
    prog = token_at = p;
    serror(E_SYNTAX);
    return true;
}

int Slang::end_of_text(const char* p) {
    // The NUL that ends the text; one inside it is an error there.
    if (nul_in_text(p)) return 0;
    prog = p;
    token_buf[0] = '\0';
    token_len = 0;
    token_code = TK_EOT;
    memo_kind = kEmpty;
    return token_type = T_DELIMITER;
}

int Slang::scan_token() {
    // Every case but the comments writes the text; a comment leaves the
    // token as it was.
    const char* const before = token;
    token = token_buf;
    token_type = T_NONE;
    token_code = TK_NONE;
    const char* p = prog;

    if (*p == '\0') return end_of_text(p);
    while (*p == ' ' || *p == '\t') ++p;
    if (*p == '\\') {  // the line goes on; a blank right after it is a token
        ++p;
        if (*p == '\r') ++p;
        if (*p == '\n') ++p;
    }
    if (*p == '\0') return end_of_text(p);

    if (*p == '/' && p[1] == '*') {
        for (p += 2; *p; ++p)
            if (*p == '*' && p[1] == '/') {
                prog = p + 2;
                token_code = TK_BLOCK_COMMENT;
                token = before;
                memo_kind = kKeep;
                return token_type = T_COMMENT;
            }
        // Unclosed: the comment takes the rest of the text, and every later
        // read sees the end of the text.
        return end_of_text(p);
    }

    switch (*p) {
    case '\r':
    case ':':
        if (*p++ == '\r' && *p != '\0') ++p;  // the LF of the pair, whatever it is
        prog = p;
        token_buf[0] = '\r';
        token_buf[1] = '\n';
        token_buf[2] = '\0';
        token_len = 2;
        token_code = TK_EOL;
        memo_kind = kLineEnd;
        return token_type = T_DELIMITER;
    case '"': {
        ++p;
        int n = 0;
        while (*p != '"') {
            if (*p == '\r' || *p == '\0') {
                if (nul_in_text(p)) return 0;
                prog = p;
                serror(E_QUOTE);
                return 0;
            }
            if (n == kTokenSize - 1) {
                prog = p;
                serror(E_RANGE);
                return 0;
            }
            token_buf[n++] = *p++;
        }
        token_buf[n] = '\0';
        token_len = n;
        prog = p + 1;
        memo_kind = kCopy;
        return token_type = T_STRING;
    }
    case '#':
    case '@':
        memo_kind = kCopy;
        token_buf[0] = *p;
        token_buf[1] = '\0';
        token_len = 1;
        token_code = *p == '#' ? TK_LABEL : TK_SUB;
        prog = p + 1;
        return token_type = T_MARK;
    case '\'':
        // The comment swallows its own line end: no end-of-line token follows.
        while (*p && *p != '\n') ++p;
        if (*p) ++p;
        prog = p;
        token_code = TK_LINE_COMMENT;
        token = before;
        memo_kind = kKeep;
        return token_type = T_COMMENT;
    default: break;
    }

    memo_kind = kCopy;
    if (is_relational(p[0]) && is_relational(p[1])) {
        token_buf[0] = p[0];
        token_buf[1] = p[1];
        token_buf[2] = '\0';
        token_len = 2;
        prog = p + 2;
        return token_type = T_DELIMITER;
    }
    if (is_single_op(*p)) {
        token_buf[0] = *p;
        token_buf[1] = '\0';
        token_len = 1;
        prog = p + 1;
        return token_type = T_DELIMITER;
    }

    if (is_digit(*p) || is_letter(*p)) {
        bool name = !is_digit(*p);
        int n = 0;
        while (!is_delim(*p)) {
            if (n == kTokenSize - 1) {
                prog = p;
                serror(E_RANGE);
                return 0;
            }
            char c = *p++;
            if (name && c >= 'A' && c <= 'Z') c = char(c + ('a' - 'A'));
            token_buf[n++] = c;
        }
        token_buf[n] = '\0';
        token_len = n;
        prog = p;
        if (!name) {
            token_number = decimal_value(token, nullptr);
            return token_type = T_NUMBER;
        }
        token_code = keyword_code(token, size_t(n));
        return token_type = token_code ? T_KEYWORD : T_VARIABLE;
    }

    // A character that starts no token: the statement loop could not move on.
    prog = p;
    token_buf[0] = '\0';
    token_len = 0;
    serror(E_SYNTAX);
    return 0;
}

void Slang::putback() {
    // Counts the token's characters, not those consumed: two for a ':' line
    // end, two short for a string literal.
    const char* p = prog - token_len;
    prog = p < buf_begin ? buf_begin : p;
}

}  // namespace quaverna
