/*
 * Looks up the words of the script language and scans a script for function names it uses as
 * variables. Keyword lookup goes through an index of row numbers, built from TABLE on first use
 * and then shared; the shorter function and statement tables are searched row by row. The lookups
 * compare bytes exactly, so names must arrive in lower case, which the scan sees to before it
 * calls function_row.
 */
#include "quaverna/script/slangtab.h"

#include <cstring>
#include <vector>

namespace quaverna {

namespace {

// A row's name field is 20 bytes with its NUL, so 19 is the greatest length that can index rows;
// keyword_code refuses longer names first.
constexpr std::size_t kMaxName = 19;

// Rows by first letter and length, in table order, so that the first
// match of the index is the first match of the table.
struct Index {
    std::vector<unsigned char> rows[26][kMaxName + 1];
    Index() {
        for (int i = 0; TABLE[i].name[0] != '\0'; ++i) {
            unsigned char c = static_cast<unsigned char>(TABLE[i].name[0]);
            if (c < 'a' || c > 'z') continue;
            // Row numbers are kept in one byte, so TABLE must not exceed 256 rows.
            rows[c - 'a'][std::strlen(TABLE[i].name)].push_back(static_cast<unsigned char>(i));
        }
    }
};

const Index& index() {
    static const Index idx;
    return idx;
}

}  // namespace

char keyword_code(const char* name, std::size_t len) {
    unsigned char c = static_cast<unsigned char>(name[0]);
    if (len == 0 || len > kMaxName || c < 'a' || c > 'z') return 0;
    for (unsigned char row : index().rows[c - 'a'][len]) {
        const char* k = TABLE[row].name;
        std::size_t i = 1;  // the first letter is the bucket's
        while (i < len && k[i] == name[i]) ++i;
        if (i == len) return TABLE[row].code;
    }
    return 0;
}

const FunctionRow* function_row(const char* name, std::size_t len) {
    for (const FunctionRow& f : kFunctions)
        if (std::strlen(f.name) == len && std::memcmp(f.name, name, len) == 0) return &f;
    return nullptr;
}

unsigned function_names_used_as_variables(const char* t, std::size_t n) {
    // The tokenizer's delimiters, and LF.
    auto delim = [](char c) { return is_delim(c) || c == '\n'; };
    unsigned mask = 0;
    std::size_t i = 0;
    while (i < n) {
        const char c = t[i];
        if (c == '"') {  // a string ends at its quote or its line
            ++i;
            while (i < n && t[i] != '"' && t[i] != '\r' && t[i] != '\n') ++i;
            ++i;
        } else if (c == '\'') {
            while (i < n && t[i] != '\n') ++i;
        } else if (c == '/' && i + 1 < n && t[i + 1] == '*') {
            i += 2;
            while (i + 1 < n && !(t[i] == '*' && t[i + 1] == '/')) ++i;
            // After an unclosed comment i may pass n, which just ends the scan.
            i += 2;
        } else if ((c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9')) {
            std::size_t j = i;
            while (j < n && !delim(t[j])) ++j;
            char lower[8];
            const std::size_t len = j - i;
            // Function names have at most 7 characters, so longer tokens are skipped and lower
            // cannot overflow. A space before the parenthesis makes a variable: "len (s)" sets bit
            // 2, "len(s)" sets none.
            if (len < sizeof lower && !(c >= '0' && c <= '9') && (j >= n || t[j] != '(')) {
                for (std::size_t k = 0; k < len; ++k) {
                    const char d = t[i + k];
                    lower[k] = d >= 'A' && d <= 'Z' ? char(d + ('a' - 'A')) : d;
                }
                if (const FunctionRow* f = function_row(lower, len)) mask |= 1u << f->code;
            }
            i = j;
        } else {
            ++i;
        }
    }
    return mask;
}

char statement_word(const char* name, std::size_t len) {
    for (const StatementWord& w : kStatementWords)
        if (std::strlen(w.name) == len && std::memcmp(w.name, name, len) == 0) return w.code;
    return 0;
}

}  // namespace quaverna
