#pragma once
// The form of every word of the language: what follows each keyword and
// each statement word, how many arguments it takes and of which kind. The
// checker (quaverna/script/check.h) reads a whole script against this table, and
// the editor grammar's test against the same words.
//
// Every code of TABLE, kStatementWords and kChartWords has exactly one row here, or
// this header does not compile: a statement added to the table needs its
// form too. Tests play each statement of fixed argument count with one
// argument too few, so a count here that the interpreter does not keep
// fails a test.
#include <cstddef>
#include <cstdint>

#include "quaverna/script/slangtab.h"

namespace quaverna {

enum class Form : unsigned char {
    kNoStatement,   // starts no statement: then, to, step, the comment and mark rows
    kFunction,      // a keyword function, valid only in an expression: sin(x)
    kBare,          // the word alone: endif, next, rot_on
    kArgs,          // the word and "(" arguments ")": line(0, 0, 10, 10)
    kOptionalArgs,  // the word alone, or with "(" arguments ")": pause, pause(20)
    kOwn,           // a syntax of its own, read by the checker's own rule: if, for, print
};

// Argument kinds, one letter each (the last one may be followed by '*',
// which repeats it for every further argument):
//   n  a number: an expression that gives a number
//   x  a value: a string literal or any expression (text's third argument)
//   s  a string: a string literal or a string variable, one token
//   e  a string expression (rename)
//   v  the name of a variable (created or set by the statement)
//   a  the name of an array
//   h  a file handle: the name of the variable open set
//   f  a font file name: a name, a string literal, or a token such as 8x8.chr
//   p  a script file name: a string literal
//   t  a text: a string literal or a string variable (set_axe's labels)
struct StatementForm {
    char code;
    Form form;
    unsigned char min_args, max_args;
    const char* kinds;
};

// ORDER FORMS: one row per keyword code and statement word; the order is free.
inline constexpr StatementForm kForms[] = {
    // control flow
    {TK_IF, Form::kOwn, 0, 0, ""},  // if expression then ... [else ...] endif
    {TK_THEN, Form::kNoStatement, 0, 0, ""},
    {TK_ENDIF, Form::kBare, 0, 0, ""},
    {TK_ELSE, Form::kBare, 0, 0, ""},
    {TK_FOR, Form::kOwn, 0, 0, ""},  // for name = start to limit [step e] ... next
    {TK_TO, Form::kNoStatement, 0, 0, ""},
    {TK_STEP, Form::kNoStatement, 0, 0, ""},
    {TK_NEXT, Form::kBare, 0, 0, ""},
    {TK_CONTINUE, Form::kOwn, 0, 0, ""},  // continue
    {TK_BREAK, Form::kOwn, 0, 0, ""},     // break [loop variable]
    {TK_WHILE, Form::kOwn, 0, 0, ""},     // while expression ... wend
    {TK_WEND, Form::kBare, 0, 0, ""},
    {TK_GOTO, Form::kOwn, 0, 0, ""},    // goto label
    {TK_SUB, Form::kOwn, 0, 0, ""},     // @name(arguments)
    {TK_LABEL, Form::kOwn, 0, 0, ""},   // #name
    {TK_RETURN, Form::kOwn, 0, 0, ""},  // return [expression]
    {TK_END, Form::kBare, 0, 0, ""},
    {TK_LOCAL, Form::kOwn, 0, 0, ""},   // local a, b, s
    {TK_DELETE, Form::kOwn, 0, 0, ""},  // delete a, b
    {TK_PLAY, Form::kArgs, 1, 1, "p"},
    {TK_LPLAY, Form::kArgs, 1, 1, "s"},
    {TK_SPLAY, Form::kArgs, 1, 1, "s"},
    {TK_LINE_COMMENT, Form::kNoStatement, 0, 0, ""},
    {TK_BLOCK_COMMENT, Form::kNoStatement, 0, 0, ""},
    // console, time and chance
    {TK_PRINT, Form::kOwn, 0, 0, ""},  // print items, separators, {groups}
    {TK_INPUT, Form::kOwn, 0, 0, ""},  // input ["prompt",] variable
    {TK_PAUSE, Form::kOptionalArgs, 1, 1, "n"},
    {TK_RANDOMIZE, Form::kArgs, 1, 1, "n"},
    // keyword functions
    {TK_SIN, Form::kFunction, 1, 1, "n"},
    {TK_COS, Form::kFunction, 1, 1, "n"},
    {TK_LG, Form::kFunction, 1, 1, "n"},
    {TK_STRCMP, Form::kFunction, 2, 2, "ss"},
    {TK_STRCHR, Form::kFunction, 2, 2, "ss"},
    {TK_GETREAL, Form::kFunction, 1, 1, "v"},
    // files; eof, read, filelen and getpos are functions too (one handle)
    {TK_OPEN, Form::kArgs, 3, 3, "vsn"},
    {TK_READ, Form::kArgs, 2, 3, "hvn"},
    {TK_WRITE, Form::kArgs, 2, 3, "hxn"},  // a text or a number (as str writes it); a ';' after the ')' adds a line end
    {TK_CLOSE, Form::kArgs, 1, 1, "h"},
    {TK_EOF, Form::kArgs, 1, 1, "h"},
    {TK_FILELEN, Form::kArgs, 1, 1, "h"},
    {TK_SEEK, Form::kArgs, 3, 3, "hnn"},
    {TK_RENAME, Form::kArgs, 2, 2, "ee"},
    {TK_SETMODE, Form::kArgs, 2, 2, "hn"},
    {TK_GETPOS, Form::kArgs, 1, 1, "h"},
    {TK_REMOVE, Form::kArgs, 1, 1, "v"},
    {TK_GETTOKEN, Form::kArgs, 2, 2, "vv"},
    {TK_PUTTOKEN, Form::kArgs, 2, 2, "vx"},
    {TK_NEXT_LINE, Form::kArgs, 1, 1, "h"},
    // drawing
    {TK_LINE, Form::kArgs, 4, 4, "nnnn"},
    {TK_LINETO, Form::kArgs, 2, 2, "nn"},
    {TK_ELLIPSE, Form::kArgs, 6, 6, "nnnnnn"},
    {TK_RECTANGLE, Form::kArgs, 4, 4, "nnnn"},
    {TK_POLY, Form::kArgs, 1, 255, "n*"},  // n, then n pairs: the checker counts 1 + 2n
    {TK_TEXT, Form::kArgs, 3, 3, "nnx"},
    {TK_MOVETO, Form::kArgs, 2, 2, "nn"},
    {TK_COLOR, Form::kArgs, 1, 1, "n"},
    {TK_SET_RGB, Form::kArgs, 3, 3, "nnn"},
    {TK_STYLE, Form::kArgs, 2, 2, "nn"},
    {TK_TEXTSIZE, Form::kArgs, 4, 4, "nnnn"},
    {TK_FONT, Form::kArgs, 1, 1, "f"},
    {TK_FILL, Form::kArgs, 1, 1, "n"},
    {TK_SETLINE, Form::kArgs, 2, 2, "nn"},
    // view
    {TK_ZOOM, Form::kArgs, 2, 2, "nn"},
    {TK_ADDZOOM, Form::kArgs, 2, 2, "nn"},
    {TK_SCROLL, Form::kArgs, 2, 2, "nn"},
    {TK_ADDSCROLL, Form::kArgs, 2, 2, "nn"},
    {TK_ROTATE, Form::kArgs, 3, 3, "nnn"},
    {TK_MIRROR, Form::kArgs, 1, 1, "n"},
    {TK_ROT_ON, Form::kBare, 0, 0, ""},
    {TK_ROT_OFF, Form::kBare, 0, 0, ""},
    {TK_ENDROTATE, Form::kBare, 0, 0, ""},
    // charts
    {TK_SET_AXE, Form::kArgs, 4, 46, "nnnnaat*"},  // which, dir, n, sub [, positions [, ticks [, texts]]]
    {TK_GET_AXES_DIM, Form::kArgs, 4, 4, "vvvv"},
    {TK_CROSS, Form::kArgs, 0, 0, ""},
    {TK_AXES, Form::kArgs, 7, 7, "nnnnnnn"},
    {TK_CALC_SCALE, Form::kArgs, 4, 4, "annn"},
    {TK_GET_STACKED, Form::kArgs, 2, 2, "aa"},
    {TK_GRAFCLIP, Form::kArgs, 4, 4, "nnnn"},
    {TK_GRAFSCALE, Form::kArgs, 4, 4, "nnnn"},
    {TK_MARKER_SIZE, Form::kArgs, 1, 1, "n"},
    {TK_PLOT, Form::kArgs, 4, 5, "aanna"},
    // chart furniture: words of kChartWords, statements where no '=' or '[' follows
    {TK_LEGEND, Form::kArgs, 3, 3, "nne"},          // legend(type, marker, text)
    {TK_SHOW_LEGEND, Form::kArgs, 4, 6, "nnnnnn"},  // where, frame, text colour, fill [, x, y]: 6 for where 0
    {TK_AXIS_TITLE, Form::kArgs, 3, 3, "nne"},      // axis_title(which, turned, text)
    {TK_CHART_TITLE, Form::kArgs, 1, 1, "e"},       // chart_title(text)
    {TK_AXIS_FORMAT, Form::kArgs, 2, 2, "ne"},      // axis_format(which, format)
    {TK_LOG_AXES, Form::kArgs, 1, 1, "n"},          // log_axes(mask)
};
inline constexpr std::size_t kFormCount = sizeof kForms / sizeof kForms[0];

// The row of a code, or null.
constexpr const StatementForm* form_of(char code) {
    for (const StatementForm& f : kForms)
        if (f.code == code) return &f;
    return nullptr;
}

// The name of a keyword, statement word or chart word, or "".
constexpr const char* word_name(char code) {
    if (const int row = keyword_row(code); row >= 0) return TABLE[row].name;
    for (const StatementWord& w : kStatementWords)
        if (w.code == code) return w.name;
    for (const ChartWord& w : kChartWords)
        if (w.code == code) return w.name;
    return "";
}

// The kind letter of argument i (from 0) of a form, or 0 past its last.
constexpr char argument_kind(const StatementForm& f, int i) {
    int n = 0;
    while (f.kinds[n] != '\0') ++n;
    if (n == 0) return 0;
    if (f.kinds[n - 1] == '*') {
        if (i >= n - 2) return f.kinds[n - 2];
        return f.kinds[i];
    }
    return i < n ? f.kinds[i] : 0;
}

namespace form_checks {
constexpr int rows_of(char code) {
    int n = 0;
    for (const StatementForm& f : kForms) n += f.code == code;
    return n;
}
constexpr bool every_keyword_has_one_form() {
    for (int i = 0; i < kKeywordCount; ++i)
        if (rows_of(TABLE[i].code) != 1) return false;
    return true;
}
constexpr bool every_statement_word_has_one_form() {
    for (const StatementWord& w : kStatementWords)
        if (rows_of(w.code) != 1) return false;
    return true;
}
constexpr bool every_chart_word_has_one_form() {
    for (const ChartWord& w : kChartWords)
        if (rows_of(w.code) != 1) return false;
    return true;
}
constexpr bool every_form_names_a_word() {
    for (const StatementForm& f : kForms) {
        bool found = keyword_row(f.code) >= 0;
        for (const StatementWord& w : kStatementWords) found |= w.code == f.code;
        for (const ChartWord& w : kChartWords) found |= w.code == f.code;
        if (!found) return false;
    }
    return true;
}
constexpr bool counts_fit_kinds() {
    for (const StatementForm& f : kForms) {
        if (f.min_args > f.max_args) return false;
        if ((f.form == Form::kArgs || f.form == Form::kOptionalArgs || f.form == Form::kFunction) && f.max_args > 0 &&
            argument_kind(f, f.max_args - 1) == 0)
            return false;
    }
    return true;
}
}  // namespace form_checks
static_assert(form_checks::every_keyword_has_one_form(),
              "a keyword of TABLE has no row in kForms (or two): give the new statement its form");
static_assert(form_checks::every_statement_word_has_one_form(),
              "a statement word has no row in kForms (or two): give the new statement its form");
static_assert(form_checks::every_chart_word_has_one_form(),
              "a chart word has no row in kForms (or two): give the new statement its form");
static_assert(form_checks::every_form_names_a_word(), "a row of kForms names no keyword or statement word");
static_assert(form_checks::counts_fit_kinds(), "a row of kForms has no kind for one of its arguments");

}  // namespace quaverna
