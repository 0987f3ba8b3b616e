#pragma once
// The script interpreter.
//
// The program text is read directly, one token at a time, at every
// statement; there is no compile step. Errors are raised by number through
// serror, which reports the message once and sets the error flag; from
// then on every routine returns at once and the statement loop unwinds.
//
// Embedding: run_file / run_text (or load_program + basic) run a script;
// a subclass captures the messages by overriding error_report, and stops
// a running script by raising E_USER_BREAK from terminate. A derived
// interpreter adds statements through the own_statement hook of the one
// statement loop (see statement_loop).
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "quaverna/script/qv_error.h"
#include "quaverna/script/slangtab.h"
#include "quaverna/script/var_tab.h"

namespace quaverna {

// The C decimal conversion (no hexadecimal, infinity or NaN forms). With
// overflow given, it is set when the value is too large for a double.
double decimal_value(const char* s, bool* overflow);

// The binary level (1 & |, 2 comparisons, 3 + -, 4 * / %) of an
// operator by its first character.
struct BinaryLevels {
    static constexpr unsigned char kPairs = 0x80;  // two-character tokens count too
    unsigned char level[256] = {};
    BinaryLevels();
};
extern const BinaryLevels kBinaryLevels;

class Slang {
public:
    static constexpr int kTokenSize = 160;    // token text holds at most 159 characters
    static constexpr int kNameSize = 10;      // label and loop names: at most 9 characters
    static constexpr int kStackSize = 25;     // slots 1 ... 24 of each stack are used
    static constexpr int kLabelCount = 100;
    static constexpr size_t kMaxProgram = 32000;  // a script file must be shorter
    static constexpr int kInputLine = 79;     // characters of an input line kept

    Slang();
    virtual ~Slang();
    Slang(const Slang&) = delete;
    Slang& operator=(const Slang&) = delete;

    // The four virtual operations, in this order.
    virtual void interprete();
    virtual void serror(int n);
    // serror naming the line of position p and the token there.
    void serror_at(const char* p, int n);
    // Receives each complete message ("line: 3\nfile: a.vec\nNot a variable\n"
    // "near: nosuchvar\n");
    // writes it to standard output.
    virtual void error_report(const char* message);
    // Called before every statement; empty here.
    virtual void terminate();

    // Reads a script file (string_mode 0) or takes name itself as the
    // program (string_mode 1), pushes its play record and returns the text
    // with CR LF appended; nothing on failure (the error is raised).
    std::optional<std::string> load_program(std::string_view name);
    // Runs a program: the text becomes the interpreter's, labels are
    // scanned, statements run until end, the end of the text or an error.
    // Returns 1 when no error was raised, else 0.
    int basic(std::string program);

    // A fresh run of a file or of a source held in memory (named name in
    // messages): forgets the play records of an earlier run, then load and
    // basic. Variables of earlier runs stay, as with basic. False on error.
    bool run_file(std::string_view path);
    bool run_text(std::string_view source, std::string_view name = "");

    bool failed() const { return error != 0; }
    VarTable& variables() { return *vars; }
    bool has_text() const { return !text.empty(); }

protected:
    struct PlayRecord {
        std::string name;  // empty for a program held in a string
        int32_t offset = 0;
        // Set for a program held in memory (run_text, splay): a nested
        // script that ends reloads its caller from here.
        bool from_memory = false;
        bool string_program = false;  // a splay program: runs in string_mode 1
        std::string source;
    };
    struct ForRecord {
        char name[kNameSize] = {};
        double limit = 0;
        size_t position = 0;  // offset in the text where the body starts
        int16_t level = 0;    // play_depth of the script that opened it
        Variable* var = nullptr;  // the loop variable, under var_generation
        uint64_t var_generation = 0;
    };
    struct ReturnRecord {
        size_t position = 0;
        int16_t level = 0;
    };
    struct Label {
        char name[kNameSize] = {};
        size_t position = 0;  // offset just after the name in the text
    };

    // ---- tokenizer
    int get_token() {
        if (error) return 0;
        const char* begin = text.c_str();
        // memo_count is 0 while prog reads another buffer than the text.
        size_t at = size_t(prog - begin);
        if (at < memo_count) {
            TokenMemo& m = memo[at];
            if (m.kind == kShort) {
                token_at = prog;
                token_type = m.type;
                token_code = m.code;
                token = m.text;  // decoded once, read in place
                token_len = m.len;
                token_number = m.number;
                prog = begin + m.end;
                cur_memo = &m;
                return token_type;
            }
        }
        return get_token_memo();
    }
    int get_token_memo();  // get_token's other cases
    // Copies the token's text with its NUL to `to`, kTokenSize long. The
    // token lies in a memo's text or in token_buf, so a short one is moved
    // as one block of kShortText bytes, which needs no call to memcpy (in
    // the WebAssembly build a short memcpy is a slow loop).
    static constexpr size_t kShortText = 16;
    void copy_token(char* to) const {
        if (size_t(token_len) < kShortText) std::memcpy(to, token, kShortText);
        else std::memcpy(to, token, size_t(token_len) + 1);
    }
    int scan_token();      // get_token without the memo
    // At a NUL byte inside the text: raises "Syntax error" there, true.
    bool nul_in_text(const char* p);
    // The variable named by the current token (a name), or null.
    Variable* current_variable() {
        if (TokenMemo* m = cur_memo) {
            uint64_t g = vars->generation();
            if (m->var && m->var_generation == g) return m->var;
            Variable* v = vars->find(std::string_view(token, size_t(token_len)));
            if (v) {
                m->var = v;
                m->var_generation = g;
            }
            return v;
        }
        return vars->find(std::string_view(token, size_t(token_len)));
    }
    // A lookup by a fixed name (the arguments "0" ... "9", retval), kept
    // while the variables' generation stays.
    struct NameCache {
        Variable* var = nullptr;
        uint64_t generation = 0;
    };
    Variable* cached_find(NameCache& c, std::string_view name) {
        const uint64_t g = vars->generation();
        if (c.var && c.generation == g) return c.var;
        Variable* v = vars->find(name);
        c.var = v;
        c.generation = g;
        return v;
    }
    NameCache arg_cache[10], retval_cache;
    void putback();
    static int isdelim(char c);
    static int iswhite(char c);
    bool token_is(char c) const {
        return token_type == T_DELIMITER && token[0] == c && token[1] == '\0';
    }
    // get_token for callers that stop on an error: false when the error
    // flag is set, by this read or before it.
    bool next_token() {
        get_token();
        return !error;
    }
    // The current token must be the delimiter c, else error err is raised;
    // false when the statement must stop.
    bool expect(char c, int err) {
        if (error) return false;
        if (token_is(c)) return true;
        serror(err);
        return false;
    }
    // The current token must be a name (of a variable, label or subroutine),
    // else error err is raised.
    bool expect_name(int err) {
        if (error) return false;
        if (token_type == T_VARIABLE) return true;
        serror(err);
        return false;
    }
    bool at_line_end() const { return token_code == TK_EOL || token_code == TK_EOT; }

    // ---- evaluator: get_exp returns the string of a string result (valid
    // until the next evaluation), else null; value_type tells which.
    const char* get_exp(double* result);
    // get_exp with its first token already read (no putback and re-read).
    const char* exp_from_current(double* result);
    // The next expression, where a number belongs: a string literal or a
    // string result raises wrong_kind, naming where the argument starts.
    bool number_argument(double* result, int wrong_kind = E_ARG_TYPE);
    // number_argument with the argument's first token already read.
    bool number_from_current(double* result, int wrong_kind = E_ARG_TYPE);
    void level0(double* result);
    void level1(double* result);
    void level2(double* result);
    void level3(double* result);
    void level4(double* result);
    void level5(double* result);
    void level6(double* result);
    void level7(double* result);
    void primitive(double* result);
    // level5 for its commonest operands, a number or a number variable with
    // no sign before and no '[' after; false (nothing read) for any other.
    bool plain_operand(double* result) {
        if (nesting >= kMaxNesting) return false;  // level5 raises the error there
        if (token_type == T_NUMBER) {
            *result = token_number;
            get_token();
            value_type = V_NUMBER;
            return true;
        }
        if (token_type != T_VARIABLE || *prog == '[') return false;
        Variable* v = current_variable();
        if (!v || v->type != V_NUMBER) return false;
        value_type = V_NUMBER;
        *result = v->number;
        get_token();
        return true;
    }
    void operand(double* result) {
        if (error) return;
        if (!plain_operand(result)) level5(result);
    }
    void primitive_of(Variable* v, double* result);
    void climb(double* result, int min_level);
    void power(double* result);
    int binary_level() const {
        if (token_type != T_DELIMITER) return 0;
        unsigned char l = kBinaryLevels.level[static_cast<unsigned char>(token[0])];
        return token_len == 1 || (l & BinaryLevels::kPairs) ? (l & 0x7f) : 0;
    }
    void arith(char op, char op2, double* r, double* h);
    // A binary operator of level 1 to 4 on its two operands.
    void apply(char op, char op2, int level, double* r, double* h) {
        switch (op) {
        case '+': *r += *h; break;
        case '-': *r -= *h; break;
        case '*': *r *= *h; break;
        case '/': *r /= *h; break;
        default: arith(op, level == 2 ? op2 : '\0', r, h); break;
        }
    }
    void unary(char op, double* r);
    void math(double* result);

    // ---- statements
    void assigment();
    void assign_from_name();  // assigment with the name already read
    void del();
    void slang_if();
    void slang_else();
    void slang_for();
    void next();
    void slang_continue();
    void slang_break();
    void slang_goto();
    void gosub();
    void sub_return();
    void play();
    void lplay();
    void print();
    void input();
    void pause();
    int slang_strcmp();
    int slang_strchr();

    // File statements; the *_value forms are the expression functions,
    // entered after their '(' with the handle name as the current token.
    void slang_open();
    void slang_read();
    void slang_write();
    void slang_close();
    void slang_eof();
    void slang_filelen();
    void slang_seek();
    void slang_rename();
    void slang_setmode();
    void slang_getpos();
    void slang_remove();
    void gettoken();
    double getreal();
    void puttoken();
    void next_line();
    double eof_value();
    double filelen_value();
    double getpos_value();

    // Bytes read ahead from a file handle in blocks and not yet taken by a
    // statement; a statement that moves or writes the handle drops them.
    struct ReadAhead {
        std::string raw;  // as stored in the file, untranslated
        size_t at = 0;
        size_t pending() const { return raw.size() - at; }
    };
    ReadAhead& read_ahead_of(int handle);
    // Drops a handle's bytes read ahead; with seek_back the file position
    // goes back to where the statements have read to.
    void forget_read_ahead(int handle, bool seek_back);
    // The next character of the handle (CR LF as LF in text mode), or -1 at
    // its end, on a read error or after a break; fills counts the blocks
    // this statement read.
    int next_char(int handle, ReadAhead& r, bool text_mode, int* fills);
    bool refill(int handle, ReadAhead& r, int* fills);

    // ---- the statement loop, shared by every interpreter: each pass calls
    // terminate, unwinds after an error, runs an assignment or the
    // statement of the keyword read, and stops at the end of the text, at a
    // return, or at the end of the top script. A derived interpreter's
    // interprete calls it too and adds its keywords through own_statement.
    void statement_loop();
    // The hook for the codes a derived interpreter adds: runs the
    // statement of code and returns true, or returns false when code is
    // none of its own. Here: none.
    virtual bool own_statement(char code);
    // Unwinding after an error; true when the loop must return.
    bool unwind_error();
    // Runs the statement of a keyword code of this class (the current token);
    // a code that starts no statement (then, endif, to, comments, line ends,
    // functions) does nothing.
    void statement(char code);
    // The end of a script: true when it was the top one.
    bool end_program();
    // The statement keywords and their handlers, one row each.
    using Statement = void (Slang::*)();
    struct StatementRow {
        char code;
        Statement run;
    };
    static const StatementRow kStatements[];
    static const std::size_t kStatementCount;  // rows of kStatements
    // Rows of their own: lplay of a file, splay of a string, a label line
    // (skipped).
    void lplay_file();
    void splay();
    void label_line();

    // ---- labels
    void scan_labels();
    void label_init();
    int get_next_label(const char* name) const;
    void get_label();
    const char* find_label(const char* name) const;
    // The next token names a label or subroutine: its position, or null
    // ("Wrong argument type" for no name, "Undefined subroutine" for an
    // unknown one).
    const char* label_argument();
    void find_eol();
    void find_return();

    // ---- stacks
    bool for_push(const ForRecord& r);
    bool for_pop(ForRecord* r);
    bool sub_push(const char* position);
    const char* sub_pop();
    bool playpush(std::string_view name, int32_t offset);
    std::unique_ptr<PlayRecord> playpop();

    int assign_arguments();
    int reassign_arguments();

    // ---- helpers
    const char* text_begin() const { return text.c_str(); }
    size_t offset_of(const char* p) const { return size_t(p - text.c_str()); }
    const char* at_offset(size_t off) const {
        return text.c_str() + (off < text.size() ? off : text.size());
    }
    // Reads a program (file or string) into a text with CR LF appended,
    // without touching the play records.
    std::optional<std::string> read_program(std::string_view name, bool from_string);
    // Installs a new text, with prog at its start.
    void set_text(std::string t);
    // Reads tokens up to a 'next'; at the end of the text raises
    // E_NEXT_WITHOUT_FOR at report_at and returns false.
    bool scan_to_next(const char* report_at);
    ForRecord* open_loop();
    bool step_loop();
    // The next token must be "(" (else "Symbol '(' or ')' expected"), or
    // "," (else "Syntax error").
    bool read_open_paren() { return next_token() && expect('(', E_PAREN); }
    bool read_comma() { return next_token() && expect(',', E_SYNTAX); }
    // The next token names a variable (else E_NOT_EXPRESSION); its name
    // goes to name unless that is null.
    bool variable_argument(std::string* name);
    bool handle_of(int unknown_error, int* handle);
    // handle_of on the next token.
    bool handle_argument(int unknown_error, int* handle);
    // The next token: a string literal, or a string variable whose text is
    // taken up to max_len characters. An unknown variable raises
    // E_NOT_VARIABLE, one of another type wrong_type_error, any other token
    // E_ARG_TYPE. The token stays current.
    bool string_argument(std::string* out, int wrong_type_error = E_ARG_TYPE,
                         size_t max_len = std::string::npos);
    // string_argument with its token already read.
    bool string_from_current(std::string* out, int wrong_type_error, size_t max_len = std::string::npos);
    bool string_pair(std::string* a, std::string* b);
    bool string_expression(std::string* out);
    Variable* split_source(int unknown_error);
    void print_number(const std::string& format, double value, long* column);
    void forget_run();
    // The line that follows a message: the token the error was found at
    // ("near: nosuchvar\n"), or nothing when no text is being read.
    std::string culprit_line() const;

    // ---- state
    int16_t string_mode = 0;
    int16_t error = 0;
    std::string text;  // the running program with CR LF (and the string's NUL); empty: none
    ReturnRecord gosub_stack[kStackSize];
    std::unique_ptr<PlayRecord> play_stack[kStackSize];
    ForRecord for_stack[kStackSize];
    int16_t value_type = V_NUMBER;
    char token_type = T_NONE;
    char token_code = TK_NONE;
    // The text of the last token: the decoded text in its memo, or
    // token_buf for a token read without one (and for a long one).
    const char* token = token_buf;
    char token_buf[kTokenSize] = {};
    int token_len = 0;
    double token_number = 0;  // the value of the last number token
    int16_t for_depth = 0;
    int16_t gosub_depth = 0;
    int16_t play_depth = 0;
    const char* prog = nullptr;
    // Where the last token read starts: errors name its line, so that an
    // error found after a line end was read still names that line.
    const char* token_at = nullptr;
    std::vector<Label> labels;
    std::unique_ptr<VarTable> vars;
    std::map<int, ReadAhead> read_ahead;  // by handle

    // The buffer prog reads: the text, or an input line while one is
    // evaluated (putback never moves before its start).
    const char* buf_begin = nullptr;
    // Where the running statement of the text is while prog reads an input
    // line: errors there report this line.
    const char* text_position = nullptr;
    int nesting = 0;  // depth of nested operands in the evaluator
    static constexpr int kMaxNesting = 200;  // operands nested in parentheses, powers, indices, arguments
    int16_t array_index_set = 0;
    double array_index = 0;
    const char* array_index_at = nullptr;  // where the index starts, for its errors
    std::string string_result;
    // Reused by statements for their temporary texts, so that their
    // capacity stays from one statement to the next.
    std::string scratch, target_name;
    std::string loading_name;  // named in a message while no text is installed

    // What get_token found at each position of the current text.
    enum MemoKind : uint8_t { kNone, kCopy, kLower, kLineEnd, kEmpty, kKeep, kShort, kLong };
    // 64 bytes: one cache line, and the memo of a position is found by a
    // shift instead of a multiplication on every token read. A short token
    // (kShort) is read where it lies: token points at its text here.
    struct alignas(64) TokenMemo {
        uint32_t end = 0;  // 0: not read yet
        uint32_t src = 0;  // kLong: where the token's characters are in the text
        uint8_t len = 0;
        char type = 0;
        char code = 0;
        MemoKind kind = kNone;
        bool lower = false;  // kLong: the characters are folded to lower case
        char text[kShortText] = {};  // kShort: the token text with its NUL
        double number = 0;   // the value of a number token
        // The variable a name here was found as, under var_generation.
        Variable* var = nullptr;
        uint64_t var_generation = 0;
        // At a 'then' that was false: where the else or endif that ends the
        // skip starts (0: not known yet).
        uint32_t skip_to = 0;
        // Where an expression starts here: its flat form (kNoFlat: it has
        // none; 0: not decoded yet; else its index in flat_exprs + 1).
        uint32_t flat = 0;
    };
    static_assert(sizeof(TokenMemo) == 64, "a memo no longer fits a cache line");
    std::vector<TokenMemo> memo;
    uint64_t text_generation = 0;  // counts the texts installed: the memo is new with each
    size_t memo_count = 0;
    TokenMemo* cur_memo = nullptr;  // the memo of the current token, if any
    const char* memo_src = nullptr;

    // An expression of numbers, number variables and binary operators only
    // (no sign, parenthesis, power, call, element or function), decoded
    // once from the memo of its tokens, with its variables resolved: later
    // evaluations at the same place walk its items by index instead of
    // reading the tokens again. Such an expression raises no error and
    // changes nothing but its result and the current token.
    enum FlatCode : uint8_t { kFlatNumber, kFlatVariable, kFlatAdd, kFlatSub, kFlatMul, kFlatDiv, kFlatOther };
    struct FlatItem {
        double number = 0;        // kFlatNumber
        Variable* var = nullptr;  // kFlatVariable
        FlatCode code = kFlatNumber;
        char op = 0, op2 = 0;     // kFlatOther: the operator (op2: a pair's second character, level 2 only)
    };
    struct FlatExpr {
        std::vector<FlatItem> items;  // in postfix order
        uint32_t end = 0;             // where the token that ends it is read
        uint64_t var_generation = 0;  // of the variables resolved
        bool one_number = false;      // the whole expression is one number, items[0]
    };
    static constexpr uint32_t kNoFlat = 0xffffffffu;
    static constexpr size_t kMaxFlatItems = 31;
    std::vector<FlatExpr> flat_exprs;
    // The flat form of the expression whose first token is read at text
    // offset at: its code for TokenMemo::flat (0 while a token of it was
    // never read).
    uint32_t decode_flat(size_t at);
    // Evaluates the flat form and reads the token after it; false (nothing
    // done) when a variable changed kind or the variables were renewed.
    bool run_flat(const FlatExpr& e, double* result);
    // An assignment of a flat expression to the number variable of the name
    // just read, done from the memo alone; false (nothing done) otherwise.
    bool assign_flat(TokenMemo* name);
    MemoKind memo_kind = kCopy;
};

}  // namespace quaverna
