// The editor grammar (tools/editors/quaverna.tmLanguage.json): well-formed
// JSON, and every word of the language's tables in one of its patterns, so
// that a keyword, statement word or function added to the language without
// it fails here.
#include <gtest/gtest.h>

#include <cctype>
#include <cstring>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "quaverna/script/slangtab.h"

using namespace quaverna;

namespace {

// A file that cannot be opened gives an empty string, not an error. Callers notice it later: the
// grammar test asserts that the text is not empty, and parse() fails on empty input.
std::string read_file(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    std::ostringstream s;
    s << in.rdbuf();
    return s.str();
}

// A small JSON reader: checks the syntax and collects the strings that are
// the values of "match" and "begin" keys (the grammar's patterns).
class Json {
public:
    explicit Json(const std::string& t) : t_(t) {}
    // One value must fill the whole text, with only white space around it. Neither i_ nor patterns
    // is reset, so an object parses once.
    bool parse() {
        space();
        if (!value()) return false;
        space();
        return i_ == t_.size();
    }
    std::vector<std::string> patterns;
    std::string where() const { return "at byte " + std::to_string(i_); }

private:
    void space() {
        while (i_ < t_.size() && std::isspace(static_cast<unsigned char>(t_[i_]))) ++i_;
    }
    // Moves i_ only when the whole word matches, so value() can try one word after another from
    // the same place.
    bool literal(const char* w) {
        const std::string s(w);
        if (t_.compare(i_, s.size(), s) != 0) return false;
        i_ += s.size();
        return true;
    }
    // Reads a quoted string at i_ and decodes its escapes. A null out means that only the syntax
    // matters; otherwise *out is written only on success.
    bool string(std::string* out) {
        if (i_ >= t_.size() || t_[i_] != '"') return false;
        ++i_;
        std::string s;
        while (i_ < t_.size() && t_[i_] != '"') {
            char c = t_[i_++];
            // A raw control character is not allowed inside a JSON string. The cast keeps bytes
            // from 0x80 up, as in UTF-8 text, from comparing as negative where char is signed.
            if (static_cast<unsigned char>(c) < 0x20) return false;
            if (c == '\\') {
                if (i_ >= t_.size()) return false;
                const char e = t_[i_++];
                // Patterns are kept decoded: the file's \\b becomes a backslash and a b, which is
                // what the regular expression holds.
                switch (e) {
                case '"': c = '"'; break;
                case '\\': c = '\\'; break;
                case '/': c = '/'; break;
                case 'b': c = '\b'; break;
                case 'f': c = '\f'; break;
                case 'n': c = '\n'; break;
                case 'r': c = '\r'; break;
                case 't': c = '\t'; break;
                case 'u':
                    if (i_ + 4 > t_.size()) return false;
                    for (int k = 0; k < 4; ++k)
                        if (!std::isxdigit(static_cast<unsigned char>(t_[i_ + size_t(k)]))) return false;
                    i_ += 4;
                    // The four digits are checked but not decoded; any such escape is stored as
                    // one question mark.
                    c = '?';
                    break;
                default: return false;
                }
            }
            s.push_back(c);
        }
        if (i_ >= t_.size()) return false;
        ++i_;
        if (out) *out = s;
        return true;
    }
    bool value() {
        space();
        if (i_ >= t_.size()) return false;
        const char c = t_[i_];
        if (c == '{') {
            ++i_;
            space();
            if (i_ < t_.size() && t_[i_] == '}') return ++i_, true;
            // A comma leads back to the top, where a key must follow, so {"a":1,} fails at
            // string().
            for (;;) {
                space();
                std::string key;
                if (!string(&key)) return false;
                space();
                if (i_ >= t_.size() || t_[i_] != ':') return false;
                ++i_;
                space();
                // Only string values are collected. Another kind of value under these keys is
                // parsed like any other, and the recursion brings patterns from every depth into
                // the one list.
                if ((key == "match" || key == "begin") && i_ < t_.size() && t_[i_] == '"') {
                    std::string p;
                    if (!string(&p)) return false;
                    patterns.push_back(p);
                } else if (!value()) {
                    return false;
                }
                space();
                if (i_ < t_.size() && t_[i_] == ',') {
                    ++i_;
                    continue;
                }
                if (i_ < t_.size() && t_[i_] == '}') return ++i_, true;
                return false;
            }
        }
        if (c == '[') {
            ++i_;
            space();
            if (i_ < t_.size() && t_[i_] == ']') return ++i_, true;
            for (;;) {
                if (!value()) return false;
                space();
                if (i_ < t_.size() && t_[i_] == ',') {
                    ++i_;
                    continue;
                }
                if (i_ < t_.size() && t_[i_] == ']') return ++i_, true;
                return false;
            }
        }
        if (c == '"') return string(nullptr);
        if (literal("true") || literal("false") || literal("null")) return true;
        const size_t start = i_;
        while (i_ < t_.size() && std::strchr("+-0123456789.eE", t_[i_])) ++i_;
        return i_ > start;
    }

    // A copy, not a reference: the second test passes the temporary that read_file returns, which
    // is gone before parse() runs.
    const std::string t_;
    // The next byte to read. After a failure it stays where reading stopped, which is the place
    // where() reports.
    size_t i_ = 0;
};

// The word is one alternative of a pattern: between ( or | and | or ).
bool in_patterns(const std::vector<std::string>& patterns, const std::string& word) {
    // Every occurrence is tried, since the first may be part of a longer word. For "line" in
    // "(polyline|line)", the hit inside "polyline" has a y before it and fails; the next stands
    // between | and ) and counts.
    for (const std::string& p : patterns)
        for (size_t at = p.find(word); at != std::string::npos; at = p.find(word, at + 1)) {
            const size_t end = at + word.size();
            // The colon admits the first alternative of a (?: group. A word at the very start or
            // end of the pattern also counts as bounded on that side.
            const bool before = at == 0 || std::strchr("(|:", p[at - 1]);
            const bool after = end == p.size() || std::strchr("|)", p[end]);
            if (before && after) return true;
        }
    return false;
}

}  // namespace

TEST(Grammar, IsWellFormedAndNamesEveryWordOfTheLanguage) {
    const std::string path = std::string(SOURCE_DIR) + "/tools/editors/quaverna.tmLanguage.json";
    const std::string text = read_file(path);
    ASSERT_FALSE(text.empty()) << path;
    Json json(text);
    ASSERT_TRUE(json.parse()) << "not valid JSON " << json.where();
    // Valid JSON alone is not enough: with no patterns collected, each word below would fail with
    // a misleading message.
    ASSERT_GE(json.patterns.size(), 10u);
    // Compared as raw text, so the single space after the colon matters.
    EXPECT_NE(text.find("\"scopeName\": \"source.quaverna\""), std::string::npos);

    int words = 0;
    for (int i = 0; i < kKeywordCount; ++i) {
        const std::string name = TABLE[i].name;
        // Entries that do not start with a letter are neither looked up nor counted in words.
        if (name.empty() || !std::isalpha(static_cast<unsigned char>(name[0]))) continue;  // @ # ' /*
        EXPECT_TRUE(in_patterns(json.patterns, name)) << "the keyword '" << name << "' is not in the grammar";
        ++words;
    }
    for (const StatementWord& w : kStatementWords) {
        EXPECT_TRUE(in_patterns(json.patterns, w.name)) << "the statement word '" << w.name << "' is not in it";
        ++words;
    }
    for (const ChartWord& w : kChartWords) {
        EXPECT_TRUE(in_patterns(json.patterns, w.name)) << "the chart word '" << w.name << "' is not in the grammar";
        ++words;
    }
    for (const FunctionRow& f : kFunctions) {
        EXPECT_TRUE(in_patterns(json.patterns, f.name)) << "the function '" << f.name << "' is not in the grammar";
        ++words;
    }
    // Loops over emptied tables would pass without checking anything; this lower bound on the
    // words looked up catches that.
    EXPECT_GE(words, 96);
}

TEST(Grammar, TheVsCodeManifestNamesTheGrammar) {
    const std::string manifest = read_file(std::string(SOURCE_DIR) + "/tools/editors/package.json");
    Json json(manifest);
    ASSERT_TRUE(json.parse()) << "package.json is not valid JSON " << json.where();
    // The path is relative to the manifest's own folder, the same one the first test reads the
    // grammar from.
    EXPECT_NE(manifest.find("\"path\": \"./quaverna.tmLanguage.json\""), std::string::npos);
    // Must stay the same scope name as in the grammar file, which the first test checks.
    EXPECT_NE(manifest.find("\"scopeName\": \"source.quaverna\""), std::string::npos);
    EXPECT_NE(manifest.find("\".vec\""), std::string::npos);
    // Only the syntax of this file is checked, not what it contains.
    Json config(read_file(std::string(SOURCE_DIR) + "/tools/editors/language-configuration.json"));
    EXPECT_TRUE(config.parse()) << "language-configuration.json is not valid JSON " << config.where();
}
