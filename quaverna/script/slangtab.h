#pragma once
// The keyword table of the script language and the token classes.
#include "quaverna/fileio/language_level.h"
#include <cstddef>

namespace quaverna {

// ---- character classes and operator levels
//
// The tokenizer, the evaluator and the checker read a text by these, so
// they agree on where a token ends and how tightly an operator binds.
struct CharClasses {
    static constexpr unsigned char kPairs = 0x80;  // two-character operators count too
    bool delim[256];
    bool single_op[256];
    unsigned char level[256];  // an operator's binary level, with kPairs
};
constexpr CharClasses make_char_classes() {
    CharClasses c{};
    for (const char* p = " &|!;,+-<>/*%^=():[]{}\t\r"; *p; ++p) c.delim[static_cast<unsigned char>(*p)] = true;
    c.delim[0] = true;
    for (const char* p = " !|&+-^/*%=;(),<>[]{}"; *p; ++p) c.single_op[static_cast<unsigned char>(*p)] = true;
    const struct {
        const char* ops;
        unsigned char level;
    } levels[] = {{"&|", 1}, {"<>=", 2 | CharClasses::kPairs}, {"+-", 3}, {"*/%", 4}};
    for (const auto& l : levels)
        for (const char* p = l.ops; *p; ++p) c.level[static_cast<unsigned char>(*p)] = l.level;
    return c;
}
inline constexpr CharClasses kCharClasses = make_char_classes();

// Ends a name or a number: the 22 characters of an operator or a mark,
// and NUL, TAB and CR.
constexpr bool is_delim(char c) { return kCharClasses.delim[static_cast<unsigned char>(c)]; }
// A token of its own, one character long.
constexpr bool is_single_op(char c) { return kCharClasses.single_op[static_cast<unsigned char>(c)]; }
constexpr bool is_relational(char c) { return c == '<' || c == '>' || c == '='; }
constexpr bool is_digit(char c) { return c >= '0' && c <= '9'; }
constexpr bool is_letter(char c) { return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z'); }

// The binary level of an operator token of len characters that starts with
// first: 1 & |, 2 a comparison (one character or a pair of them), 3 + -,
// 4 * / %; 0 for any other token. ^ binds tighter than all of them and is
// read by a step of its own.
constexpr int binary_level_of(char first, std::size_t len) {
    const unsigned char l = kCharClasses.level[static_cast<unsigned char>(first)];
    return len == 1 || (l & CharClasses::kPairs) ? (l & 0x7f) : 0;
}

// Token types (Slang::token_type).
enum : char {
    T_NONE = 0,
    T_DELIMITER = 1,
    T_VARIABLE = 2,
    T_NUMBER = 3,
    T_KEYWORD = 4,
    T_COMMENT = 5,
    T_STRING = 6,
    T_MARK = 7,
};

// Keyword and mark codes (Slang::token_code), the graphics ones included:
// every code is named here and nowhere else.
enum : char {
    TK_NONE = 0,
    TK_IF = 0x01,
    TK_THEN = 0x02,
    TK_ENDIF = 0x03,
    TK_ELSE = 0x04,
    TK_FOR = 0x05,
    TK_CONTINUE = 0x06,
    TK_BREAK = 0x07,
    TK_NEXT = 0x08,
    TK_TO = 0x09,
    TK_GOTO = 0x0a,
    TK_EOL = 0x0b,
    TK_DELETE = 0x0c,
    TK_EOT = 0x0d,
    TK_SUB = 0x0e,    // @
    TK_LABEL = 0x0f,  // #
    TK_PLAY = 0x10,
    TK_LPLAY = 0x11,
    TK_SPLAY = 0x12,
    TK_RETURN = 0x13,
    TK_END = 0x14,
    TK_LINE_COMMENT = 0x15,
    TK_BLOCK_COMMENT = 0x16,
    TK_SIN = 0x17,
    TK_COS = 0x18,
    // Statement words that are no keywords (see kStatementWords): the codes
    // are their statements', never set by the tokenizer's lookup.
    TK_LOCAL = 0x19,
    TK_WHILE = 0x1a,
    TK_WEND = 0x1b,
    TK_RANDOMIZE = 0x1c,
    TK_STEP = 0x1d,
    TK_LG = 0x20,
    TK_PRINT = 0x21,
    TK_INPUT = 0x22,
    TK_PAUSE = 0x23,
    TK_STRCMP = 0x24,
    TK_STRCHR = 0x25,
    TK_OPEN = 0x26,
    TK_READ = 0x27,
    TK_WRITE = 0x28,
    TK_CLOSE = 0x29,
    TK_EOF = 0x2a,
    TK_FILELEN = 0x2b,
    TK_SEEK = 0x2c,
    TK_RENAME = 0x2d,
    TK_SETMODE = 0x2e,
    TK_GETPOS = 0x2f,
    TK_REMOVE = 0x30,
    TK_GETTOKEN = 0x31,
    TK_GETREAL = 0x32,
    TK_PUTTOKEN = 0x33,
    TK_NEXT_LINE = 0x34,
    // The drawing, view and chart statements of the interpreter with graphics.
    TK_LINE = 0x35,
    TK_LINETO = 0x36,
    TK_ELLIPSE = 0x37,
    TK_RECTANGLE = 0x38,
    TK_POLY = 0x39,
    TK_TEXT = 0x3a,
    TK_MOVETO = 0x3b,
    TK_COLOR = 0x3c,
    TK_SET_RGB = 0x3d,
    TK_STYLE = 0x3e,
    TK_TEXTSIZE = 0x3f,
    TK_FONT = 0x40,
    TK_FILL = 0x41,
    TK_ZOOM = 0x42,
    TK_ADDZOOM = 0x43,
    TK_SCROLL = 0x44,
    TK_ADDSCROLL = 0x45,
    TK_ROTATE = 0x46,
    TK_SETLINE = 0x47,
    TK_MIRROR = 0x48,
    TK_ROT_ON = 0x49,
    TK_ROT_OFF = 0x4a,
    TK_ENDROTATE = 0x4b,
    TK_SET_AXE = 0x4c,
    TK_GET_AXES_DIM = 0x4d,
    TK_CROSS = 0x4e,
    TK_AXES = 0x4f,
    TK_CALC_SCALE = 0x50,
    TK_GET_STACKED = 0x51,
    TK_GRAFCLIP = 0x52,
    TK_GRAFSCALE = 0x53,
    TK_MARKER_SIZE = 0x54,
    TK_PLOT = 0x55,
    // Chart statements that are no keywords (see kChartWords).
    TK_LEGEND = 0x56,
    TK_SHOW_LEGEND = 0x57,
    TK_AXIS_TITLE = 0x58,
    TK_CHART_TITLE = 0x59,
    TK_AXIS_FORMAT = 0x5a,
    TK_LOG_AXES = 0x5b,
    TK_FIRST_GRAPHICS = TK_LINE,
    TK_LAST_GRAPHICS = TK_LOG_AXES,
};

// One row: a NUL-padded name and its code. The table ends with a row whose
// name is empty (code TK_END).
struct KeywordRow {
    char name[20];
    char code;
};

// Row order matters: it is the order of the lookup, and the rows for the
// marks and comments are never matched by name (a name starts with a letter).
inline constexpr KeywordRow TABLE[] = {
    {"open", TK_OPEN},
    {"read", TK_READ},
    {"write", TK_WRITE},
    {"close", TK_CLOSE},
    {"eof", TK_EOF},
    {"filelen", TK_FILELEN},
    {"seek", TK_SEEK},
    {"rename", TK_RENAME},
    {"setmode", TK_SETMODE},
    {"getpos", TK_GETPOS},
    {"remove", TK_REMOVE},
    {"gettoken", TK_GETTOKEN},
    {"getreal", TK_GETREAL},
    {"puttoken", TK_PUTTOKEN},
    {"next_line", TK_NEXT_LINE},
    {"if", TK_IF},
    {"endif", TK_ENDIF},
    {"else", TK_ELSE},
    {"then", TK_THEN},
    {"delete", TK_DELETE},
    {"for", TK_FOR},
    {"next", TK_NEXT},
    {"continue", TK_CONTINUE},
    {"break", TK_BREAK},
    {"to", TK_TO},
    {"@", TK_SUB},
    {"goto", TK_GOTO},
    {"#", TK_LABEL},
    {"return", TK_RETURN},
    {"end", TK_END},
    {"'", TK_LINE_COMMENT},
    {"/*", TK_BLOCK_COMMENT},
    {"play", TK_PLAY},
    {"lplay", TK_LPLAY},
    {"splay", TK_SPLAY},
    {"sin", TK_SIN},
    {"cos", TK_COS},
    {"lg", TK_LG},
    {"strcmp", TK_STRCMP},
    {"strchr", TK_STRCHR},
    {"print", TK_PRINT},
    {"input", TK_INPUT},
    {"pause", TK_PAUSE},
    {"line", TK_LINE},
    {"lineto", TK_LINETO},
    {"ellipse", TK_ELLIPSE},
    {"rectangle", TK_RECTANGLE},
    {"poly", TK_POLY},
    {"text", TK_TEXT},
    {"moveto", TK_MOVETO},
    {"color", TK_COLOR},
    {"set_rgb", TK_SET_RGB},
    {"style", TK_STYLE},
    {"textsize", TK_TEXTSIZE},
    {"font", TK_FONT},
    {"fill", TK_FILL},
    {"zoom", TK_ZOOM},
    {"addzoom", TK_ADDZOOM},
    {"scroll", TK_SCROLL},
    {"addscroll", TK_ADDSCROLL},
    {"rotate", TK_ROTATE},
    {"setline", TK_SETLINE},
    {"mirror", TK_MIRROR},
    {"rot_on", TK_ROT_ON},
    {"rot_off", TK_ROT_OFF},
    {"endrotate", TK_ENDROTATE},
    {"get_axes_dim", TK_GET_AXES_DIM},
    {"set_axe", TK_SET_AXE},
    {"axes", TK_AXES},
    {"cross", TK_CROSS},
    {"calc_scale", TK_CALC_SCALE},
    {"get_stacked", TK_GET_STACKED},
    {"grafclip", TK_GRAFCLIP},
    {"grafscale", TK_GRAFSCALE},
    {"marker_size", TK_MARKER_SIZE},
    {"plot", TK_PLOT},
    {"", TK_END},
};
// The keywords: every row but the empty one that ends the table.
constexpr int kKeywordCount = int(sizeof TABLE / sizeof TABLE[0]) - 1;

// The row of a keyword code, or -1: for the compile-time checks that tie
// the statement tables to this one.
constexpr int keyword_row(char code) {
    for (int i = 0; i < kKeywordCount; ++i)
        if (TABLE[i].code == code) return i;
    return -1;
}

// ---- the chart statements added without reserving their names
//
// Scripts written before these statements existed may use any of the names
// as a variable, so none is a keyword: each is a name (T_VARIABLE) to the
// tokenizer and counts as the statement only at the start of a statement
// when the name is not followed by '=' or '[' (where the old text was an
// error), so "legend = 5" and "legend[3];" stay what they were.
struct ChartWord {
    char name[12];
    char code;
};
inline constexpr ChartWord kChartWords[] = {
    {"legend", TK_LEGEND},            // legend(type, marker, text)
    {"show_legend", TK_SHOW_LEGEND},  // show_legend(where, frame, text_colour, fill [, x, y])
    {"axis_title", TK_AXIS_TITLE},    // axis_title(which, turned, text)
    {"chart_title", TK_CHART_TITLE},  // chart_title(text)
    {"axis_format", TK_AXIS_FORMAT},  // axis_format(which, format)
    {"log_axes", TK_LOG_AXES},        // log_axes(mask)
};
// The code of the chart word named by the len characters at name, or 0.
constexpr char chart_word(const char* name, std::size_t len) {
    for (const ChartWord& w : kChartWords) {
        std::size_t n = 0;
        while (n < sizeof w.name && w.name[n] != '\0') ++n;
        if (n != len) continue;
        std::size_t i = 0;
        while (i < len && w.name[i] == name[i]) ++i;
        if (i == len) return w.code;
    }
    return 0;
}

// A bit for each length of a chart word's name.
constexpr unsigned chart_word_lengths() {
    unsigned bits = 0;
    for (const ChartWord& w : kChartWords) {
        std::size_t n = 0;
        while (n < sizeof w.name && w.name[n] != '\0') ++n;
        bits |= 1u << n;
    }
    return bits;
}
inline constexpr unsigned kChartWordLengths = chart_word_lengths();
static_assert(sizeof kChartWords[0].name <= 32, "a name's length no longer fits the bits of kChartWordLengths");

namespace keyword_checks {
constexpr bool codes_unique() {
    for (int i = 0; i < kKeywordCount; ++i)
        for (int j = i + 1; j < kKeywordCount; ++j)
            if (TABLE[i].code == TABLE[j].code) return false;
    return true;
}
constexpr bool is_chart_word(char code) {
    for (const ChartWord& w : kChartWords)
        if (w.code == code) return true;
    return false;
}
constexpr bool graphics_codes_all_rows() {
    for (int c = TK_FIRST_GRAPHICS; c <= TK_LAST_GRAPHICS; ++c)
        if ((keyword_row(char(c)) < 0) == !is_chart_word(char(c))) return false;
    return true;
}
}  // namespace keyword_checks
static_assert(TABLE[kKeywordCount].name[0] == '\0' && TABLE[kKeywordCount - 1].name[0] != '\0',
              "the table ends with exactly one empty row");
static_assert(keyword_checks::codes_unique(), "two keywords share a code");
static_assert(keyword_checks::graphics_codes_all_rows(), "a graphics code has no keyword or chart word, or has both");
// The codes the tokenizer sets by character have the rows of those characters.
static_assert(TABLE[keyword_row(TK_SUB)].name[0] == '@' && TABLE[keyword_row(TK_LABEL)].name[0] == '#' &&
                  TABLE[keyword_row(TK_LINE_COMMENT)].name[0] == '\'' &&
                  TABLE[keyword_row(TK_BLOCK_COMMENT)].name[0] == '/' &&
                  TABLE[keyword_row(TK_BLOCK_COMMENT)].name[1] == '*',
              "a mark's row does not hold its character");
static_assert(keyword_row(TK_EOL) < 0 && keyword_row(TK_EOT) < 0, "a line or text end has a keyword row");

// ---- the words added to the language without reserving them
//
// Scripts written before these words existed may use any of them as a
// variable, so none is a keyword: each is a name (T_VARIABLE) to the
// tokenizer and counts as the word only where the old text had no useful
// meaning.
//
// A statement word counts at the start of a statement when the name is
// not followed by '=' or '[' (so "local = 5" and "wend[3];" stay
// assignments). step counts only right after the limit of a for. break
// and continue are keywords of the table above; alone (no loop name) they
// act on the innermost loop, a while loop too.
struct StatementWord {
    char name[12];
    char code;
};
inline constexpr StatementWord kStatementWords[] = {
    {"local", TK_LOCAL},                               // local a, b, s   at the top of a subroutine
    {"while", TK_WHILE},                               // while expression ... wend
    {"wend", TK_WEND},   {"randomize", TK_RANDOMIZE},  // randomize(seed)
    {"step", TK_STEP},                                 // for i = a to b step e
};

// Functions that are names, not keywords: a name counts as the function
// only when it is directly followed by "(" inside an expression, and only
// in a script that never uses the name as a variable (a name the script
// names anywhere without "(" right after it stays a variable there, so
// "time = 2 : x = time()" gives 2).
enum FunctionCode : unsigned char {
    FN_STR,
    FN_VAL,
    FN_LEN,
    FN_MID,
    FN_INSTR,
    FN_UPPER,
    FN_LOWER,
    FN_ABS,
    FN_INT,
    FN_SQRT,
    FN_ATAN2,
    FN_MIN,
    FN_MAX,
    FN_RND,
    FN_TIME,
};
enum class Kind : unsigned char { kNumber, kText };
struct FunctionRow {
    char name[8];
    FunctionCode code;
    unsigned char min_args, max_args;  // counted by commas; "()" is no argument
    Kind result;
    Kind args[3];  // the kind of each argument
};
// ORDER FUNCTIONS: one row per FunctionCode, in code order.
inline constexpr FunctionRow kFunctions[] = {
    {"str", FN_STR, 1, 2, Kind::kText, {Kind::kNumber, Kind::kText}},  // str(x), str(x, "%5.1f")
    {"val", FN_VAL, 1, 1, Kind::kNumber, {Kind::kText}},               // the number s starts with
    {"len", FN_LEN, 1, 1, Kind::kNumber, {Kind::kText}},
    {"mid", FN_MID, 3, 3, Kind::kText, {Kind::kText, Kind::kNumber, Kind::kNumber}},  // mid(s, start, count)
    {"instr", FN_INSTR, 2, 2, Kind::kNumber, {Kind::kText, Kind::kText}},             // position from 1, 0 when absent
    {"upper", FN_UPPER, 1, 1, Kind::kText, {Kind::kText}},
    {"lower", FN_LOWER, 1, 1, Kind::kText, {Kind::kText}},
    {"abs", FN_ABS, 1, 1, Kind::kNumber, {Kind::kNumber}},
    {"int", FN_INT, 1, 1, Kind::kNumber, {Kind::kNumber}},  // toward zero
    {"sqrt", FN_SQRT, 1, 1, Kind::kNumber, {Kind::kNumber}},
    {"atan2", FN_ATAN2, 2, 2, Kind::kNumber, {Kind::kNumber, Kind::kNumber}},  // atan2(y, x) in degrees
    {"min", FN_MIN, 2, 2, Kind::kNumber, {Kind::kNumber, Kind::kNumber}},
    {"max", FN_MAX, 2, 2, Kind::kNumber, {Kind::kNumber, Kind::kNumber}},
    {"rnd", FN_RND, 0, 0, Kind::kNumber, {}},    // 0 <= rnd() < 1
    {"time", FN_TIME, 0, 0, Kind::kNumber, {}},  // seconds since the script started
};
constexpr std::size_t kFunctionCount = sizeof kFunctions / sizeof kFunctions[0];
namespace keyword_checks {
constexpr bool functions_in_order() {
    for (std::size_t i = 0; i < kFunctionCount; ++i)
        if (kFunctions[i].code != i || kFunctions[i].max_args > 3 || kFunctions[i].min_args > kFunctions[i].max_args)
            return false;
    return true;
}
}  // namespace keyword_checks
static_assert(keyword_checks::functions_in_order(), "a function row is out of code order or takes too many arguments");

// The row of the function named by the len characters at name (lower
// case), or null. The statement word's code likewise, or 0.
const FunctionRow* function_row(const char* name, std::size_t len);
char statement_word(const char* name, std::size_t len);
// The functions a script's text names as variables: bit (1 << code) for
// each function name that stands somewhere in the text (outside strings and
// comments) without "(" right after it. In that script the name is the
// variable everywhere.
unsigned function_names_used_as_variables(const char* text, std::size_t len);

// The code of the first row whose name equals the len characters at name
// (lower case), or 0 when no row matches. Same answer as a search of TABLE
// from row 0, found through an index by first letter and length.
char keyword_code(const char* name, std::size_t len);

}  // namespace quaverna
