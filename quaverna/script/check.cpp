// The checker: a whole script read against the language's tables without
// running it. See check.h.
#include "quaverna/script/check.h"

#include <algorithm>
#include <cctype>
#include <cstring>
#include <fstream>
#include <iostream>
#include <map>
#include <memory>
#include <set>
#include <sstream>
#include <sys/stat.h>
#include <unistd.h>

#include "quaverna/fileio/fdio.h"
#include "quaverna/fileio/readfile.h"
#include "quaverna/platform/datafile.h"
#include "quaverna/script/forms.h"
#include "quaverna/script/slang.h"

namespace quaverna {

// Finds what the interpreter would refuse in a script and returns it as messages sorted by file,
// line and column. A Checker owns the sources, the messages and the record of what has been
// checked. For each text it builds a Unit, which splits it into tokens, scans labels and
// subroutines, collects variable names, pairs brackets and then walks the statements. The walk
// moves by token index: each method returns where the next one starts, and after a fault usually
// goes on at the line's end. Scripts played by a literal name go back to the Checker, which nests
// a Unit for them.
std::string CheckMessage::format() const {
    return file + ":" + std::to_string(line) + ":" + std::to_string(column) + ": " + text;
}

namespace {

// The language's sizes less one. The tests against both limits use '>', so a token of 159
// characters passes and one of 160 is reported.
constexpr size_t kMaxToken = size_t(Slang::kTokenSize) - 1;  // 159
constexpr size_t kMaxName = size_t(Slang::kNameSize) - 1;    // 9
// Both sides of a call use this limit: parameter_count stops at ten names and call stops reading
// after ten arguments, so the two counts can be compared directly.
constexpr int kMaxArguments = 10;
constexpr const char* kBlankAfterContinuation =
    "Syntax error: a line continued with '\\' must go on in its first column (a blank there is a token of its "
    "own)";
constexpr long kMaxPolyPoints = 16000;  // OOPic::kMaxPolyPoints: more than a script can list

// ------------------------------------------------------------- the sources

// One text as a file holds it, with the line ends the interpreter reads.
struct Source {
    std::string name;
    std::string text;  // LF made CR LF, CR LF appended
    std::vector<size_t> line_starts;
    // Must run after text is final and before where is used. The first entry is 0 even for an
    // empty text, so where finds at least one line start at or below any offset.
    void index() {
        line_starts.assign(1, 0);
        for (size_t i = 0; i < text.size(); ++i)
            if (text[i] == '\n') line_starts.push_back(i + 1);
    }
    void where(size_t off, int* line, int* column) const {
        auto it = std::upper_bound(line_starts.begin(), line_starts.end(), off);
        const size_t l = size_t(it - line_starts.begin());
        *line = int(l);
        *column = int(off - line_starts[l - 1]) + 1;
    }
};

// Gives every line a CR LF end and adds one more at the close, so "a\nb" becomes "a\r\nb\r\n". The
// added CR stands at the end of its line, so lines and columns still match the file, though plain
// offsets do not.
std::string with_line_ends(std::string_view src) {
    std::string t;
    t.reserve(src.size() + src.size() / 16 + 4);
    for (size_t i = 0; i < src.size(); ++i) {
        // An LF that already has its CR is left alone; otherwise a file with CR LF ends would get
        // a second CR on each line.
        if (src[i] == '\n' && (i == 0 || src[i - 1] != '\r')) t.push_back('\r');
        t.push_back(src[i]);
    }
    t += "\r\n";
    return t;
}

// A piece of a checked text and where it comes from.
struct Segment {
    // Half open: end is the first offset past the piece. A checked text may have offsets that no
    // segment covers, and Unit::say has a fallback for those.
    size_t begin, end;     // in the checked text
    const Source* source;  // the text it was taken from
    size_t source_offset;  // where begin lies in that text
    bool own;              // messages here are this unit's (not the caller's section)
};

// ---------------------------------------------------------------- tokens

struct Tok {
    char type = T_NONE;
    char code = TK_NONE;
    // For a string, at is the opening quote while text starts one character later, which is why
    // follow_play adds 1 to reach the literal's content.
    uint32_t at = 0, end = 0;  // offsets in the checked text
    std::string text;          // names in lower case; a string without its quotes
};

// A token as a message names it.
std::string shown(const Tok& t) {
    // The two ends come first because the text of a line end is a raw CR LF, which would break the
    // message over two lines, and the text of the end of the text is empty.
    if (t.code == TK_EOT) return "the end of the text";
    if (t.code == TK_EOL) return "the end of the line";
    if (t.type == T_COMMENT) return "a comment";
    if (t.type == T_STRING) return "\"" + t.text + "\"";
    if (t.text == " ") return "a blank";
    // A long token is cut to its first 40 characters and marked with dots, so a word of 60
    // characters shows as 43 between its quotes.
    std::string s = t.text.size() > 40 ? t.text.substr(0, 40) + "..." : t.text;
    return "'" + s + "'";
}

// Writes the number with the word that fits it: "1 point", but "0 points" and "3 points".
std::string plural(int n, const char* one, const char* many) { return std::to_string(n) + " " + (n == 1 ? one : many); }

class Checker;

// ---------------------------------------------------------------- a unit

// One text as the interpreter installs it: a script, or a played one with
// its caller's subroutine section after it.
class Unit {
public:
    // The segments hold plain pointers to Source objects. The Checker owns those and must outlive
    // the Unit.
    Unit(Checker& c, std::string text, std::vector<Segment> segments)
        : c_(c), text_(std::move(text)), segments_(std::move(segments)) {}
    void check();

    const std::string& text() const { return text_; }

private:
    // ---- messages
    void say(size_t off, const std::string& message);
    void say_at(const Tok& t, const std::string& message) { say(t.at, message); }
    int line_of(size_t off) const;
    std::string line_name(size_t off, size_t here) const;

    // ---- tokens
    void lex();
    void lex_one(size_t* p);
    // An index past the end gives the last token, which lex makes the TK_EOT. Lookahead such as
    // tok(k + 2) therefore needs no range test, and the scanning loops stop as long as they test
    // for TK_EOT.
    const Tok& tok(size_t k) const { return toks_[std::min(k, toks_.size() - 1)]; }
    // Compares delimiters only, so a string literal "=" or a name is not taken for the operator of
    // the same spelling.
    bool is(size_t k, const char* text) const {
        const Tok& t = tok(k);
        return t.type == T_DELIMITER && t.text == text;
    }
    bool is(size_t k, char c) const {
        const Tok& t = tok(k);
        return t.type == T_DELIMITER && t.text.size() == 1 && t.text[0] == c;
    }
    // Where a statement may end. A block comment counts here but not in line_end, because more of
    // the same line can follow it.
    bool boundary(size_t k) const {
        const Tok& t = tok(k);
        return t.code == TK_EOL || t.code == TK_EOT || t.type == T_COMMENT;
    }
    // The lexer gives ':' the code TK_EOL too, so a "line" here is a stretch up to the next ':' or
    // real line end. A line comment counts because its token swallows the line end, and no TK_EOL
    // comes after it.
    bool line_end(size_t k) const {
        const Tok& t = tok(k);
        return t.code == TK_EOL || t.code == TK_EOT || t.code == TK_LINE_COMMENT;
    }
    // The character right after token k in the text.
    char after(size_t k) const { return tok(k).end < text_.size() ? text_[tok(k).end] : '\0'; }
    // Stops on the token that ends the line, not past it. The statement loop then meets that token
    // as a boundary and steps over it.
    size_t skip_line(size_t k) const {
        while (!line_end(k)) ++k;
        return k;
    }
    int binary_level(size_t k) const;

    // ---- the directory of labels and subroutines
    struct Entry {
        size_t token;  // the # or @
        bool sub;
        int early_return_line;  // a definition the scan found after a body's early return: that line
    };
    void scan_directory();
    void add_entry(size_t mark, bool sub, size_t early_return);
    // Labels and subroutines share one directory, so a caller that needs a subroutine must still
    // look at sub. Null means the name is unknown.
    const Entry* find(const std::string& name) const {
        auto it = directory_.find(name);
        return it == directory_.end() ? nullptr : &it->second;
    }
    int parameter_count(size_t def) const;

    // ---- names
    void scan_names();
    bool statement_word_here(size_t k) const;

    // ---- statements
    void statements();
    // Each statement method takes the index of its first token and returns the index where reading
    // goes on. After a message that is mostly the line end, so the rest of the faulty line gives
    // no further messages.
    size_t statement(size_t k);
    size_t assignment(size_t k);
    size_t keyword_statement(size_t k);
    size_t args_statement(size_t k, const StatementForm& f, const char* what);
    // True when token j closes an argument list; otherwise reports what
    // stands there (unless the line ends, or its brackets were reported).
    bool closes_arguments(size_t j, const std::string& what);
    size_t own_statement(size_t k, char code);
    size_t chart_statement(size_t k, char code);
    size_t if_statement(size_t k);
    size_t for_statement(size_t k);
    size_t print_statement(size_t k);
    size_t input_statement(size_t k);
    size_t names_statement(size_t k, const char* what);
    size_t definition(size_t k);
    size_t after_expression(size_t k);
    void check_brackets();
    void close_region(size_t k);

    // ---- expressions
    enum class Kind { kNumber, kText, kUnknown };
    struct Value {
        // The first token not read. When ok is false it is the place from which the caller skips
        // to the line end.
        size_t end;
        // kUnknown is for values whose type the text alone cannot tell, such as a plain variable.
        // It passes wherever a number or a text is wanted, so only certain mismatches are
        // reported.
        Kind kind = Kind::kUnknown;
        // False when the expression could not be read. The message has been given by then, or is
        // left to the bracket check, so callers skip on without another one.
        bool ok = true;
    };
    // Operators below min_level end the expression unread. An array index is read with 3, which
    // leaves comparisons, & and | standing before the ']' for the caller to name.
    Value expression(size_t k, int min_level = 1);
    Value operand(size_t k);
    size_t call(size_t k);
    size_t keyword_function(size_t k);
    size_t name_function(size_t k);
    // One argument of kind letter at k: where it ends.
    size_t argument(size_t k, char kind, const char* what, int index);
    void wrong_kind(size_t k, const char* what, int index, const char* wanted);

    // ---- plays
    void follow_play(size_t k, char code);

    Checker& c_;
    std::string text_;
    std::vector<Segment> segments_;
    std::vector<Tok> toks_;
    std::map<std::string, Entry> directory_;
    // Counts only the names that went through the full test in add_entry; a name that is too long
    // is entered without being counted.
    int entries_ = 0;
    // When the script has no end this is toks_.size(), so every token counts as main part and
    // follow_play finds no section to hand on.
    size_t first_end_ = 0;             // the token after the first end (the subroutine section)
    std::set<size_t> definitions_;     // tokens of the @ that the scan takes for a definition
    std::set<std::string> variables_;  // names used without "(" right after them
    // Filled before the statements are walked. Later checks look here before complaining about a
    // bracket, so that an unpaired one is named once and not again as a bad expression or
    // argument.
    std::set<int> bracket_lines_;      // lines whose brackets were reported
    struct Open {
        size_t token;
        std::string name;  // a for's variable
    };
    std::vector<Open> ifs_, fors_, whiles_;
    // An endif in this set belongs to an if that was not put on ifs_, so it must not take a block
    // off that stack.
    std::set<size_t> line_endifs_;  // the endifs of one-line ifs
    size_t region_start_ = 0;
    // Line starts of the checked text, not of a file. In a played script with a section behind it
    // these lines run on across both.
    std::vector<size_t> line_starts_;
    // args_statement and keyword_function compare it before and after an argument to learn whether
    // one was reported, since argument itself returns only a position.
    int said_ = 0;          // messages given so far
    int lexical_line_ = 0;  // the line of the last lexical message: one per line
};

// ---------------------------------------------------------------- checker

class Checker {
public:
    // Only a reference is kept, so the options must live as long as the Checker.
    explicit Checker(const CheckOptions& o) : options_(o) {}

    void file(const std::string& path);
    void source(std::string_view src, const std::string& name);

    // Reads and checks a script played by a literal name from unit u.
    void play(const std::string& name, const Source& from, size_t from_offset, const std::string& section,
              const Source* section_source, size_t section_offset, bool with_section, const Unit& from_unit,
              size_t at_in_unit);
    void splay(const std::string& literal, const Source& from, size_t literal_offset, const std::string& section,
               const Source* section_source, size_t section_offset);

    // The formatted message is its own key for duplicates. One script can be read in several
    // units, for example played with two different sections, and the same fault would otherwise be
    // listed for each.
    void add(const Source& s, size_t off, const std::string& text) {
        CheckMessage m;
        m.file = s.name;
        s.where(off, &m.line, &m.column);
        m.text = text;
        const std::string key = m.format();
        if (seen_.insert(key).second) messages_.push_back(std::move(m));
    }
    // In the order of the files, each file's in the order of its text.
    std::vector<CheckMessage> take() {
        // Files rank in the order their sources were first read. emplace leaves an existing name
        // alone, so a script read twice keeps its first rank. Files that could not be read have no
        // source and come after the others.
        std::map<std::string, size_t> order;
        for (const auto& src : sources_) order.emplace(src->name, order.size());
        for (const CheckMessage& m : messages_) order.emplace(m.file, order.size());
        // A stable sort keeps messages at the same line and column in the order in which they were
        // found.
        std::stable_sort(messages_.begin(), messages_.end(), [&](const CheckMessage& a, const CheckMessage& b) {
            const size_t fa = order[a.file], fb = order[b.file];
            if (fa != fb) return fa < fb;
            if (a.line != b.line) return a.line < b.line;
            return a.column < b.column;
        });
        // Moves the list out, so it can be taken once, at the end of the checking.
        return std::move(messages_);
    }

private:
    // Converts the line ends, builds the line index and stores the source. Each one sits behind
    // its own unique_ptr, so the pointer returned stays valid in segments when sources_ grows
    // during nested plays.
    const Source* keep(std::string name, std::string_view raw) {
        auto s = std::make_unique<Source>();
        s->name = std::move(name);
        s->text = with_line_ends(raw);
        s->index();
        sources_.push_back(std::move(s));
        return sources_.back().get();
    }
    bool read(const std::string& path, std::string& text) const {
        // A caller's read function replaces the file system altogether; there is no fallback to a
        // real file when it fails.
        if (options_.read) return options_.read(path, text);
        Result why;
        const int fd = open_regular_file(path, why);
        if (fd < 0) return false;
        // No size limit is set here. A script that is too long is still read in full, so that its
        // true size can be named in the message.
        const bool whole = read_whole(fd, text, text.max_size());
        ::close(fd);
        return whole;
    }
    std::string locate(const std::string& name, const std::string& from) const {
        // A caller's locate function has the last word; its empty answer means not found, as at
        // the end of this method.
        if (options_.locate) return options_.locate(name, from);
        auto regular = [](const std::string& p) {
            struct stat st;
            return ::stat(p.c_str(), &st) == 0 && S_ISREG(st.st_mode);
        };
        // The search goes from the current directory to the directory of the playing script and
        // then to the data files. The first regular file wins, so a local script hides a data file
        // of the same name.
        if (regular(name)) return name;
        const size_t slash = from.rfind('/');
        // An absolute name has no "beside". When from has no slash, its directory is the current
        // one, which the test above has covered already.
        if (slash != std::string::npos && !name.empty() && name[0] != '/') {
            const std::string beside = from.substr(0, slash + 1) + name;
            if (regular(beside)) return beside;
        }
        const std::string data = find_data_file(name);
        if (regular(data)) return data;
        return std::string();
    }
    void run(const Source& s);

    const CheckOptions& options_;
    std::vector<std::unique_ptr<Source>> sources_;
    std::vector<CheckMessage> messages_;
    std::set<std::string> seen_;     // messages already given
    // A key goes in before its unit runs, so a script that plays itself is found here on the
    // second visit and the recursion ends.
    std::set<std::string> checked_;  // units already checked (name and section)
    int depth_ = 0;                  // scripts nested in the one checked
};

void Checker::file(const std::string& path) {
    std::string raw;
    // With a read function set, "-" is an ordinary name passed to that function.
    if (path == "-" && !options_.read) {  // the script from standard input, named so
        std::ostringstream ss;
        ss << std::cin.rdbuf();
        source(ss.str(), "-");
        return;
    }
    if (!read(path, raw)) {
        // No source exists to point into, so the message is built by hand instead of through add,
        // with 0 for both line and column.
        CheckMessage m;
        m.file = path;
        m.line = 0;
        m.column = 0;
        m.text = "It is no file: cannot read the script";
        if (seen_.insert(m.format()).second) messages_.push_back(std::move(m));
        return;
    }
    source(raw, path);
}

// Checks one text given by name. The source is kept before the test for repeats, so its name has a
// place in the order of files either way.
void Checker::source(std::string_view raw, const std::string& name) {
    const Source* s = keep(name, raw);
    // The limit is tested on the bytes as given, before line ends are added. The script is checked
    // all the same, so its other faults are listed too.
    if (raw.size() >= Slang::kMaxProgram)
        add(*s, 0,
            "File error: the script has " + std::to_string(raw.size()) + " bytes, and a script must be shorter than " +
                std::to_string(Slang::kMaxProgram));
    // The name with an empty section after the NUL is the same key that play builds for a script
    // without a section. A file checked by itself and later played under the same path is
    // therefore not read twice.
    if (!checked_.insert(name + '\0').second) return;
    run(*s);
}

void Checker::run(const Source& s) {
    // One segment over the whole text: offsets in the unit and in the source are equal.
    std::vector<Segment> segs = {{0, s.text.size(), &s, 0, true}};
    Unit u(*this, s.text, std::move(segs));
    u.check();
}

void Checker::play(const std::string& name, const Source& from, size_t from_offset, const std::string& section,
                   const Source* section_source, size_t section_offset, bool with_section, const Unit&, size_t) {
    // The name is looked up relative to the script in which the literal stands, so nested plays
    // search beside their own caller.
    const std::string path = locate(name, from.name);
    if (path.empty()) {
        add(from, from_offset,
            "It is no file: the script '" + name + "' is found neither in the current directory nor beside " +
                from.name);
        return;
    }
    // The section is part of the key because a script may call subroutines that only one of its
    // callers supplies. Played with another section, it has to be checked again.
    const std::string key = path + '\0' + (with_section ? section : std::string());
    // The nesting limit also stops chains that a repeated key would not, such as scripts that keep
    // handing on different sections.
    if (!checked_.insert(key).second || depth_ >= Slang::kStackSize) return;
    std::string raw;
    if (!read(path, raw)) {
        add(from, from_offset, "It is no file: cannot read the script '" + name + "'");
        return;
    }
    const Source* s = keep(name, raw);
    if (raw.size() >= Slang::kMaxProgram)
        add(*s, 0,
            "File error: the script has " + std::to_string(raw.size()) + " bytes, and a script must be shorter than " +
                std::to_string(Slang::kMaxProgram));
    // A copy, because the section is appended to the checked text while the source must stay as
    // the file has it for lines and columns.
    std::string text = s->text;
    std::vector<Segment> segs = {{0, text.size(), s, 0, true}};
    // lplay adds the caller's subroutines when the whole stays under the limit.
    if (with_section && !section.empty() && text.size() + section.size() + 7 < Slang::kMaxProgram) {
        // The second segment starts exactly where the script's own text ends. With own false its
        // messages are dropped, but its subroutines can still be found and their lines named.
        segs.push_back({text.size(), text.size() + section.size(), section_source, section_offset, false});
        text += section;
    }
    // Nested units are created inside check, so the count must be raised before it and lowered
    // after it to match the real depth.
    ++depth_;
    Unit u(*this, std::move(text), std::move(segs));
    u.check();
    --depth_;
}

void Checker::splay(const std::string& literal, const Source& from, size_t literal_offset, const std::string& section,
                    const Source* section_source, size_t section_offset) {
    // A string has no path, so its key is the place of the literal in its file. The same text
    // written at two places is checked at both, since the messages belong to different lines.
    const std::string key = from.name + '\0' + std::to_string(literal_offset) + '\0' + literal;
    if (!checked_.insert(key).second || depth_ >= Slang::kStackSize) return;
    // The string is one line of its script: its characters map one to one.
    std::string text = literal;
    // Covers only the literal itself. The line end added next belongs to no segment, so a message
    // there falls back to the literal's last character.
    std::vector<Segment> segs = {{0, text.size(), &from, literal_offset, true}};
    text += "\r\n";
    // The 7 is the length of the "\r\nEND\r\n" added below. When the whole would reach the limit,
    // neither the END nor the section is added.
    if (text.size() + section.size() + 7 < Slang::kMaxProgram) {
        const size_t mark = text.size();
        // The section was cut after the caller's own end. Without an END before it, the label scan
        // would read its subroutines as part of the main part and enter none of them.
        text += "\r\nEND\r\n";
        // The END the interpreter adds is nobody's: named at the literal's end.
        segs.push_back({mark, text.size(), &from, literal_offset + literal.size(), false});
        if (!section.empty()) {
            segs.push_back({text.size(), text.size() + section.size(), section_source, section_offset, false});
            text += section;
        }
    }
    ++depth_;
    Unit u(*this, std::move(text), std::move(segs));
    u.check();
    --depth_;
}

// ---------------------------------------------------------------- messages

void Unit::say(size_t off, const std::string& message) {
    // Counted even when the message is dropped below, because callers use the count to decide how
    // to read on. The walk must go the same way in a borrowed section as in the unit's own text.
    ++said_;
    for (const Segment& s : segments_)
        if (off >= s.begin && off < s.end) {
            if (!s.own) return;  // the caller's own text: checked as the caller
            c_.add(*s.source, s.source_offset + (off - s.begin), message);
            return;
        }
    // At the very end of the text: the last own segment's end.
    for (auto it = segments_.rbegin(); it != segments_.rend(); ++it)
        if (it->own) {
            // The end of the text lies one past the last character, where no segment reaches. For
            // an own segment from 0 to 12 the message goes to offset 12 - 1 = 11; for an empty
            // segment it goes to its begin.
            const size_t end = it->end > it->begin ? it->end - 1 : it->begin;
            c_.add(*it->source, it->source_offset + (end - it->begin), message);
            return;
        }
}

// "line N" of the place at off, with its file when that is another than
// the one of the place at here.
std::string Unit::line_name(size_t off, size_t here) const {
    // Finds the source that holds an offset and the line there. Where no segment holds it, the
    // line of the checked text is used and the source stays null.
    auto source_of = [this](size_t o, int* line) -> const Source* {
        for (const Segment& s : segments_)
            if (o >= s.begin && o < s.end) {
                int column;
                s.source->where(s.source_offset + (o - s.begin), line, &column);
                return s.source;
            }
        *line = line_of(o);
        return nullptr;
    };
    int line = 0, here_line = 0;
    const Source* a = source_of(off, &line);
    const Source* b = source_of(here, &here_line);
    // The file is named only when both places have a source and the sources differ, for instance
    // when a played script calls a subroutine from its caller's section.
    if (a && b && a != b) return a->name + " line " + std::to_string(line);
    return "line " + std::to_string(line);
}

int Unit::line_of(size_t off) const {
    // The same count as in Source::where: the number of line starts at or below off, so the first
    // line is 1.
    return int(std::upper_bound(line_starts_.begin(), line_starts_.end(), off) - line_starts_.begin());
}

// ------------------------------------------------------------------ lexing

void Unit::lex() {
    size_t p = 0;
    while (true) {
        // Each call appends at least one token, so back() is valid here. The loop ends with the
        // TK_EOT on which tok and all scans ahead depend.
        lex_one(&p);
        if (toks_.back().code == TK_EOT) break;
    }
}

// One token at *p, as the interpreter's tokenizer reads it.
void Unit::lex_one(size_t* pp) {
    size_t p = *pp;
    const std::string& s = text_;
    // The interpreter stops at the first: one message a line.
    auto say = [this](size_t off, const std::string& m) {
        const int line = line_of(off);
        if (line == lexical_line_) return;
        lexical_line_ = line;
        this->say(off, m);
    };
    // Reading past the end gives NUL, so the lookahead below needs no length tests.
    auto at = [&](size_t i) { return i < s.size() ? s[i] : '\0'; };
    Tok t;
    auto emit = [&](char type, char code, size_t begin, size_t end, std::string txt) {
        t.type = type;
        t.code = code;
        t.at = uint32_t(begin);
        t.end = uint32_t(end);
        t.text = std::move(txt);
        toks_.push_back(t);
        *pp = end;
    };
    for (;;) {
        if (p >= s.size()) {
            emit(T_DELIMITER, TK_EOT, s.size(), s.size(), "");
            return;
        }
        if (s[p] == '\0') {
            say(p, "Syntax error: a NUL byte in the script");
            ++p;
            continue;
        }
        break;
    }
    while (at(p) == ' ' || at(p) == '\t') ++p;
    // A continuation joins two lines by dropping the backslash and the line end. Blanks are not
    // skipped again after it, so c below can be a blank from the first column of the next line.
    if (at(p) == '\\') {
        ++p;
        if (at(p) == '\r') ++p;
        if (at(p) == '\n') ++p;
    }
    if (p >= s.size()) {
        emit(T_DELIMITER, TK_EOT, s.size(), s.size(), "");
        return;
    }
    const char c = s[p];
    // Must come before the single operators, or the comment would start with a division sign.
    if (c == '/' && at(p + 1) == '*') {
        const size_t close = s.find("*/", p + 2);
        if (close == std::string::npos) {  // the comment takes the rest of the text
            emit(T_DELIMITER, TK_EOT, s.size(), s.size(), "");
            return;
        }
        emit(T_COMMENT, TK_BLOCK_COMMENT, p, close + 2, "/*");
        return;
    }
    switch (c) {
    case '\r':
    case ':': {
        size_t e = p + 1;
        // A CR takes the character after it along, the LF that with_line_ends put there, so a line
        // end is one token. A ':' becomes the same kind of token with a length of one.
        if (c == '\r' && e < s.size()) ++e;
        emit(T_DELIMITER, TK_EOL, p, e, "\r\n");
        return;
    }
    case '"': {
        size_t e = p + 1;
        while (e < s.size() && s[e] != '"' && s[e] != '\r' && s[e] != '\0') ++e;
        // An unclosed string still becomes a string token up to the line end, so the parser can go
        // on with the statement as if the quote were there.
        if (e >= s.size() || s[e] != '"') {
            say(p, "Quote expected: the string has no closing quote on its line");
            emit(T_STRING, TK_NONE, p, e, s.substr(p + 1, e - p - 1));
            return;
        }
        if (e - p - 1 > kMaxToken)
            say(p, "Out of range: a string longer than " + std::to_string(kMaxToken) + " characters");
        emit(T_STRING, TK_NONE, p, e + 1, s.substr(p + 1, e - p - 1));
        return;
    }
    case '\'': {
        // The comment token includes the LF, so no TK_EOL follows it. Code that looks for a line's
        // end must accept TK_LINE_COMMENT as well.
        size_t e = s.find('\n', p);
        e = e == std::string::npos ? s.size() : e + 1;
        emit(T_COMMENT, TK_LINE_COMMENT, p, e, "'");
        return;
    }
    case '@': emit(T_MARK, TK_SUB, p, p + 1, "@"); return;
    case '#': {
        emit(T_MARK, TK_LABEL, p, p + 1, "#");
        // The label's name, then the rest of its line is skipped unread.
        size_t q = *pp;
        // The name is read by a nested call that works on its own position q. That call appends
        // the name token right behind the mark, which is why the name of a mark at k is expected
        // at k + 1.
        lex_one(&q);
        if (toks_.back().code == TK_EOT) return;
        size_t e = s.find('\n', toks_.back().code == TK_EOL ? q : toks_.back().end);
        e = e == std::string::npos ? s.size() : e;
        size_t eol = e > 0 && s[e - 1] == '\r' ? e - 1 : e;
        if (toks_.back().code != TK_EOL || eol >= toks_.back().end) {
            // A line end is made by hand where the skipped rest of the line stops, so statements
            // after the label start normally. In "#top : a = 1" the tokens are '#', "top" and this
            // line end; the assignment is not read.
            Tok end;
            end.type = T_DELIMITER;
            end.code = TK_EOL;
            end.at = uint32_t(std::max<size_t>(eol, toks_.back().end));
            end.end = uint32_t(e < s.size() ? e + 1 : e);
            end.text = "\r\n";
            toks_.push_back(end);
        }
        *pp = e < s.size() ? e + 1 : e;
        return;
    }
    default: break;
    }
    // Two relational characters in a row are one operator. This must be tried before the single
    // ones, or ">=" would fall into two tokens.
    if (is_relational(c) && is_relational(at(p + 1))) {
        emit(T_DELIMITER, TK_NONE, p, p + 2, s.substr(p, 2));
        return;
    }
    if (is_single_op(c)) {
        emit(T_DELIMITER, TK_NONE, p, p + 1, std::string(1, c));
        return;
    }
    if (is_digit(c) || is_letter(c)) {
        // The word runs to the next delimiter whatever it started with, so "8x13" is a single
        // T_NUMBER token. Code that needs a true number has to look at the characters again.
        size_t e = p;
        while (e < s.size() && !is_delim(s[e])) ++e;
        std::string word = s.substr(p, e - p);
        if (word.size() > kMaxToken)
            say(p, "Out of range: a " + std::string(is_digit(c) ? "number" : "name") + " longer than " +
                       std::to_string(kMaxToken) + " characters");
        if (is_digit(c)) {
            emit(T_NUMBER, TK_NONE, p, e, word);
            return;
        }
        // Lower case from here on, so keywords, labels and variables match whatever case the
        // script uses. The cast keeps tolower defined for bytes above 127.
        for (char& ch : word) ch = char(std::tolower(static_cast<unsigned char>(ch)));
        const char code = keyword_code(word.c_str(), word.size());
        emit(code ? T_KEYWORD : T_VARIABLE, code, p, e, word);
        return;
    }
    const unsigned char u = static_cast<unsigned char>(c);
    if (u < 0x20 || u >= 0x7f) {
        char hex[16];
        std::snprintf(hex, sizeof hex, "0x%02X", unsigned(u));
        say(p, std::string("Syntax error: the byte ") + hex + " starts no token");
    } else {
        say(p, std::string("Syntax error: '") + c + "' starts no token");
    }
    // One character is consumed, so the lexer moves on. The T_NONE token tells statement that the
    // message has been given.
    emit(T_NONE, TK_NONE, p, p + 1, std::string(1, c));
}

// 0 means that token k is no binary operator, which is also how expression learns that it has
// ended. Only delimiters qualify, so a string "+" does not count.
int Unit::binary_level(size_t k) const {
    const Tok& t = tok(k);
    if (t.type != T_DELIMITER || t.text.empty()) return 0;
    if (t.text == "^") return 5;  // the power, tighter than every binary level
    return binary_level_of(t.text[0], t.text.size());
}

// ------------------------------------------------------------- directory

// The three passes of the interpreter's label scan.
void Unit::scan_directory() {
    size_t k = 0;
    // 1: labels of the main part, up to the first end.
    for (;; ++k) {
        const Tok& t = tok(k);
        if (t.code == TK_END || t.code == TK_EOT) break;
        if (t.code == TK_LABEL) {
            add_entry(k, false, 0);
            // Stepping over the name keeps a label called "end" from being taken for the end of
            // the main part.
            ++k;  // the name
        }
    }
    // Every later question of main part or subroutine section is a comparison with this index.
    // Without an end it lies past the last token.
    first_end_ = tok(k).code == TK_END ? k + 1 : toks_.size();
    if (tok(k).code == TK_EOT) return;
    // 2: subroutines, each body up to its first return, and the rest of
    // that line unread.
    size_t last_return = 0;  // the return that ended the body before
    for (k = first_end_; tok(k).code != TK_EOT;) {
        if (tok(k).code == TK_SUB) {
            add_entry(k, true, last_return);
            definitions_.insert(k);
            // Starts behind the mark and the name, so a subroutine named like the keyword does not
            // end its own body.
            size_t j = k + 2;
            while (tok(j).code != TK_RETURN && tok(j).code != TK_EOT) ++j;
            // With no return left, the rest of the text is one body and holds no further
            // definitions.
            if (tok(j).code == TK_EOT) break;
            last_return = j;
            const size_t lf = text_.find('\n', tok(j).at);
            // Reading goes on after the real line end, not after the next ':', so whatever shares
            // a line with the return is passed over. An '@' on a later line counts as a definition
            // even if the body was meant to go on.
            const size_t resume = lf == std::string::npos ? text_.size() : lf + 1;
            k = j;
            while (tok(k).code != TK_EOT && tok(k).at < resume) ++k;
            continue;
        }
        ++k;
    }
    // 3: labels inside the subroutines.
    for (k = first_end_; tok(k).code != TK_EOT; ++k)
        if (tok(k).code == TK_LABEL) {
            add_entry(k, false, 0);
            ++k;
        }
}

void Unit::add_entry(size_t mark, bool sub, size_t early_return) {
    const Tok& name = tok(mark + 1);
    const char* what = sub ? "subroutine" : "label";
    if (name.type != T_VARIABLE) {
        if (name.type == T_KEYWORD) say_at(name, "Keyword used as a name: '" + name.text + "' cannot name a " + what);
        else say_at(name, std::string("Syntax error: a ") + what + " needs a name after '" + tok(mark).text + "'");
        // A name that starts with a digit is reported, yet it goes through the tests below and
        // into the directory.
        if (name.type != T_NUMBER) return;
    }
    if (name.text.size() > kMaxName) {
        say_at(name, std::string("Out of range: the ") + what + " name '" + name.text + "' is longer than " +
                         std::to_string(kMaxName) + " characters");
        if (!find(name.text)) directory_[name.text] = Entry{mark, sub, 0};  // no second message at its uses
        return;
    }
    // An '@' after a body's first return, with statements between: a call
    // that the scan takes for a definition.
    int early_line = 0;
    if (sub && early_return) {
        const int return_line = line_of(tok(early_return).at);
        for (size_t j = early_return + 1; j < mark; ++j)
            if (!boundary(j) && tok(j).code != TK_LABEL && line_of(tok(j).at) > return_line) early_line = return_line;
    }
    // The first definition stays in the directory. Since both kinds share it, a label and a
    // subroutine of one name clash as well.
    if (const Entry* e = find(name.text)) {
        std::string m = "Duplicated subroutines: '" + name.text + "' is defined twice (also at " +
                        line_name(tok(e->token).at, name.at) + ")";
        // The misread '@' may be either of the two, as the earlier entry can itself be a call
        // behind an early return. Its stored line is used first.
        const int early = e->early_return_line ? e->early_return_line : early_line;
        if (early)
            m += "; the label scan ends a subroutine at its first return (line " + std::to_string(early) +
                 "), so an '@' after it reads as a definition";
        say_at(name, m);
        return;
    }
    if (++entries_ > Slang::kLabelCount) {
        // Said once, at the first name over the limit; the names after it are dropped without a
        // message.
        if (entries_ == Slang::kLabelCount + 1)
            say_at(name,
                   "Too many subroutines: more than " + std::to_string(Slang::kLabelCount) + " labels and subroutines");
        return;
    }
    directory_[name.text] = Entry{mark, sub, early_line};
}

// The parameters of a definition, counted as the call counts them.
int Unit::parameter_count(size_t def) const {
    int n = 0;
    // def is the '@', so its name is at def + 1, the '(' at def + 2 and the first parameter at def
    // + 3. Commas and anything else that is no name are passed over without counting.
    for (size_t j = def + 3;; ++j) {
        const Tok& t = tok(j);
        if (is(j, ')') || t.code == TK_EOL || t.code == TK_EOT) break;
        if (t.type != T_VARIABLE) continue;
        if (n == kMaxArguments) break;
        ++n;
    }
    return n;
}

// ------------------------------------------------------------------ names

// Names used as variables: a name anywhere without "(" right after it.
void Unit::scan_names() {
    // The text right after the name decides, not the next token, so "len (" with a blank counts as
    // a use as a variable. operand consults this set before it takes a name for a function.
    for (size_t k = 0; k + 1 < toks_.size(); ++k)
        if (toks_[k].type == T_VARIABLE && after(k) != '(') variables_.insert(toks_[k].text);
}

// A statement word at the start of a statement: the name, not followed by
// '=' or '['.
bool Unit::statement_word_here(size_t k) const {
    const Tok& t = tok(k);
    if (t.type != T_VARIABLE || !statement_word(t.text.c_str(), t.text.size())) return false;
    // Statement words are not reserved: "print = 3" assigns to a variable called print.
    if (is(k + 1, '=') || is(k + 1, '[')) return false;
    // The word is in the table but starts no statement of its own; for_statement looks for it
    // behind the limit.
    return t.text != "step";
}

// ----------------------------------------------------------------- checks

void Unit::check() {
    // The order of these steps matters. Line starts come first because the lexer's messages need
    // them. The directory and the names cover the whole text before any statement is read, since a
    // call may stand before its definition. Brackets are paired before the statements, so that the
    // walk knows which lines to keep quiet about.
    line_starts_.assign(1, 0);
    for (size_t i = 0; i < text_.size(); ++i)
        if (text_[i] == '\n') line_starts_.push_back(i + 1);
    lex();
    scan_directory();
    scan_names();
    check_brackets();
    statements();
}

// Brackets pair up within each statement line.
void Unit::check_brackets() {
    struct Open {
        char c;
        size_t k;
    };
    std::vector<Open> open;
    auto flush = [&](size_t) {
        if (!open.empty()) {
            // The outermost bracket still open is named, and only that one. For "f(a[1" the
            // message is about the '('.
            const Open& o = open.front();
            const char close = o.c == '(' ? ')' : o.c == '[' ? ']' : '}';
            say_at(tok(o.k), std::string("Symbol '") + o.c + "' without its '" + close + "' on the line");
            bracket_lines_.insert(line_of(tok(o.k).at));
        }
        open.clear();
    };
    // After a mismatch the rest of the stretch is ignored until the next line end, because every
    // later bracket would look wrong too.
    bool reported = false;
    for (size_t k = 0; k < toks_.size(); ++k) {
        const Tok& t = toks_[k];
        if (t.code == TK_EOL || t.code == TK_EOT || t.code == TK_LINE_COMMENT) {
            if (!reported) flush(k);
            open.clear();
            reported = false;
            if (t.code == TK_EOT) break;
            continue;
        }
        if (t.type != T_DELIMITER || t.text.size() != 1 || reported) continue;
        const char c = t.text[0];
        if (c == '(' || c == '[' || c == '{') {
            open.push_back({c, k});
        } else if (c == ')' || c == ']' || c == '}') {
            const char want = c == ')' ? '(' : c == ']' ? '[' : '{';
            // The bracket opened last must be the partner. In "f(a[1)" the ')' meets '[' on top of
            // the stack, so the message says that ']' closes it.
            if (open.empty() || open.back().c != want) {
                if (open.empty()) say_at(t, std::string("Symbol '") + c + "' without its '" + want + "'");
                else
                    say_at(t, std::string("Symbol '") + c + "' where '" +
                                  (open.back().c == '('   ? ')'
                                   : open.back().c == '[' ? ']'
                                                          : '}') +
                                  "' closes the '" + open.back().c + "' before it");
                bracket_lines_.insert(line_of(t.at));
                reported = true;
                continue;
            }
            open.pop_back();
        }
    }
}

void Unit::statements() {
    size_t k = 0;
    region_start_ = 0;
    while (tok(k).code != TK_EOT) {
        // A definition starts a new region. Blocks left open before it are reported first, so an
        // endif or next in a subroutine cannot close a block of the part before.
        if (definitions_.count(k)) close_region(k);
        const size_t next = statement(k);
        // A method that returns its own start would hang the loop, so each round moves on by at
        // least one token.
        k = next > k ? next : k + 1;
    }
    close_region(k);
}

// The end of the main part or of a subroutine: blocks still open there
// have no end.
void Unit::close_region(size_t) {
    // Whatever is left on the stacks has met no end in its region. The messages point at the
    // opening words, and the stacks are emptied for the next region.
    for (const Open& o : ifs_) say_at(tok(o.token), "if without endif: this if has no endif of its own");
    for (const Open& o : fors_) say_at(tok(o.token), "for without next: this for has no next of its own");
    for (const Open& o : whiles_) say_at(tok(o.token), "while without wend: this while has no wend of its own");
    ifs_.clear();
    fors_.clear();
    whiles_.clear();
}

// One statement at k; returns where the next one starts.
size_t Unit::statement(size_t k) {
    const Tok& t = tok(k);
    if (boundary(k)) return k + 1;
    switch (t.type) {
    case T_VARIABLE:
        // Tried before assignment, because statement words arrive from the lexer as plain names.
        if (statement_word_here(k)) return own_statement(k, statement_word(t.text.c_str(), t.text.size()));
        if (const char chart = chart_word(t.text.c_str(), t.text.size());
            chart && !is(k + 1, '=') && !is(k + 1, '[') && !is(k + 1, "=="))
            return chart_statement(k, chart);
        return assignment(k);
    case T_KEYWORD: return keyword_statement(k);
    case T_MARK:
        if (t.code == TK_LABEL) return skip_line(k);
        // The same '@name(' is a definition or a call depending only on what the label scan made
        // of it.
        if (definitions_.count(k)) return definition(k);
        return call(k);
    default: break;
    }
    if (t.type == T_NONE) return skip_line(k);  // the token's own message is given
    const bool bracket = t.type == T_DELIMITER && t.text.size() == 1 && std::strchr("()[]{}", t.text[0]);
    // A stray bracket on a line already reported by check_brackets gets no second message.
    if (!(bracket && bracket_lines_.count(line_of(t.at)))) {
        if (t.type == T_DELIMITER && t.text == " ") say_at(t, kBlankAfterContinuation);
        else say_at(t, "unknown statement: " + shown(t) + " starts no statement");
    }
    return skip_line(k);
}

size_t Unit::assignment(size_t k) {
    const Tok& name = tok(k);
    if (is(k + 1, '=')) {
        size_t j = k + 2;
        // A lone string ends the statement by itself: what follows is read as the next statement,
        // without the test in after_expression. With an operator behind it, as in "a" + b, it goes
        // the general way.
        if (tok(j).type == T_STRING && binary_level(j + 1) == 0) return j + 1;  // name = "text"
        const Value v = expression(j);
        if (!v.ok) return skip_line(v.end);
        return after_expression(v.end);
    }
    if (is(k + 1, '[')) {
        // Level 3 leaves comparisons, & and | unread. Such an operator then stands where ']'
        // should be, which gives the message about parentheses.
        const Value index = expression(k + 2, 3);
        if (!index.ok) return skip_line(index.end);
        if (!is(index.end, ']')) {
            if (binary_level(index.end) > 0)
                say_at(tok(index.end), "Symbol '[' or ']' expected: a comparison or & | inside '[ ]' needs "
                                       "parentheses");
            else if (!bracket_lines_.count(line_of(tok(index.end).at)))
                say_at(tok(index.end), "Symbol '[' or ']' expected: " + shown(tok(index.end)) + " in the index");
            return skip_line(index.end);
        }
        size_t j = index.end + 1;
        // "name[n];" makes a new array, and the ';' is part of the statement.
        if (is(j, ';')) return j + 1;
        if (is(j, '=')) {
            const Value v = expression(j + 1);
            if (!v.ok) return skip_line(v.end);
            // Only a certain text is refused; a value of unknown kind may be a number when the
            // script runs.
            if (v.kind == Kind::kText) say_at(tok(j + 1), "Not an expression: an array element holds a number");
            return after_expression(v.end);
        }
        say_at(tok(j), "Symbol '=' or ARRAY expected: '" + name.text +
                           "[...]' needs ';' (a new array) or '=' "
                           "after it");
        return skip_line(j);
    }
    const Tok& next = tok(k + 1);
    if (next.type == T_DELIMITER && !boundary(k + 1) && next.text != " ")
        say_at(next, "Symbol '=' or ARRAY expected: " + shown(next) + " after '" + name.text + "'");
    else if (function_row(name.text.c_str(), name.text.size()) && variables_.count(name.text) && is(k + 1, '('))
        say_at(name, "unknown statement '" + name.text + "'");
    else say_at(name, "unknown statement '" + name.text + "'");
    return skip_line(k);
}

// What may follow an expression that ends a statement: the token after it
// is taken with it, so it must be a line end, ':', a comment, or an endif
// (which does nothing).
size_t Unit::after_expression(size_t k) {
    const Tok& t = tok(k);
    if (boundary(k)) return k + 1;
    // The index returned is that of the endif itself, so the statement loop still reads it and
    // takes its block off the stack.
    if (t.code == TK_ENDIF) return k;  // taken with the expression, and closes its if all the same
    if (is(k, ')') && bracket_lines_.count(line_of(t.at))) return skip_line(k);
    std::string m = "Syntax error: " + shown(t) + " right after the expression";
    const bool word = t.type == T_KEYWORD || (t.type == T_VARIABLE && statement_word(t.text.c_str(), t.text.size()));
    if (word || t.type == T_VARIABLE) m += " would be taken with it; put ':' or a line end before it";
    else if (t.type == T_DELIMITER && t.text == "(") m += "; a name followed by '(' is no function";
    say_at(t, m);
    // A statement's word is still read as one, so that its block closes.
    return word ? k : skip_line(k);
}

size_t Unit::keyword_statement(size_t k) {
    const Tok& t = tok(k);
    const StatementForm* f = form_of(t.code);
    // An '=' or '[' behind a keyword means that the script uses it as a variable. Testing this
    // first gives the clearer message before the keyword's own form is considered.
    if ((is(k + 1, '=') || (is(k + 1, '[') && after(k) == '[')) && t.code != TK_LABEL) {
        say_at(t, "Keyword used as a name: '" + t.text + "' is a keyword and cannot name a variable");
        return skip_line(k);
    }
    if (!f || f->form == Form::kNoStatement) {
        say_at(t, "unknown statement: '" + t.text + "' starts no statement");
        return skip_line(k);
    }
    if (f->form == Form::kFunction) {
        say_at(t, "unknown statement: '" + t.text + "' is a function, and its value is lost here");
        return skip_line(k);
    }
    switch (t.code) {
    case TK_ENDIF:
        // An endif claimed by a one-line if leaves the stack alone, and one with nothing open
        // passes without a message.
        if (!line_endifs_.count(k) && !ifs_.empty()) ifs_.pop_back();
        return k + 1;
    case TK_ELSE: {
        // Reached from the true part, it skips to its endif, which must
        // come before the end of the part or the subroutine.
        size_t j = k + 1;
        // Looks ahead without moving the walk: the statements of the false part are still checked
        // one by one afterwards.
        while (tok(j).code != TK_ENDIF && tok(j).code != TK_END && tok(j).code != TK_RETURN && tok(j).code != TK_EOT)
            ++j;
        if (tok(j).code != TK_ENDIF) {
            say_at(t, "Use IF - THEN - ELSE - ENDIF: this else has no endif before " + shown(tok(j)));
            if (!ifs_.empty()) ifs_.pop_back();  // named once, at its else
        }
        return k + 1;
    }
    case TK_NEXT:
        if (fors_.empty()) say_at(t, "NEXT without FOR: no for is open here");
        else fors_.pop_back();
        // A name behind next is harmless if it starts a statement of its own, such as "next a =
        // 1". Otherwise the script probably names the loop, as in "next i", and the rest is
        // skipped.
        if (tok(k + 1).type == T_VARIABLE && !is(k + 2, '=') && !is(k + 2, '[') && !statement_word_here(k + 1)) {
            say_at(tok(k + 1),
                   "Syntax error: next takes no loop name; '" + tok(k + 1).text + "' is read as the next statement");
            return skip_line(k + 1);
        }
        return k + 1;
    default: break;
    }
    switch (f->form) {
    case Form::kBare: return k + 1;
    case Form::kArgs:
    case Form::kOptionalArgs: {
        const size_t end = args_statement(k, *f, t.text.c_str());
        // The argument check has only looked at the name's type. follow_play tests for itself that
        // a literal stands there, since it is called after a faulty statement as well.
        if (t.code == TK_PLAY || t.code == TK_LPLAY || t.code == TK_SPLAY) follow_play(k, t.code);
        return end;
    }
    default: return own_statement(k, t.code);
    }
}

// A statement of the form word(arguments).
bool Unit::closes_arguments(size_t j, const std::string& what) {
    if (is(j, ')')) return true;
    if (!boundary(j) && !bracket_lines_.count(line_of(tok(j).at)))
        say_at(tok(j), "Syntax error: " + shown(tok(j)) + " in the arguments of '" + what + "'");
    return false;
}

size_t Unit::args_statement(size_t k, const StatementForm& f, const char* what) {
    if (!is(k + 1, '(')) {
        if (f.form == Form::kOptionalArgs) return k + 1;
        say_at(tok(k + 1), std::string("Symbol '(' or ')' expected: '") + what +
                               "' takes its arguments in "
                               "parentheses");
        return skip_line(k);
    }
    size_t j = k + 2;
    int count = 0;
    // Token indexes at which the arguments start; the test of poly needs to see the first one
    // again.
    std::vector<size_t> starts;
    if (!is(j, ')')) {
        for (;;) {
            if (boundary(j)) break;  // the bracket check names the '('
            starts.push_back(j);
            const int before = said_;
            j = argument(j, argument_kind(f, count), what, count);
            // A reported argument ends the check of this statement, because the count and the
            // closing bracket would only produce follow-on messages.
            if (said_ > before) return skip_line(j);
            ++count;
            if (is(j, ',')) {
                ++j;
                continue;
            }
            break;
        }
    }
    if (!closes_arguments(j, what)) return skip_line(j);
    const size_t end = j + 1;
    const char code = f.code;
    if (code == TK_POLY) {
        const Tok& n = tok(starts.empty() ? k : starts[0]);
        // The first argument is known only if it is a single token of digits. In "poly(3+1, ..."
        // the number is followed by an operator, so just the odd or even test applies.
        const bool literal = !starts.empty() && n.type == T_NUMBER &&
                             (is(starts[0] + 1, ',') || is(starts[0] + 1, ')')) &&
                             std::strspn(n.text.c_str(), "0123456789") == n.text.size();
        if (count == 0) {
            say_at(tok(k + 1), "Wrong arguments number: 'poly' takes the count of points, then their coordinates");
        } else if (literal) {
            const long points = std::strtol(n.text.c_str(), nullptr, 10);
            // One argument for the count and two for each point: "poly(3, ..." needs 1 + 2 * 3 = 7
            // arguments in all.
            if (points > kMaxPolyPoints || 1 + 2 * points != count)
                say_at(tok(k + 1), "Wrong arguments number: 'poly' of " + plural(int(points), "point", "points") +
                                       " takes " + std::to_string(1 + 2 * points) + " arguments, not " +
                                       std::to_string(count));
        } else if (count % 2 == 0) {
            say_at(tok(k + 1), "Wrong arguments number: 'poly' takes the count, then two coordinates for each "
                               "point, so an odd number of arguments, not " +
                                   std::to_string(count));
        }
    } else if (count < f.min_args || count > f.max_args) {
        // The wording follows the range: 2 to 2 gives "2 arguments", 2 to 3 gives "2 or 3
        // arguments", and 2 to 5 gives "from 2 to 5 arguments".
        std::string want =
            f.min_args == f.max_args ? plural(f.min_args, "argument", "arguments")
            : f.max_args == f.min_args + 1
                ? std::to_string(f.min_args) + " or " + plural(f.max_args, "argument", "arguments")
                : "from " + std::to_string(f.min_args) + " to " + std::to_string(f.max_args) + " arguments";
        say_at(tok(k + 1),
               std::string("Wrong arguments number: '") + what + "' takes " + want + ", not " + std::to_string(count));
    }
    // A ';' right after the bracket belongs to write and is taken here; otherwise it would be
    // reported as starting no statement.
    if (code == TK_WRITE && is(end, ';')) return end + 1;
    return end;
}

void Unit::wrong_kind(size_t k, const char* what, int index, const char* wanted) {
    // index counts from 0 as in the argument loops, while the message counts from 1.
    say_at(tok(k), "Wrong argument type: argument " + std::to_string(index + 1) + " of '" + what + "' must be " +
                       wanted + ", not " + shown(tok(k)));
}

// One argument of a statement or function, of kind letter kind.
size_t Unit::argument(size_t k, char kind, const char* what, int index) {
    const Tok& t = tok(k);
    // For arguments that must be one token. The token has to fit, and then a ',' or ')' or a
    // boundary has to follow, so a variable passes while "a+1" in its place is reported and read
    // past as an expression.
    auto single = [&](bool ok, const char* wanted) {
        if (!ok) {
            if (t.type == T_KEYWORD) say_at(t, "Keyword used as a name: '" + t.text + "' is a keyword");
            else wrong_kind(k, what, index, wanted);
            // An expression in its place: read past it.
            if (t.type == T_NUMBER || t.type == T_VARIABLE || is(k, '-') || is(k, '(')) return expression(k).end;
            return k + 1;
        }
        if (!is(k + 1, ',') && !is(k + 1, ')') && !boundary(k + 1)) {
            wrong_kind(k, what, index, wanted);
            return expression(k).end;
        }
        return k + 1;
    };
    switch (kind) {
    case 'n': {
        // A lone string is caught before expression sees it, which gives the message with the
        // argument's number and what was wanted.
        if (t.type == T_STRING && binary_level(k + 1) == 0) {
            wrong_kind(k, what, index, "a number");
            return k + 1;
        }
        const Value v = expression(k);
        if (v.ok && v.kind == Kind::kText) wrong_kind(k, what, index, "a number");
        return v.end;
    }
    case 'x':
    case 'e':
        if (t.type == T_STRING && binary_level(k + 1) == 0) return k + 1;
        return expression(k).end;
    case 's':
    case 't': return single(t.type == T_STRING || t.type == T_VARIABLE, "a string literal or a string variable");
    case 'p': return single(t.type == T_STRING, "the script's name as a string literal");
    case 'v':
    case 'h': return single(t.type == T_VARIABLE, "the name of a variable");
    case 'a': return single(t.type == T_VARIABLE, "the name of an array");
    case 'f': {
        // A font's name is written without quotes and may start with a digit, in which case the
        // lexer calls it a number. Only a token made entirely of digits and dots is refused, so
        // "8x13" passes and "12.5" does not.
        const bool plain_number = t.type == T_NUMBER && std::strspn(t.text.c_str(), "0123456789.") == t.text.size();
        const bool ok =
            !plain_number && (t.type == T_VARIABLE || t.type == T_STRING || t.type == T_NUMBER || t.type == T_KEYWORD);
        if (!ok) {
            wrong_kind(k, what, index, "a font file name");
            return k + 1;
        }
        return k + 1;
    }
    default: return expression(k).end;  // past the last kind: read, and counted
    }
}

size_t Unit::own_statement(size_t k, char code) {
    const Tok& t = tok(k);
    switch (code) {
    case TK_IF: return if_statement(k);
    case TK_FOR: return for_statement(k);
    case TK_PRINT: return print_statement(k);
    case TK_INPUT: return input_statement(k);
    case TK_DELETE: return names_statement(k, "delete");
    case TK_LOCAL:
        // In a script without an end, first_end_ lies past every token, so each local in it is
        // reported.
        if (k < first_end_) say_at(t, "LOCAL outside a subroutine: local names belong to a subroutine's call");
        return names_statement(k, "local");
    case TK_WHILE: {
        const Value v = expression(k + 1);
        if (v.ok && boundary(k + 1)) say_at(tok(k + 1), "Not an expression: while needs a condition");
        // The loop is opened before its condition is judged. A faulty condition then gives its own
        // message and does not make the matching wend look like a stray one.
        whiles_.push_back({k, ""});
        if (!v.ok) return skip_line(v.end);
        return after_expression(v.end);
    }
    case TK_WEND:
        if (whiles_.empty()) say_at(t, "WEND without WHILE: no while is open here");
        else whiles_.pop_back();
        return k + 1;
    case TK_CONTINUE: return k + 1;
    case TK_BREAK: {
        if (tok(k + 1).type == T_VARIABLE && !statement_word_here(k + 1)) {
            const std::string& name = tok(k + 1).text;
            const bool open = std::any_of(fors_.begin(), fors_.end(), [&](const Open& o) { return o.name == name; });
            // Complains only when some for is open, none of them has this name and no while is
            // open. In any other case a break with a name passes.
            if (!fors_.empty() && !open && whiles_.empty())
                say_at(tok(k + 1), "break " + name + ": no for loop of '" + name + "' is open here");
            return k + 2;
        }
        if (tok(k + 1).type == T_KEYWORD)
            say_at(tok(k + 1), "Keyword used as a name: '" + tok(k + 1).text + "' is a keyword");
        return k + 1;
    }
    case TK_GOTO: {
        const Tok& name = tok(k + 1);
        if (name.type != T_VARIABLE) {
            say_at(name, "Wrong argument type: goto needs the name of a label, not " + shown(name));
            return skip_line(k);
        }
        if (!find(name.text)) say_at(name, "Undefined subroutine: no label '" + name.text + "' to go to");
        return k + 2;
    }
    case TK_RETURN: {
        const Tok& n = tok(k + 1);
        if (boundary(k + 1)) return k + 1;
        if (n.type == T_DELIMITER) {
            if (n.text == "(")
                say_at(n, "Syntax error: 'return (...)' returns no value, for a value is taken only when no "
                          "delimiter follows return; write 'return a'");
            // Another delimiter behind return is skipped with its line and without a message.
            return skip_line(k);
        }
        if (n.type == T_STRING && binary_level(k + 2) == 0) return k + 2;
        const Value v = expression(k + 1);
        if (!v.ok) return skip_line(v.end);
        return after_expression(v.end);
    }
    default: break;
    }
    const StatementForm* f = form_of(code);
    if (f && (f->form == Form::kArgs || f->form == Form::kOptionalArgs)) return args_statement(k, *f, t.text.c_str());
    return k + 1;
}

// A chart word of kChartWords: a statement of arguments.
size_t Unit::chart_statement(size_t k, char code) {
    const StatementForm* f = form_of(code);
    if (!f) return skip_line(k);
    const size_t end = args_statement(k, *f, tok(k).text.c_str());
    // show_legend takes the point's x and y only for where 0, and then needs them.
    if (code == TK_SHOW_LEGEND && is(k + 1, '(')) {
        // args_statement returns only the end, so the arguments are counted again here. Commas
        // inside nested brackets do not count, and three commas at depth 0 make 3 + 1 = 4
        // arguments.
        int count = 0;
        bool at_point = false, known = false;
        int depth = 0;
        for (size_t j = k + 2; j < end && !line_end(j); ++j) {
            if (is(j, '(') || is(j, '[')) ++depth;
            if (is(j, ')') || is(j, ']')) {
                if (depth == 0) break;
                --depth;
            }
            if (depth == 0 && is(j, ',')) ++count;
            // where is known only if it is a single number. For a variable or an expression both 4
            // and 6 arguments pass, and 5 is wrong in any case.
            if (j == k + 2 && tok(j).type == T_NUMBER && (is(j + 1, ',') || is(j + 1, ')'))) {
                known = true;
                at_point = tok(j).text == "0";
            }
        }
        ++count;
        if (count == 5 || (known && at_point && count != 6) || (known && !at_point && count != 4))
            say_at(tok(k + 1), std::string("Wrong arguments number: 'show_legend' takes 4 arguments, or 6 with the "
                                           "point's x and y when where is 0, not ") +
                                   std::to_string(count));
    }
    return end;
}

size_t Unit::if_statement(size_t k) {
    const Tok& t = tok(k);
    if (boundary(k + 1)) {
        say_at(tok(k + 1), "Not an expression: if needs a condition");
        return skip_line(k);
    }
    const Value v = expression(k + 1);
    if (!v.ok) return skip_line(v.end);
    if (tok(v.end).code != TK_THEN) {
        say_at(tok(v.end), "Expected THEN operator: " + shown(tok(v.end)) + " where the condition's then belongs");
        return skip_line(v.end);
    }
    const size_t then = v.end;
    // Nothing behind then, or a ':' or a line comment, makes a block. A block comment is no line
    // end, so with one there the if counts as a one-line if.
    if (line_end(then + 1)) {
        ifs_.push_back({k, ""});  // a block: it needs its endif
        return then + 1;
    }
    // One line: an endif on the line ends it; without one the skip of a
    // false condition goes to the first else or endif after it (the rule
    // of the language), which must exist.
    bool closed = false;
    for (size_t j = then + 1; !line_end(j); ++j)
        if (tok(j).code == TK_ENDIF || tok(j).code == TK_ELSE) closed = true;
    if (!closed) {
        // The search runs on over the following lines up to the end of the text, and either word
        // found on the way is enough.
        size_t j = then + 1;
        while (tok(j).code != TK_ENDIF && tok(j).code != TK_ELSE && tok(j).code != TK_EOT) ++j;
        if (tok(j).code == TK_EOT)
            say_at(t, "Use IF - THEN - ELSE - ENDIF: no else or endif follows this if, where a false condition "
                      "would skip to");
        return then + 1;
    }
    // Its own endif stays on the line: a block of one line, closed there.
    for (size_t j = then + 1; !line_end(j); ++j)
        if (tok(j).code == TK_ENDIF && line_endifs_.insert(j).second) break;
    return then + 1;
}

size_t Unit::for_statement(size_t k) {
    const Tok& name = tok(k + 1);
    if (name.type != T_VARIABLE) {
        if (name.type == T_KEYWORD)
            say_at(name, "Keyword used as a name: '" + name.text + "' cannot be a loop variable");
        else say_at(name, "Not a variable: for needs the name of its loop variable, not " + shown(name));
        // Opened with an empty name, so that the loop's next still finds a for to close.
        fors_.push_back({k, ""});
        return skip_line(k);
    }
    if (name.text.size() > kMaxName)
        say_at(name, "Out of range: the loop variable name '" + name.text + "' is longer than " +
                         std::to_string(kMaxName) + " characters");
    // The name is stored for break. The loop counts as open from here on, even if its limits turn
    // out to be faulty.
    fors_.push_back({k, name.text});
    if (!is(k + 2, '=')) {
        say_at(tok(k + 2), "Symbol '=' expected: " + shown(tok(k + 2)) + " after the loop variable");
        return skip_line(k);
    }
    const Value start = expression(k + 3);
    if (!start.ok) return skip_line(start.end);
    if (tok(start.end).code != TK_TO) {
        say_at(tok(start.end), "Expected TO operator: " + shown(tok(start.end)) + " where to belongs");
        return skip_line(start.end);
    }
    const Value limit = expression(start.end + 1);
    if (!limit.ok) return skip_line(limit.end);
    const Tok& after_limit = tok(limit.end);
    // step comes from the lexer as an ordinary name, which is no operator, so the limit's
    // expression stops in front of it.
    if (after_limit.type == T_VARIABLE && after_limit.text == "step") {
        const Value step = expression(limit.end + 1);
        if (!step.ok) return skip_line(step.end);
        return after_expression(step.end);
    }
    return after_expression(limit.end);
}

// Goes round once for each item: first any '{...}' groups, then the value, then a separator. Only
// ',' or ';' leads to another round, and a line end behind a separator ends the statement quietly.
size_t Unit::print_statement(size_t k) {
    size_t j = k + 1;
    for (;;) {
        if (tok(j).code == TK_EOL || tok(j).code == TK_EOT) return j + 1;
        while (is(j, '{')) {
            ++j;
            if (tok(j).type == T_VARIABLE && tok(j).text == "tab") {
                j = expression(j + 1).end;
            } else if (tok(j).type == T_STRING) {
                // The group's string is the format for a number, so it must hold one conversion;
                // the test is one_double_format, the same as for str.
                if (!one_double_format(tok(j).text))
                    say_at(tok(j), "Wrong argument type: a print format holds exactly one number conversion "
                                   "(such as %6.2f), not " +
                                       shown(tok(j)));
                ++j;
            }
            // Whatever else stands in the group is passed over without being checked.
            while (!is(j, '}')) {
                if (line_end(j)) return j + 1;  // the bracket check names the '{'
                ++j;
            }
            ++j;
        }
        if (tok(j).code == TK_EOL || tok(j).code == TK_EOT) return j + 1;
        if (tok(j).type == T_COMMENT) {
            say_at(tok(j), "Syntax error: a comment after a print item; put the comment on a line of its own");
            return skip_line(j);
        }
        if (tok(j).type == T_STRING && binary_level(j + 1) == 0) {
            ++j;
        } else {
            const Value v = expression(j);
            if (!v.ok) return skip_line(v.end);
            j = v.end;
        }
        if (is(j, ';') || is(j, ',')) {
            ++j;
            continue;
        }
        if (tok(j).code == TK_EOL || tok(j).code == TK_EOT) return j + 1;
        if (tok(j).type == T_COMMENT) {
            say_at(tok(j), "Syntax error: a comment after a print item; put the comment on a line of its own");
        } else if (is(j, '{')) {
            say_at(tok(j), "Syntax error: a '{' group right after a print item; put ',' before it");
        } else if (!(is(j, ')') && bracket_lines_.count(line_of(tok(j).at)))) {
            say_at(tok(j), "Syntax error: " + shown(tok(j)) +
                               " after a print item; separate the items with ',' "
                               "or ';'");
        }
        return skip_line(j);
    }
}

size_t Unit::input_statement(size_t k) {
    size_t j = k + 1;
    // A string first is the prompt, and a ',' must part it from the variable. Adding 2 steps over
    // both.
    if (tok(j).type == T_STRING) {
        if (!is(j + 1, ',')) {
            say_at(tok(j + 1), "Syntax error: ',' between input's prompt and its variable, not " + shown(tok(j + 1)));
            return skip_line(j);
        }
        j += 2;
    }
    if (tok(j).type != T_VARIABLE) {
        if (tok(j).type == T_KEYWORD) say_at(tok(j), "Keyword used as a name: '" + tok(j).text + "' is a keyword");
        else say_at(tok(j), "Wrong argument type: input needs the name of a variable, not " + shown(tok(j)));
        return skip_line(j);
    }
    if (is(j + 1, '[')) {
        const Value index = expression(j + 2);
        if (!is(index.end, ']')) return skip_line(index.end);
        return index.end + 1;
    }
    return j + 1;
}

// delete a, b and local a, b: names separated by commas to the line end.
size_t Unit::names_statement(size_t k, const char* what) {
    size_t j = k + 1;
    for (;;) {
        const Tok& n = tok(j);
        if (n.type != T_VARIABLE) {
            if (n.type == T_KEYWORD) say_at(n, "Keyword used as a name: '" + n.text + "' is a keyword");
            else say_at(n, std::string("Not a variable: ") + what + " takes names, not " + shown(n));
            return skip_line(j);
        }
        ++j;
        if (boundary(j)) return j + 1;
        if (!is(j, ',')) {
            say_at(tok(j), std::string("Syntax error: ") + shown(tok(j)) + " in " + what +
                               "'s names; separate them "
                               "with ','");
            return skip_line(j);
        }
        ++j;
    }
}

// A definition @name(p1, p2): only names.
size_t Unit::definition(size_t k) {
    size_t j = k + 2;
    if (!is(j, '(')) {
        // A definition without parentheses is accepted when nothing follows the name, and counts
        // as taking no parameters.
        if (!boundary(j)) say_at(tok(j), "Symbol '(' or ')' expected: a subroutine's parameters go in parentheses");
        return skip_line(k);
    }
    // Values among the parameters: a call that the label scan takes for a
    // definition, as it takes every '@' after the first end.
    for (size_t q = j + 1; !is(q, ')') && !line_end(q); ++q) {
        const Tok& p = tok(q);
        if (p.type == T_NUMBER || p.type == T_STRING || (p.type == T_DELIMITER && !is(q, ','))) {
            say_at(tok(k + 1), "Syntax error: '@" + tok(k + 1).text + "(...)' comes after the script's first end (" +
                                   line_name(tok(first_end_ - 1).at, tok(k).at) +
                                   "), where the label scan takes every '@' for a definition, so this call reads "
                                   "as one; end the main part early with goto to a label before its end");
            return skip_line(k);
        }
    }
    int n = 0;
    for (++j; !is(j, ')') && !line_end(j); ++j) {
        const Tok& p = tok(j);
        if (p.type == T_VARIABLE) {
            // The exact comparison reports the eleventh parameter once and says nothing at the
            // twelfth.
            if (++n == kMaxArguments + 1)
                say_at(p, "Wrong arguments number: a subroutine takes at most " + std::to_string(kMaxArguments) +
                              " parameters");
            if (!is(j + 1, ',') && !is(j + 1, ')'))
                say_at(tok(j + 1), "Syntax error: " + shown(tok(j + 1)) + " among the parameters");
        } else if (p.type == T_KEYWORD) {
            say_at(p, "Keyword used as a name: '" + p.text + "' cannot name a parameter");
        } else if (!is(j, ',')) {
            say_at(p, "Not a variable: a parameter is a name, not " + shown(p));
        }
    }
    // What follows the ')' is read as the next statement, so a body may start on the line of its
    // definition.
    return is(j, ')') ? j + 1 : j;
}

// ------------------------------------------------------------ expressions

Unit::Value Unit::expression(size_t k, int min_level) {
    Value v = operand(k);
    if (!v.ok) return v;
    for (;;) {
        const int level = binary_level(v.end);
        if (level == 0 || level < min_level) return v;
        const Tok& op = tok(v.end);
        Value r = operand(v.end + 1);
        if (!r.ok) return r;
        // '+' is the one operator that accepts texts, which is why it is kept apart in the tests
        // of kind.
        const bool plus = op.text == "+";
        if ((v.kind == Kind::kText || r.kind == Kind::kText) && !plus) {
            say_at(op, "Wrong argument type: a text is no operand of " + shown(op) + "; compare texts with strcmp");
            return Value{r.end, Kind::kUnknown, false};
        }
        if (plus && ((v.kind == Kind::kText && r.kind == Kind::kNumber) ||
                     (v.kind == Kind::kNumber && r.kind == Kind::kText))) {
            say_at(op, "Wrong argument type: '+' joins two texts or adds two numbers, not a text and a number; "
                       "write str(x)");
            return Value{r.end, Kind::kUnknown, false};
        }
        v.end = r.end;
        // "a" + "b" is a text, s + "b" stays unknown because s may hold anything, and every other
        // accepted combination, comparisons included, gives a number.
        v.kind = plus && v.kind == Kind::kText && r.kind == Kind::kText           ? Kind::kText
                 : plus && (v.kind == Kind::kUnknown || r.kind == Kind::kUnknown) ? Kind::kUnknown
                                                                                  : Kind::kNumber;
    }
}

Unit::Value Unit::operand(size_t k) {
    bool sign = false;
    // A single sign is allowed. A second one falls through to the default case and is reported as
    // no value.
    if (is(k, '-') || is(k, '+') || is(k, '!')) {
        sign = true;
        ++k;
    }
    const Tok& t = tok(k);
    Value v{k + 1, Kind::kUnknown, true};
    switch (t.type) {
    case T_NUMBER: v.kind = Kind::kNumber; break;
    case T_STRING:
        v.kind = Kind::kText;
        if (sign) {
            say_at(tok(k - 1), "Wrong argument type: a sign before a text");
            v.ok = false;
        }
        break;
    case T_VARIABLE:
        // The '[' must touch the name. With a blank between them the name stands alone, and the
        // '[' is left for the caller to report.
        if (after(k) == '[') {
            const Value index = expression(k + 2, 3);
            if (!index.ok) return index;
            if (!is(index.end, ']')) {
                if (binary_level(index.end) > 0)
                    say_at(tok(index.end), "Symbol '[' or ']' expected: a comparison or & | inside '[ ]' needs "
                                           "parentheses");
                else if (!bracket_lines_.count(line_of(tok(index.end).at)))
                    say_at(tok(index.end), "Symbol '[' or ']' expected: " + shown(tok(index.end)) + " in the index");
                return Value{index.end, Kind::kUnknown, false};
            }
            v.end = index.end + 1;
            v.kind = Kind::kNumber;
        } else if (after(k) == '(' && function_row(t.text.c_str(), t.text.size())) {
            // A name that is used as a variable somewhere in the script loses its meaning as a
            // function throughout the script, even at places before that use.
            if (variables_.count(t.text)) {
                // The variable, as the script uses the name so elsewhere; an
                // empty "()" after it is read as nothing (time = 2 : x = time()).
                if (is(k + 2, ')')) return Value{k + 3, Kind::kUnknown, true};
                say_at(t, "Syntax error: '" + t.text +
                              "' is a variable in this script (named without '(' "
                              "elsewhere), so '" +
                              t.text +
                              "(...)' reads the variable, "
                              "not the function");
                return Value{k + 1, Kind::kUnknown, false};
            }
            v.end = name_function(k);
            // 0 can mean failure because a function call ends at least one token behind its start.
            if (v.end == 0) return Value{k + 1, Kind::kUnknown, false};
            v.kind = function_row(t.text.c_str(), t.text.size())->result == quaverna::Kind::kText ? Kind::kText
                                                                                                  : Kind::kNumber;
        } else if (is(k + 1, '(') && after(k) == '(') {
            say_at(t, "Syntax error: no function is named '" + t.text + "'");
            return Value{k + 1, Kind::kUnknown, false};
        }
        break;
    case T_KEYWORD: {
        const StatementForm* f = form_of(t.code);
        // These four keywords give a value although their form in the table is not that of a
        // function, so they are let through by code.
        const bool file_function = t.code == TK_EOF || t.code == TK_READ || t.code == TK_FILELEN || t.code == TK_GETPOS;
        if (!f || (f->form != Form::kFunction && !file_function)) {
            say_at(t, "Keyword used as a name: '" + t.text + "' is a keyword, not a value");
            return Value{k + 1, Kind::kUnknown, false};
        }
        v.end = keyword_function(k);
        if (v.end == 0) return Value{k + 1, Kind::kUnknown, false};
        v.kind = Kind::kNumber;
        break;
    }
    case T_MARK:
        if (t.code == TK_SUB) {
            // A call that failed has mostly returned its line's end. ok stays true, and the
            // expression stops there because a line end is no operator.
            v.end = call(k);
            v.kind = Kind::kNumber;
            break;
        }
        [[fallthrough]];
    default:
        if (is(k, '(')) {
            Value inner = expression(k + 1);
            if (!inner.ok) return inner;
            if (!is(inner.end, ')')) {
                if (!bracket_lines_.count(line_of(tok(inner.end).at)))
                    say_at(tok(inner.end),
                           "Symbol '(' or ')' expected: " + shown(tok(inner.end)) + " where ')' closes the '('");
                return Value{inner.end, Kind::kUnknown, false};
            }
            inner.end += 1;
            // k was moved past the sign, so the sign itself is at k - 1. This catches a sign
            // before a text in parentheses, where the string case above does not apply.
            if (sign && inner.kind == Kind::kText) {
                say_at(tok(k - 1), "Wrong argument type: a sign before a text");
                inner.ok = false;
            }
            return inner;
        }
        if (t.type == T_DELIMITER && t.text == " ") say_at(t, kBlankAfterContinuation);
        else if (!(is(k, ')') && bracket_lines_.count(line_of(t.at))))
            say_at(t, "Not an expression: " + shown(t) + " where a value belongs");
        return Value{k, Kind::kUnknown, false};
    }
    return v;
}

// A keyword function at k: sin(x), strcmp(a, b), eof(h). Returns where it
// ends, or 0 after a message.
size_t Unit::keyword_function(size_t k) {
    const Tok& t = tok(k);
    const StatementForm* f = form_of(t.code);
    if (!is(k + 1, '(')) {
        say_at(tok(k + 1), "Symbol '(' or ')' expected: the function '" + t.text +
                               "' takes its argument in "
                               "parentheses");
        return 0;
    }
    size_t j = k + 2;
    // The file functions have no usable count of arguments in their form here, so they are given
    // exactly one argument, of kind 'h'.
    const bool file_function = f->form != Form::kFunction;
    const int max = file_function ? 1 : f->max_args;
    int count = 0;
    if (!is(j, ')')) {
        for (;;) {
            if (boundary(j)) return 0;
            const char kind = file_function ? 'h' : argument_kind(*f, count);
            // For these functions the first token alone decides. sin(0-30) starts with a number
            // and passes, while sin(-30) is stopped at its sign before the argument is read.
            if ((t.code == TK_SIN || t.code == TK_COS || t.code == TK_LG) && tok(j).type != T_VARIABLE &&
                tok(j).type != T_NUMBER) {
                say_at(tok(j), "Not an expression: the argument of " + t.text +
                                   " starts with a number or a name (write " + t.text + "(0-30), not " + t.text +
                                   "(-30))");
                return 0;
            }
            const int before = said_;
            j = argument(j, kind, t.text.c_str(), count);
            if (said_ > before) return 0;
            ++count;
            if (is(j, ',')) {
                ++j;
                continue;
            }
            break;
        }
    }
    if (!closes_arguments(j, t.text)) return 0;
    const int min = file_function ? 1 : f->min_args;
    // A wrong count is reported, but the end is known, so the expression goes on with a number as
    // the result.
    if (count < min || count > max)
        say_at(tok(k + 1), "Wrong arguments number: '" + t.text + "' takes " + plural(max, "argument", "arguments") +
                               ", not " + std::to_string(count));
    return j + 1;
}

// A function of the language's function table at k: len(s), mid(s, 1, 2).
size_t Unit::name_function(size_t k) {
    const Tok& t = tok(k);
    const FunctionRow* f = function_row(t.text.c_str(), t.text.size());
    size_t j = k + 2;
    int count = 0;
    if (!is(j, ')')) {
        for (;;) {
            if (boundary(j)) return 0;
            // The table holds the kinds of three arguments, and the test on count keeps the index
            // inside it. Any further argument is read as a number and shows up in the count below.
            const bool text = count < 3 && f->args[count] == quaverna::Kind::kText;
            if (text) {
                // The second argument of str is its format. Only a literal can be tested; a format
                // held in a variable passes.
                if (f->code == FN_STR && count == 1 && tok(j).type == T_STRING && binary_level(j + 1) == 0 &&
                    !one_double_format(tok(j).text))
                    say_at(tok(j), "Wrong argument type: a format of str holds exactly one number conversion (such "
                                   "as %5.1f), not " +
                                       shown(tok(j)));
                if (tok(j).type == T_STRING && binary_level(j + 1) == 0) {
                    j = j + 1;
                } else {
                    const Value v = expression(j);
                    if (!v.ok) return 0;
                    // Only a value known to be of the other kind is reported, so a plain variable
                    // fits a text and a number alike.
                    if (v.kind == Kind::kNumber) wrong_kind(j, t.text.c_str(), count, "a text");
                    j = v.end;
                }
            } else {
                if (tok(j).type == T_STRING && binary_level(j + 1) == 0) {
                    wrong_kind(j, t.text.c_str(), count, "a number");
                    j = j + 1;
                } else {
                    const Value v = expression(j);
                    if (!v.ok) return 0;
                    if (v.kind == Kind::kText) wrong_kind(j, t.text.c_str(), count, "a number");
                    j = v.end;
                }
            }
            ++count;
            if (is(j, ',')) {
                ++j;
                continue;
            }
            break;
        }
    }
    if (!closes_arguments(j, t.text)) return 0;
    if (count < f->min_args || count > f->max_args) {
        const std::string want = f->min_args == f->max_args ? plural(f->min_args, "argument", "arguments")
                                                            : std::to_string(f->min_args) + " or " +
                                                                  plural(f->max_args, "argument", "arguments");
        say_at(tok(k + 1), "Wrong arguments number: '" + t.text + "' takes " + want + ", not " + std::to_string(count));
    }
    return j + 1;
}

// A call @name(arguments) at k, as a statement or in an expression:
// returns where it ends. The arguments are counted as the interpreter
// counts them: a sign or a parenthesis before one is skipped.
size_t Unit::call(size_t k) {
    const Tok& name = tok(k + 1);
    if (name.type != T_VARIABLE) {
        say_at(name, "Wrong argument type: '@' needs the name of a subroutine, not " + shown(name));
        return skip_line(k);
    }
    const Entry* e = find(name.text);
    // Reading goes on after an unknown name, so faults in the arguments are still found. The test
    // of the count below is skipped, since e is null.
    if (!e) say_at(name, "Undefined subroutine: no subroutine '" + name.text + "' to call");
    if (!is(k + 2, '(')) {
        say_at(tok(k + 2),
               "Symbol '(' or ')' expected: a call takes its arguments in parentheses: @" + name.text + "()");
        return skip_line(k);
    }
    size_t j = k + 3;
    int count = 0;
    // Ends at the ')' or after ten arguments. If ten have been read and no ')' follows, the test
    // behind the loop reports too many.
    while (!is(j, ')') && count < kMaxArguments) {
        const Tok& a = tok(j);
        if (a.code == TK_EOT) return j;
        if (a.type == T_VARIABLE || a.type == T_NUMBER) {
            const Value v = expression(j);
            j = v.ok ? v.end : skip_line(v.end);
            ++count;
            if (!v.ok) return j;
        } else if (a.type == T_STRING) {
            // A string counts as one argument by itself, and an operator behind it is not joined
            // to it: in @p("a"+b) the '+' is skipped and b counts as a second argument.
            ++count;
            ++j;
        } else {
            // These tokens would be skipped as a sign is, leaving the wrong value to be read, so
            // they are reported instead.
            if (a.type == T_KEYWORD || is(j, '(') || a.type == T_MARK) {
                say_at(a, "Syntax error: an argument of a call that starts with " + shown(a) +
                              " is read from after it; compute it into a variable first");
                return skip_line(j);
            } else if (a.code == TK_EOL && !bracket_lines_.count(line_of(tok(k).at)))
                say_at(tok(k + 2), "Symbol '(' or ')' expected: the call's ')' is not on its line");
            // In @f(-3, 4) the '-' is passed over, 3 is the first argument, the comma is passed
            // over and 4 is the second, which makes 2.
            ++j;  // a comma or a sign: skipped, not counted
        }
    }
    if (!is(j, ')')) {
        say_at(tok(j), "Wrong arguments number: a call passes at most " + std::to_string(kMaxArguments) + " arguments");
        return skip_line(j);
    }
    if (e && !e->sub) {
        say_at(name, "Undefined subroutine: '" + name.text + "' is a label, not a subroutine");
    } else if (e) {
        const int params = parameter_count(e->token);
        // Both counts stop at ten, so this compares only what the call can really pass.
        if (params != count)
            say_at(tok(k), "Wrong arguments number: @" + name.text + " takes " +
                               plural(params, "argument", "arguments") + " (" + line_name(tok(e->token).at, tok(k).at) +
                               "), not " + std::to_string(count));
    }
    return j + 1;
}

// ---------------------------------------------------------------- plays

void Unit::follow_play(size_t k, char code) {
    const Tok& arg = tok(k + 2);
    if (!is(k + 1, '(') || arg.type != T_STRING) return;
    // Where the literal is in its own source.
    const Segment* seg = nullptr;
    for (const Segment& s : segments_)
        if (arg.at >= s.begin && arg.at < s.end) seg = &s;
    // A play inside the borrowed section is followed when the caller's own text is checked, so it
    // is left out here.
    if (!seg || !seg->own) return;
    const Source& from = *seg->source;
    const size_t from_offset = seg->source_offset + (arg.at - seg->begin);
    // The caller's subroutine section: all after its first end.
    std::string section;
    const Source* section_source = nullptr;
    size_t section_offset = 0;
    if (code != TK_PLAY && first_end_ < toks_.size()) {
        // first_end_ - 1 is the end token itself. The section starts with the character right
        // behind that word, so it normally begins with a line end.
        const size_t start = tok(first_end_ - 1).end;
        section = text_.substr(start);
        for (const Segment& s : segments_)
            if (start >= s.begin && start < s.end) {
                section_source = s.source;
                section_offset = s.source_offset + (start - s.begin);
            }
        // Without a source the section's lines could not be named, so it is dropped.
        if (!section_source) section.clear();
    }
    if (code == TK_SPLAY) {
        // The 1 steps over the opening quote, because splay places its segment on the literal's
        // first character. play keeps the quote's own offset, as its messages point at the literal
        // as a whole.
        c_.splay(arg.text, from, from_offset + 1, section, section_source, section_offset);
        return;
    }
    c_.play(arg.text, from, from_offset, section, section_source, section_offset, code == TK_LPLAY, *this, k);
}

}  // namespace

// ------------------------------------------------------------------ entries

std::vector<CheckMessage> check_files(const std::vector<std::string>& paths, const CheckOptions& options) {
    // One Checker serves all the paths, so a script played by several of them gives each of its
    // messages once.
    Checker c(options);
    for (const std::string& p : paths) c.file(p);
    return c.take();
}

// Checks a text held in memory. The name appears in the messages and is also the place from which
// locate looks for played scripts.
std::vector<CheckMessage> check_source(std::string_view source, const std::string& name, const CheckOptions& options) {
    Checker c(options);
    c.source(source, name);
    return c.take();
}

int run_check(const std::vector<std::string>& paths, const std::function<void(const std::string&)>& out,
              const CheckOptions& options) {
    const std::vector<CheckMessage> m = check_files(paths, options);
    for (const CheckMessage& x : m) out(x.format() + "\n");
    // 0 for no messages and 1 for at least one, so the result can serve as an exit status.
    return m.empty() ? 0 : 1;
}

}  // namespace quaverna
