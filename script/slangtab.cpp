#include "quaverna/script/slangtab.h"

#include <cstring>
#include <vector>

namespace quaverna {

namespace {

constexpr std::size_t kMaxName = 19;

// Rows by first letter and length, in table order, so that the first
// match of the index is the first match of the table.
struct Index {
    std::vector<unsigned char> rows[26][kMaxName + 1];
    Index() {
        for (int i = 0; TABLE[i].name[0] != '\0'; ++i) {
            unsigned char c = static_cast<unsigned char>(TABLE[i].name[0]);
            if (c < 'a' || c > 'z') continue;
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

char statement_word(const char* name, std::size_t len) {
    for (const StatementWord& w : kStatementWords)
        if (std::strlen(w.name) == len && std::memcmp(w.name, name, len) == 0) return w.code;
    return 0;
}

}  // namespace quaverna
