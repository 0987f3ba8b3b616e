#pragma once
// The script interpreter.
//
// The program text is read directly, one token at a time, at every
// statement; there is no compile step. Errors are raised by number through
// serror, which reports the message once and sets the error flag; from
// then on every routine returns at once and the statement loop unwinds.
//
// Embedding: run_file / run_text (or load_program + basic) run a script;
// a subclass captures the errors by overriding error_raised (each as an
// ErrorReport) or error_report (as its text), and stops a running script by
// raising E_USER_BREAK from terminate. A derived interpreter adds
// statements through the own_statement hook of the one statement loop (see
// statement_loop).
#include "quaverna/fileio/language_level.h"
#include <cmath>
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <type_traits>
#include <unordered_map>
#include <vector>

#include "quaverna/script/error_report.h"
#include "quaverna/script/qv_error.h"
#include "quaverna/script/slangtab.h"
#include "quaverna/script/var_tab.h"

namespace quaverna {

// The C decimal conversion (no hexadecimal, infinity or NaN forms). With
// overflow given, it is set when the value is too large for a double.
double decimal_value(const char* s, bool* overflow);

// A print or str format that takes exactly one double: flags, width and
// precision of at most three digits, one of f e E g G a A, with other text
// and %% around it.
bool one_double_format(std::string_view f);
// A number as str and write give it: the %g form.
std::string number_text(double value);

class Slang {
public:
    static constexpr int kTokenSize = 160;  // token text holds at most 159 characters
    static constexpr int kNameSize = 10;    // label and loop names: at most 9 characters
    static constexpr int kStackSize = 25;   // slots 1 ... 24 of each stack are used
    static constexpr int kLabelCount = 100;
    static constexpr size_t kMaxProgram = 32000;                 // a script file must be shorter
    static constexpr int kInputLine = 79;                        // characters of an input line kept
    static constexpr size_t kMaxStringLength = size_t(1) << 24;  // puttoken makes no longer string

    Slang();
    virtual ~Slang();
    Slang(const Slang&) = delete;
    Slang& operator=(const Slang&) = delete;

    // The four virtual operations, in this order.
    virtual void interprete();
    virtual void serror(int n);
    // serror naming the line of position p and the token there.
    void serror_at(const char* p, int n);
    // serror with the system's reason for a failed file call on a line of
    // its own after the message text ("reason: Too many open files").
    void serror_because(int n, int err);
    // Receives each error as it is raised; hands its text to error_report.
    virtual void error_raised(const ErrorReport& report);
    // Receives each complete message ("line: 3\nfile: a.vec\nNot a variable\n"
    // "near: nosuchvar\n", ErrorReport::text); writes it to standard output.
    virtual void error_report(const char* message);
    // Called before every statement; empty here. look_now is set when it
    // is called after a wait that was broken or a long call inside a
    // statement: a break must then be looked for at once.
    virtual void terminate();
    bool look_now = false;
    // terminate with look_now set.
    void look_for_break() {
        look_now = true;
        terminate();
        look_now = false;
    }
    // pause(ms): shows what was drawn and waits ms milliseconds, stopping
    // early (by raising "User break") for a key or a close. Here: returns
    // at once, as a player without a screen to show does.
    virtual void wait(double ms);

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

    // Told as each statement starts, before it runs (a name, a keyword or a
    // mark: not for line ends, comments, or a ')' left unread): the running
    // script's name (empty for a program held in a
    // string without one), the statement's line counted from 1, and how
    // many subroutine calls are open. Costs nothing while none is set.
    class StatementObserver {
    public:
        virtual ~StatementObserver() = default;
        virtual void statement_starts(std::string_view file, int line, int depth) = 0;
    };
    void observe_statements(StatementObserver* o) { observer_ = o; }
    // Subroutine calls open now (0 in the main part).
    int call_depth() const { return gosub_depth; }
    VarTable& variables() { return *vars; }
    bool has_text() const { return !text.empty(); }
    // Bytes the tokenizer's memo of the installed text takes; it never
    // grows past 5 bytes for each byte of text (with at least 1 MiB for
    // the tokens of a short one), whatever the program does.
    size_t memo_bytes() const { return memo_slot.capacity() * sizeof(uint32_t) + memo_rest(); }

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
    // A for loop, or a while loop (no name; position is its body,
    // condition where its condition starts). One cache line.
    struct ForRecord {
        char name[kNameSize] = {};
        bool is_while = false;
        bool down = false;       // the step is below 0
        uint32_t condition = 0;  // a while's: offset in the text
        double limit = 0;
        size_t position = 0;  // offset in the text where the body starts
        int16_t level = 0;    // play_depth of the script that opened it
        double step = 1;
        Variable* var = nullptr;  // the loop variable, under var_generation
        uint64_t var_generation = 0;
    };
    static_assert(sizeof(ForRecord) <= 64, "a loop record no longer fits a cache line");
    struct ReturnRecord {
        size_t position = 0;
        int16_t level = 0;
    };
    struct TokenMemo;
    struct Label {
        char name[kNameSize] = {};
        size_t position = 0;  // offset just after the name in the text
        bool locals = false;  // a subroutine whose body starts with local
        // The parameter list as a call reads it, decoded from the memo at
        // the first call that takes the quick way (params_generation: the
        // text it was decoded in). kParamsNone: it does not go that way.
        static constexpr int8_t kParamsNone = -1;
        int8_t params = kParamsNone;
        uint64_t params_generation = 0;
        uint32_t list_end = 0;       // where the token that ends the list is read
        uint32_t param_at[10] = {};  // where each parameter's name is read
        TokenMemo* param[10] = {};   // and its token, whose memo keeps its variable
    };

    // ---- tokenizer
    int get_token() {
        if (error) return 0;
        const char* begin = text.c_str();
        // memo_count is 0 while prog reads another buffer than the text.
        size_t at = size_t(prog - begin);
        if (at < memo_count) {
            // A slot of 0 (nothing read there) names token 0, which is no token.
            const uint32_t s = memo_slot[at];
            uint32_t id;
            size_t end;
            if (s & kMemoSite) {
                const MemoSite& site = memo_sites[s & ~kMemoSite];
                id = site.token;
                end = site.end;
            } else {
                id = s >> kMemoIdShift;
                end = at + (s & kMemoDeltaMask);
            }
            TokenMemo& m = memo_token(id);
            if (m.kind == kShort) {
                unsettled = nullptr;  // replaced in full
                token_at = prog;
                token_type = m.type;
                token_code = m.code;
                token = m.text;  // decoded once, read in place
                token_len = m.len;
                token_number = m.number;
                prog = begin + end;
                cur_memo = &m;
                cur_pos = at;
                return token_type;
            }
        }
        return get_token_memo();
    }
    int get_token_memo();  // get_token's other cases
    int scan_token();      // get_token without the memo
    // The end-of-text token at the NUL at p (scan_token's one place for it).
    int end_of_text(const char* p);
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
    bool token_is(char c) const { return token_type == T_DELIMITER && token[0] == c && token[1] == '\0'; }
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
        if (token_type != T_VARIABLE || *prog == '[' || *prog == '(') return false;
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
    int binary_level() const { return token_type == T_DELIMITER ? binary_level_of(token[0], size_t(token_len)) : 0; }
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
    // none of its own. Here: none. The answer must follow from the text
    // alone (the same code at the same place, the same answer): a
    // statement that this class runs is kept as a record and run again
    // without asking.
    virtual bool own_statement(char code);
    // A name at the start of a statement, not followed by '=' or '[', that
    // a derived interpreter runs as a statement of its own (true); false
    // leaves it to the assignment. Here always false. As own_statement,
    // decided by the text alone.
    virtual bool own_word_statement();
    // Unwinding after an error; true when the loop must return.
    bool unwind_error();
    // Runs the statement of a keyword code of this class (the current token);
    // a code that starts no statement (then, endif, to, comments, line ends,
    // functions) does nothing.
    void statement(char code);
    // The end of a script: true when it was the top one.
    bool end_program();
    // A subroutine call of the running script is open.
    bool in_call_here() const { return gosub_depth > 0 && gosub_stack[gosub_depth].level == play_depth; }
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
    void keyword_alone();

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
    void note_locals();

    // ---- stacks
    bool for_push(const ForRecord& r);
    bool for_pop(ForRecord* r);
    bool sub_push(const char* position);
    const char* sub_pop();
    bool playpush(std::string_view name, int32_t offset);
    std::unique_ptr<PlayRecord> playpop();

    int assign_arguments();
    // Gives the parameters the arguments; an argument missing is the call's
    // fault (call_at). With make_locals, each parameter is the call's own.
    int reassign_arguments(const char* call_at, bool make_locals);

    // ---- helpers
    const char* text_begin() const { return text.c_str(); }
    size_t offset_of(const char* p) const { return size_t(p - text.c_str()); }
    const char* at_offset(size_t off) const { return text.c_str() + (off < text.size() ? off : text.size()); }
    // The file a script plays by name: the name as given when it is found
    // from the current folder (or has a folder in it), else the same name in
    // the folder of the script playing it, when it is there.
    std::string script_beside_player(std::string_view name) const;
    // Reads a program (file or string) into a text with CR LF appended,
    // without touching the play records.
    std::optional<std::string> read_program(std::string_view name, bool from_string);
    // Installs a new text, with prog at its start.
    void set_text(std::string t);
    // Reads tokens up to a 'next'; at the end of the text raises
    // E_NEXT_WITHOUT_FOR at report_at and returns false.
    bool scan_to_next(const char* report_at);
    ForRecord* open_loop();
    bool in_while() const;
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
    bool string_argument(std::string* out, int wrong_type_error = E_ARG_TYPE, size_t max_len = std::string::npos);
    // string_argument with its token already read.
    bool string_from_current(std::string* out, int wrong_type_error, size_t max_len = std::string::npos);
    bool string_pair(std::string* a, std::string* b);
    bool string_expression(std::string* out);
    Variable* split_source(int unknown_error);
    void print_number(const std::string& format, double value, long* column);
    void forget_run();
    // The token the error was found at ("nosuchvar") and its column when
    // needed, into report; nothing when no text is being read.
    void name_culprit(ErrorReport& report) const;

    // ---- the newer words (s_words.cpp): functions, local, while, step,
    // randomize, and the skips that count nesting.
    // At a name that starts a statement and that no '=' or '[' follows:
    // runs the statement word it is, read again from after_name, and
    // returns true; false when it is none.
    bool word_statement(std::string_view name, const char* name_at, const char* after_name);
    // At a name directly followed by "(": computes the function it names
    // and reads the token after its ")"; false when the name is no
    // function in this script (a variable).
    bool call_function(double* result);
    // A keyword used as a variable at the start of a statement ("to = 5"):
    // raises the error and returns true.
    bool keyword_as_name();
    // The keywords keyword_as_name looks at, as bits by code: then, to,
    // endif, end, sin, cos, lg, strcmp, strchr, getreal, pause, rot_on,
    // rot_off, endrotate.
    static constexpr uint64_t kNameLikeLow = (1ull << TK_THEN) | (1ull << TK_TO) | (1ull << TK_ENDIF) |
                                             (1ull << TK_END) | (1ull << TK_SIN) | (1ull << TK_COS) | (1ull << TK_LG) |
                                             (1ull << TK_STRCMP) | (1ull << TK_STRCHR) | (1ull << TK_GETREAL) |
                                             (1ull << TK_PAUSE);
    static constexpr uint64_t kNameLikeHigh =
        (1ull << (TK_ROT_ON - 64)) | (1ull << (TK_ROT_OFF - 64)) | (1ull << (TK_ENDROTATE - 64));
    static bool name_like_keyword(char code) {
        const unsigned c = static_cast<unsigned char>(code);
        return c < 64 ? (kNameLikeLow >> c) & 1 : c < 128 && ((kNameLikeHigh >> (c - 64)) & 1);
    }
    void local_statement();
    void while_statement();
    void wend_statement();
    // The condition of the innermost loop, a while, evaluated again: true
    // with prog at its body; false (the loop closed, prog where it was)
    // when it no longer holds or an error was raised.
    bool while_again();
    void randomize_statement();
    // Puts back the variables that the calls at depth and above made their
    // own with local.
    void restore_locals(int depth);
    // Saves the variable of name for the call at gosub_depth and gives the
    // call a fresh one (the number 0).
    bool make_local(std::string_view name);
    // The next expression as a text: a string, or a number as str writes
    // it. An array name alone raises "Wrong argument type".
    // was_literal: it was a string literal alone. The token after it is
    // current.
    bool text_argument(std::string* out, bool* was_literal = nullptr);
    bool text_from_current(std::string* out, bool* was_literal = nullptr);
    // The current token is a string literal that is a whole argument (no
    // '+' follows it).
    bool literal_alone() const {
        if (token_type != T_STRING) return false;
        const char* p = prog;
        if (*p == ')' || *p == ',' || *p == '\r') return true;  // the commonest ends of an argument
        while (*p == ' ' || *p == '\t') ++p;
        return *p != '+';
    }
    // A statement's expression ended at a statement keyword ("c = c + 1
    // next"): raises "Syntax error" there and returns true.
    bool keyword_after_expression() {
        // Most expressions end at a line end: only a keyword or a name is looked at.
        return (token_type == T_KEYWORD || token_type == T_VARIABLE) && statement_word_after_expression();
    }
    bool statement_word_after_expression();
    enum class Block { kIf, kElse, kLoop, kWhile };
    // Reads tokens from prog to the end of the block (else or endif of an
    // if, endif of an else, next or wend of the innermost loop), counting
    // the blocks nested inside; the closing token is current. Where counting
    // finds none before the end of the text, the first closer found without
    // counting is taken, as scripts written for that rule expect. False when
    // there is none at all (nothing is raised; the caller names the error).
    // before_closer receives where the closing token is read from.
    bool skip_block(Block kind, const char** before_closer = nullptr);
    // Is the name token at the start of a statement the word w? Not when
    // an '=' or '[' follows it.
    bool is_word(const char* w) const;
    double next_random();
    void seed_random(uint64_t seed);
    void start_clock();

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
    // The handles this interpreter's scripts opened and have not closed: a
    // script reaches only these, and they are closed when the run ends.
    std::vector<int> own_handles;
    void close_own_handles();

    // The buffer prog reads: the text, or an input line while one is
    // evaluated (putback never moves before its start).
    const char* buf_begin = nullptr;
    // Where the running statement of the text is while prog reads an input
    // line: errors there report this line.
    const char* text_position = nullptr;
    int nesting = 0;                         // depth of nested operands in the evaluator
    static constexpr int kMaxNesting = 200;  // operands nested in parentheses, powers, indices, arguments
    int16_t array_index_set = 0;
    double array_index = 0;
    const char* array_index_at = nullptr;  // where the index starts, for its errors
    std::string string_result;
    // Reused by statements for their temporary texts, so that their
    // capacity stays from one statement to the next.
    std::string scratch, target_name;
    std::string loading_name;  // named in a message while no text is installed
    std::string error_reason;  // the next message's reason line, if any

    // What get_token found at each position of the current text, in
    // three parts, so that the memo takes a few bytes for each byte of text:
    // - a token (TokenMemo) is kept once, however many positions read it;
    // - each position holds one 32-bit slot: 0 while nothing was read
    //   there, else the token's number and how far the read went, or (with
    //   kMemoSite) the number of a site;
    // - a site keeps what only some positions need: a read that went too
    //   far for the slot (a run of comments), the flat form of an
    //   expression that starts there, the end of a false if's skip.
    // The whole memo is thrown away with the text (set_text); it never grows
    // past memo_budget: a token found where there is no room is read from
    // the text each time, as without a memo.
    enum MemoKind : uint8_t { kNone, kCopy, kLineEnd, kEmpty, kKeep, kShort };
    // All zeros is a token not kept.
    struct TokenMemo {
        const char* text = nullptr;  // kShort: the token text with its NUL
        double number = 0;           // the value of a number token
        // The variable a name was found as, under var_generation.
        Variable* var = nullptr;
        uint64_t var_generation = 0;
        uint8_t len = 0;
        char type = 0;
        char code = 0;
        MemoKind kind = kNone;  // kShort, or kKeep: a comment leaves the token text as it was
    };
    static_assert(std::is_trivially_copyable_v<TokenMemo>, "tokens are kept in a block of zeros");
    struct MemoSite {
        uint32_t token = 0;  // the token's number
        uint32_t end = 0;    // where the read there ends
        // Where an expression starts here: its flat form (kNoFlat: it has
        // none; 0: not decoded yet; else its index in flat_exprs + 1).
        uint32_t flat = 0;
        // At a 'then' that was false: where the else or endif that ends the
        // skip starts (0: not known yet).
        uint32_t skip_to = 0;
        // Where a statement starts here: its record (0: none; else its
        // number + 1, see StatementRecord).
        uint32_t record = 0;
        // At the '@' of a call: its decoded form (kNoCall: it has none; 0:
        // not decoded yet; else its index in call_sites + 1).
        uint32_t call = 0;
    };
    static constexpr uint32_t kMemoSite = 0x80000000u;
    static constexpr int kMemoIdShift = 8;
    static constexpr uint32_t kMemoDeltaMask = 0xff;
    static constexpr uint32_t kMemoMaxId = (kMemoSite >> kMemoIdShift) - 1;
    TokenMemo& memo_token(uint32_t id) { return memo_pool.get()[id]; }
    // The token read at position at and where that read ends, or null.
    const TokenMemo* memo_read(size_t at, size_t* end) {
        if (at >= memo_count) return nullptr;
        const uint32_t s = memo_slot[at];
        if (s == 0) return nullptr;
        if (s & kMemoSite) {
            const MemoSite& site = memo_sites[s & ~kMemoSite];
            *end = site.end;
            return &memo_token(site.token);
        }
        *end = at + (s & kMemoDeltaMask);
        return &memo_token(s >> kMemoIdShift);
    }
    // The site of position at, made for it when it has none; null when the
    // position was never read or the memo has no room.
    MemoSite* memo_site(size_t at);
    // The flat code and the skip of position at, 0 where it has no site.
    uint32_t memo_flat(size_t at) const {
        const uint32_t s = at < memo_count ? memo_slot[at] : 0;
        return s & kMemoSite ? memo_sites[s & ~kMemoSite].flat : 0;
    }
    uint32_t memo_skip(size_t at) const {
        const uint32_t s = at < memo_count ? memo_slot[at] : 0;
        return s & kMemoSite ? memo_sites[s & ~kMemoSite].skip_to : 0;
    }
    void memo_set_skip(size_t at, uint32_t to) {
        if (MemoSite* site = memo_site(at)) site->skip_to = to;
    }
    // Keeps the token just scanned at position at, read up to end.
    void memo_keep(size_t at, size_t end);
    // Where a comment or line end read at end goes on to: past the blank
    // lines and whole-line comments that follow it.
    size_t past_blank_run(size_t end) const;
    // Drops the memo: the text is about to change.
    void memo_reset();
    // Bytes the memo may take beyond its slots for the text installed, and
    // the bytes it takes so.
    size_t memo_budget() const;
    size_t memo_rest() const { return memo_used + memo_sites.capacity() * sizeof(MemoSite); }
    bool room_for_site() const;

    std::vector<uint32_t> memo_slot;
    std::vector<MemoSite> memo_sites;
    // The tokens, in one block taken whole for the text (all zeros, which
    // the system gives without touching it) so that their addresses stay.
    struct FreeBlock {
        void operator()(void* p) const { std::free(p); }
    };
    std::unique_ptr<TokenMemo, FreeBlock> memo_pool;
    uint32_t memo_tokens = 0;  // tokens kept
    uint32_t memo_pool_size = 0;
    std::vector<std::unique_ptr<char[]>> memo_arena;  // the tokens' texts and keys
    size_t arena_used = 0, arena_bytes = 0;
    static constexpr size_t kArenaBlock = 64 * 1024;
    // A token's number by its kind, type, code and text.
    std::unordered_map<std::string_view, uint32_t> memo_ids;
    size_t memo_used = 0;          // bytes of the tokens, their texts and keys and the flat forms
    uint64_t text_generation = 0;  // counts the texts installed: the memo is new with each
    size_t memo_count = 0;
    TokenMemo* cur_memo = nullptr;  // the memo of the current token, if any
    size_t cur_pos = 0;             // and where it was read

    // An expression of numbers, number variables, array elements and binary
    // operators only (no sign, parenthesis, power, call or function), decoded
    // once from the memo of its tokens, with its variables resolved: later
    // evaluations at the same place walk its items by index instead of
    // reading the tokens again. Such an expression raises no error and
    // changes nothing but its result and the current token.
    //
    // The items are its postfix form with each operand that an operator
    // follows at once folded into that operator, worked on one value held
    // aside (the top of the stack): a load pushes that value and takes the
    // operand, an operator of form N or V takes the value and the number or
    // variable as its operands, one of form S the value pushed last and the
    // value; one of form VN (a variable, a number and the operator on them)
    // pushes the value and takes the variable and the number. The
    // operations are those of apply and arith, on the same operands in the
    // same order.
    enum FlatOp : uint8_t { kOpAdd, kOpSub, kOpMul, kOpDiv, kOpMod, kOpEq, kOpLess, kOpMore, kOpOther, kOpCount };
    enum FlatForm : uint8_t { kFormN, kFormV, kFormS, kFormVN, kFormCount };
    // kFlatElement takes the value as an index and gives the element of the
    // array var there (an index out of range: the evaluator's error).
    // While decoded, before the folding, an operator is of form S.
    enum FlatCode : uint8_t {
        kFlatNumber,
        kFlatVariable,
        kFlatElement,
        kFlatFirstOp
    };  // then kFlatFirstOp + op * kFormCount + form
    static constexpr uint8_t flat_code(FlatOp op, FlatForm form) {
        return uint8_t(int(kFlatFirstOp) + int(op) * int(kFormCount) + int(form));
    }
    struct FlatItem {
        double number = 0;        // kFlatNumber, form N
        Variable* var = nullptr;  // kFlatVariable, kFlatElement, form V
        uint8_t code = kFlatNumber;
        char op = 0, op2 = 0;  // kOpOther: the operator (op2: a pair's second character, level 2 only)
    };
    struct FlatExpr {
        std::vector<FlatItem> items;
        uint32_t end = 0;             // where the token that ends it is read
        uint64_t var_generation = 0;  // of the variables resolved
        bool one_number = false;      // the whole expression is one number, items[0]
        // Brackets nested in it: the evaluator takes one operand level for
        // each, and stops at kMaxNesting; so the flat form is taken below
        // a nesting of kMaxNesting - depth (limit).
        uint8_t depth = 0;
        int16_t limit = kMaxNesting;
    };
    static constexpr uint32_t kNoFlat = 0xffffffffu;
    static constexpr size_t kMaxFlatItems = 31;
    std::vector<FlatExpr> flat_exprs;
    // The flat form of the expression whose first token is read at text
    // offset at: its code for TokenMemo::flat (0 while a token of it was
    // never read).
    uint32_t decode_flat(size_t at);
    // The flat form of the expression at at into e: 1, else 0 (a token of
    // it was never read) or kNoFlat (it has none).
    uint32_t decode_flat_into(size_t at, FlatExpr* e);
    // Appends the items of the operand and operators of level min_level and
    // above read from p (depth: brackets around it); 1 with *end where the
    // token that ends them is read, else as decode_flat_into.
    uint32_t flat_items(size_t p, int min_level, int depth, FlatExpr* e, size_t* end);
    // Evaluates the flat form and reads the token after it; false (nothing
    // done) when a variable changed kind or the variables were renewed.
    bool run_flat(const FlatExpr& e, double* result);
    // The value of a flat form, nothing else read or changed; false when a
    // variable changed kind, an index is out of range or the variables
    // were renewed (flat_machine.h, inline where it runs).
    inline bool flat_value(const FlatExpr& e, double* result);
    // The machine on items it ... end, the generation checked before.
    inline bool flat_items_value(const FlatItem* it, const FlatItem* end, double* result);
    // An assignment of a flat expression to the number variable of the name
    // just read at at, done from the memo alone; false (nothing done)
    // otherwise. flat receives the code of the expression used.
    bool assign_flat(TokenMemo* name, size_t at, uint32_t* flat);
    // The flat code the last expression was computed by (0: by the evaluator).
    uint32_t flat_used = 0;
    MemoKind memo_kind = kCopy;

    // ---- statement records (records.cpp)
    // A statement of the installed text decoded once, at the position where
    // the statement loop reads its first token: what it does and where it
    // leaves the reading (prog and the current token), so that the loop
    // runs it again without reading its tokens. A record is only made from
    // a run of the statement that the memo saw whole, and only run while
    // what it was decoded under holds (the variables' generation, a
    // variable's kind, the loop open); otherwise the statement is read from
    // the text as before, errors and their messages included. Records are
    // memo: they go with the text (memo_reset) and count in its budget.
    struct StatementRecord;
    // The current token a statement leaves, and prog: pointers into the
    // text, which stays where it is while it is installed.
    struct TokenState {
        TokenMemo* memo = nullptr;        // null: not known yet
        const char* at = nullptr;         // where that token was read
        const char* end = nullptr;        // where prog goes on
        StatementRecord* next = nullptr;  // the record of the statement at end, once found
    };
    enum class RecordKind : uint8_t {
        kNone,
        kFixed,         // goes on at exit[0] and changes nothing else (a line end, a label line, goto, else, endif)
        kFixedComment,  // kFixed at a comment, which keeps the text of the token before it
        kAssign,        // var = flat, then exit[0]
        kIf,            // flat is the condition: exit[0] when it holds, else exit[1]
        kNext,          // the next of the innermost for loop; exit[0] is the next itself
        kAppend,        // puttoken of the literal at exit[0] to the string variable var
        kWend,          // the wend of the innermost while, whose condition starts at exit[1].at (flat): exit[0]
                        // is the token after the condition; prog goes on at the body, or at exit[1].end
    };
    struct StatementRecord {
        RecordKind kind = RecordKind::kNone;
        uint32_t n_items = 0;
        // kAssign, kIf, kWend: the items of the flat expression (which stay
        // where they are while the text is installed), and the variables'
        // generation they and var were found under.
        const FlatItem* items = nullptr;
        uint64_t generation = 0;
        int16_t limit = 0;        // the nesting the flat expression runs below
        Variable* var = nullptr;  // kAssign: the variable assigned; kAppend: appended to
        TokenState exit[2];
    };
    // Gives r the flat expression of code flat.
    void record_flat(StatementRecord* r, uint32_t flat) {
        const FlatExpr& e = flat_exprs[flat - 1];
        r->items = e.items.data();
        r->n_items = uint32_t(e.items.size());
        r->generation = e.var_generation;
        r->limit = e.limit;
    }
    static constexpr uint32_t kRecordBlockShift = 8;  // records are kept in blocks of 256
    std::vector<std::unique_ptr<StatementRecord[]>> record_blocks;
    uint32_t record_count = 0;
    StatementRecord& record(uint32_t n) {
        return record_blocks[n >> kRecordBlockShift][n & ((1u << kRecordBlockShift) - 1)];
    }
    // Runs the record of the statement that starts at prog, if it has one
    // that holds: true when it ran.
    // The record found at a position is kept in the exit that led there
    // (TokenState::next), so that the statement after a record is found
    // without looking: chain_at is where prog goes on with chain_record;
    // chain_from is the exit that ran last not yet knowing its record.
    // Positions and records are those of one text (memo_reset).
    inline bool run_record_here();               // records.h
    inline bool run_record(StatementRecord& r);  // records.h
    // Leaves the reading as the statement of a record does: prog and where
    // the current token was read at once (a message names its line), the
    // token itself when it is next asked for (settle). Until then the
    // loop only calls terminate and runs records, or reads a token, which
    // replaces the token in full.
    __attribute__((always_inline)) void leave(TokenState& s) {
        token_at = s.at;
        prog = s.end;
        unsettled = &s;
        if (s.next) {
            chain_at = s.end;
            chain_record = s.next;
        } else {
            chain_from = &s;
        }
    }
    // The current token of the record that ran last, in full.
    void settle() {
        if (const TokenState* s = unsettled) {
            unsettled = nullptr;
            TokenMemo& m = *s->memo;
            cur_memo = &m;
            cur_pos = size_t(s->at - text.c_str());
            token_type = m.type;
            token_code = m.code;
            if (m.kind == kShort) {  // a comment leaves the token text as it was
                token = m.text;
                token_len = m.len;
                token_number = m.number;
            }
        }
    }
    const TokenState* unsettled = nullptr;
    const char* chain_at = nullptr;
    StatementRecord* chain_record = nullptr;
    TokenState* chain_from = nullptr;
    // The current token and prog as a TokenState; false when the token was
    // not read through the memo of the installed text, or is a comment
    // (which keeps the text of the token before it) unless comment is set.
    bool current_state(TokenState* s, bool comment = false) const;
    // The record of the statement whose first token is read at start,
    // made for it when it has none; null when the memo has no room. Only
    // for a statement of the installed text read under text generation gen.
    StatementRecord* record_for(size_t start, uint64_t gen);
    // A statement at start that only moved on to where the reading is now.
    void keep_fixed(size_t start, uint64_t gen);
    // The position of the token just read, when it was read through the
    // memo of the installed text: where a record of a statement that starts
    // with it is kept; kNoStart otherwise.
    static constexpr size_t kNoStart = ~size_t(0);
    size_t statement_start() const {
        return cur_memo && token_at == text.c_str() + cur_pos && buf_begin == text.c_str() ? cur_pos : kNoStart;
    }
    // A call whose arguments are all flat expressions, each ended by ',' or
    // the ')' of the call, decoded once from the memo of its tokens: later
    // calls from the same place evaluate the arguments from their flat
    // forms and give the parameters their values without reading the
    // call's or the definition's tokens again (quick_call). Kept with the
    // memo, so thrown away with the text; decoded again in place when the
    // variables were renewed. Anything else (an error, a count that does
    // not match, a string, the stack full) takes the reading way.
    struct CallSite {
        uint32_t label = 0;  // index in labels
        uint32_t after = 0;  // where the read of the call's ')' ends
        uint64_t var_generation = 0;
        uint8_t count = 0;           // arguments
        std::vector<FlatExpr> args;  // count of them
    };
    static constexpr uint32_t kNoCall = 0xffffffffu;
    std::vector<CallSite> call_sites;
    // Decodes the call whose '@' is read at at into call_sites[index - 1]
    // (index 0: a new one); its index + 1, 0 when a token of it was never
    // read, kNoCall when it has no quick way.
    uint32_t decode_call(size_t at, uint32_t index);
    // Decodes the parameter list of label l; false when it has no quick way.
    bool decode_params(Label& l);
    // The call of the current '@' the quick way; false (nothing read or
    // changed) when it must be read.
    bool quick_call();
    // The return of a flat expression, its 'return' read at at, from its
    // flat form; false (nothing read or changed) when it must be read.
    bool quick_return(const char* at);

    // ---- state of the newer words, after the state every statement reads
    uint32_t variable_names = 0;  // a bit per FunctionCode the script names as a variable
    struct SavedLocal {
        int16_t depth;  // the gosub_depth of the call that made it its own
        std::string name;
        std::unique_ptr<Variable> old;  // null: the name had no variable
    };
    std::vector<SavedLocal> saved_locals;
    uint64_t random_state = 0;
    int64_t started_ms = 0;  // time() counts from here
    // Replaces the token the next message's near: line names ("end of
    // input"); cleared by each message.
    std::string near_text;
    mutable const Label* found_label = nullptr;  // the record find_label found

    // ---- the statement observer
    StatementObserver* observer_ = nullptr;
    template <bool kObserved>
    void statement_loop_of();  // the loop, telling the observer or not
    void tell_observer();
    std::vector<uint32_t> line_starts_;  // of the text of line_starts_generation_
    uint64_t line_starts_generation_ = ~uint64_t(0);
};

}  // namespace quaverna
