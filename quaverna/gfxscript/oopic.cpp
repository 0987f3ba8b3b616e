/*
 * Runs the drawing and view statements of the script language and holds the table that also leads
 * to the chart statements. Keywords reach their handler through own_statement, chart words that
 * may also be variable names through own_word_statement. A handler with arguments reads them
 * straight from the token stream, with read_args or text_argument, and calls the painter only
 * after they have been accepted, so a refused argument leaves nothing half drawn. Handlers return
 * nothing: a failure is raised with serror and seen afterwards in error.
 */
#include "quaverna/gfxscript/oopic.h"

#include <cctype>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <iterator>
#include <new>
#include <stdexcept>

namespace quaverna {

namespace {

using Stmt = void (OOPic::*)();

// ORDER GRAPHICS: one handler per keyword code TK_FIRST_GRAPHICS ...
// TK_LAST_GRAPHICS, in code order.
struct GraphicsRow {
    // Read only by the compile-time checks below; at run time a handler is found by its position,
    // code - TK_FIRST_GRAPHICS.
    char code;
    Stmt run;
};

constexpr GraphicsRow kGraphicsStmt[] = {
    {TK_LINE, &OOPic::Line},
    {TK_LINETO, &OOPic::lineTo},
    {TK_ELLIPSE, &OOPic::Ellipse},
    {TK_RECTANGLE, &OOPic::Rectangle},
    {TK_POLY, &OOPic::Poly},
    {TK_TEXT, &OOPic::text},
    {TK_MOVETO, &OOPic::moveTo},
    {TK_COLOR, &OOPic::setcolor},
    {TK_SET_RGB, &OOPic::setcolor_RGB},
    {TK_STYLE, &OOPic::setfillstyle},
    {TK_TEXTSIZE, &OOPic::settextsize},
    {TK_FONT, &OOPic::setfont},
    {TK_FILL, &OOPic::setfill},
    {TK_ZOOM, &OOPic::zoom_picture},
    {TK_ADDZOOM, &OOPic::add_zoom_picture},
    {TK_SCROLL, &OOPic::scroll},
    {TK_ADDSCROLL, &OOPic::add_Scroll},
    {TK_ROTATE, &OOPic::rotate},
    {TK_SETLINE, &OOPic::setline},
    {TK_MIRROR, &OOPic::Mirror},
    {TK_ROT_ON, &OOPic::rot_on},
    {TK_ROT_OFF, &OOPic::rot_off},
    {TK_ENDROTATE, &OOPic::endrotate},
    {TK_SET_AXE, &OOPic::chart_set_axe},
    {TK_GET_AXES_DIM, &OOPic::chart_get_axes_dim},
    {TK_CROSS, &OOPic::chart_cross},
    {TK_AXES, &OOPic::chart_axes},
    {TK_CALC_SCALE, &OOPic::chart_calc_scale},
    {TK_GET_STACKED, &OOPic::chart_get_stacked},
    {TK_GRAFCLIP, &OOPic::chart_grafclip},
    {TK_GRAFSCALE, &OOPic::chart_grafscale},
    {TK_MARKER_SIZE, &OOPic::chart_marker_size},
    {TK_PLOT, &OOPic::chart_plot},
    {TK_LEGEND, &OOPic::chart_legend},
    {TK_SHOW_LEGEND, &OOPic::chart_show_legend},
    {TK_AXIS_TITLE, &OOPic::chart_axis_title},
    {TK_CHART_TITLE, &OOPic::chart_title_statement},
    {TK_AXIS_FORMAT, &OOPic::chart_axis_format},
    {TK_LOG_AXES, &OOPic::chart_log_axes},
};
// A table shorter than the code range would let own_statement index past its end.
static_assert(std::size(kGraphicsStmt) == TK_LAST_GRAPHICS - TK_FIRST_GRAPHICS + 1, "a graphics code has no handler");
static_assert(
    [] {
        // Two swapped rows would silently run each other's statement, so each row's code must
        // equal its index plus TK_FIRST_GRAPHICS.
        for (std::size_t i = 0; i < std::size(kGraphicsStmt); ++i)
            if (kGraphicsStmt[i].code != TK_FIRST_GRAPHICS + int(i) ||
                (keyword_row(kGraphicsStmt[i].code) < 0 && !keyword_checks::is_chart_word(kGraphicsStmt[i].code)))
                return false;
        return true;
    }(),
    "a graphics handler row is out of code order or names no keyword or chart word");

// Script numbers are doubles while most painter calls take int; the handlers convert at the call,
// after any range check on the double itself.
int as_int(double v) { return sat16_from_double(v); }

// "%f" of any double, however long.
std::string format_f(double v) {
    char small[64];
    int n = std::snprintf(small, sizeof small, "%f", v);
    if (n < 0) return std::string();
    // snprintf returns the length it needed, without the ending zero: up to 63 characters fit in
    // small. 1e300 needs 308 (301 digits, the point, 6 decimals) and is printed again into a
    // string of that size plus one, whose extra zero is then cut off.
    if (size_t(n) < sizeof small) return std::string(small, size_t(n));
    std::string out(size_t(n) + 1, '\0');
    std::snprintf(out.data(), out.size(), "%f", v);
    out.resize(size_t(n));
    return out;
}

}  // namespace

// The interpreter constructed last becomes the global drawTool; a caller that needs the former
// value has to save it first, as the engine does.
OOPic::OOPic(Device* device) : Graf(device) { drawTool = this; }

OOPic::~OOPic() {
    // Another painter may have taken drawTool since; clearing it then would cut off that one.
    if (drawTool == this) drawTool = nullptr;
}

void OOPic::interprete() { statement_loop(); }

// True means the statement was taken, not that it succeeded: a handler that raised an error still
// gives true, and the caller has to look at error.
bool OOPic::own_statement(char code) {
    // The range test has to come before the lookup, as code is used unchecked as a table index.
    if (code < TK_FIRST_GRAPHICS || code > TK_LAST_GRAPHICS || token_type != T_KEYWORD) return false;
    const Stmt handler = kGraphicsStmt[code - TK_FIRST_GRAPHICS].run;
    (this->*handler)();
    return true;
}

bool OOPic::own_word_statement() {
    // Every name of an assignment comes here first: a name whose length no
    // chart word has is let go before it is lowered and looked up.
    if (token_len <= 0 || token_len >= int(sizeof kChartWords[0].name) || !(kChartWordLengths & (1u << token_len)))
        return false;
    // Filled with zeros and longer than any length let through above, so the lowered copy stays
    // terminated.
    char name[sizeof kChartWords[0].name] = {};
    for (int i = 0; i < token_len; ++i) name[i] = char(std::tolower(static_cast<unsigned char>(token[i])));
    const char code = chart_word(name, size_t(token_len));
    if (code == 0) return false;
    // "legend = 3" and "legend[4];" stay what they always were.
    const char* p = prog;
    while (*p == ' ' || *p == '\t') ++p;
    // p is a copy, so prog has not moved and the name is still the current token when the caller
    // goes on to treat it as a variable.
    if (*p == '=' || *p == '[') return false;
    (this->*kGraphicsStmt[code - TK_FIRST_GRAPHICS].run)();
    return true;
}

// ------------------------------------------------------------ arguments

bool OOPic::text_argument(std::string& out) {
    if (error) return false;
    // Here the current token is still the one that ended the argument before; a closing
    // parenthesis means the list is already over.
    if (token_is(')') || at_line_end()) {
        serror(E_ARG_COUNT);
        return false;
    }
    if (!next_token()) return false;
    if (token_is(')') || token_code == TK_EOL) {
        serror(E_ARG_COUNT);
        return false;
    }
    if (token_type == T_STRING) {
        out.assign(token, size_t(token_len));
        get_token();
        return !error;
    }
    // Evaluating moves the token on, so the start is kept to place a type error at the argument
    // and not behind it.
    const char* at = token_at;
    double v = 0;
    const char* s = exp_from_current(&v);
    if (error) return false;
    // No text and no error means the expression gave a number, which is refused here; the text
    // statement formats it instead.
    if (s == nullptr) {
        serror_at(at, E_ARG_TYPE);
        return false;
    }
    out = s;
    return true;
}

// Reads n numbers, starting from the "(" or the separator before the first and ending on the token
// after the last. Calls can therefore be chained: Poly reads its count and then one coordinate at
// a time. With line(1, 2) the third round finds ")" as the current token and raises E_ARG_COUNT.
bool OOPic::read_args(double* out, int n, const char** starts) {
    for (int i = 0; i < n; ++i) {
        if (error) return false;
        // The token that ended the argument before (or the "(")...
        if (token_is(')') || at_line_end()) {
            serror(E_ARG_COUNT);
            return false;
        }
        get_token();
        // ... or the first token of this one closes the list.
        if (!error && (token_is(')') || token_code == TK_EOL)) {
            serror(E_ARG_COUNT);
            return false;
        }
        out[i] = 0;
        // Noted before the expression is evaluated, so that a caller refusing the value later can
        // point at this argument.
        if (starts) starts[i] = token_at;
        if (!number_from_current(&out[i])) return false;
    }
    return true;
}

// The two parameters are the error codes to raise, so each statement can word its own complaint.
// The result points into vars and is not the caller's to free.
Variable* OOPic::array_argument(int not_name, int not_array) {
    if (error) return nullptr;
    if (!next_token()) return nullptr;
    if (!expect_name(not_name)) return nullptr;
    Variable* v = vars->find(token);
    if (!v || v->type != V_ARRAY) {
        serror(not_array);
        return nullptr;
    }
    // Only after the lookup: this replaces the token that held the name.
    get_token();
    return error ? nullptr : v;
}

std::vector<int> OOPic::int_elements(const Variable& v) {
    // Slot 0 is not an element: a vector of size 4 holds elements 1 to 3, which become out[0] to
    // out[2]. The test for empty keeps 0 - 1 from wrapping round to a huge size.
    const size_t n = v.array.empty() ? 0 : v.array.size() - 1;
    std::vector<int> out(n);
    for (size_t i = 0; i < n; ++i) out[i] = as_int(v.array[i + 1]);
    return out;
}

// ----------------------------------------------------- drawing statements

void OOPic::Line() {
    double a[4];
    if (!read_open_paren() || !read_args(a, 4)) return;
    moveto(as_int(a[0]), as_int(a[1]));
    lineto(as_int(a[2]), as_int(a[3]));
    // Sets the position to the end point explicitly, so that after line(0, 0, 100, 100) a lineto
    // starts at (100, 100).
    moveto(as_int(a[2]), as_int(a[3]));
}

void OOPic::lineTo() {
    double a[2];
    if (!read_open_paren() || !read_args(a, 2)) return;
    lineto(as_int(a[0]), as_int(a[1]));
}

void OOPic::moveTo() {
    double a[2];
    if (!read_open_paren() || !read_args(a, 2)) return;
    moveto(as_int(a[0]), as_int(a[1]));
}

void OOPic::Ellipse() {
    double a[6];
    if (!read_open_paren() || !read_args(a, 6)) return;
    ellipse(as_int(a[0]), as_int(a[1]), as_int(a[2]), as_int(a[3]), as_int(a[4]), as_int(a[5]));
}

void OOPic::Rectangle() {
    double a[4];
    if (!read_open_paren() || !read_args(a, 4)) return;
    rectangle(as_int(a[0]), as_int(a[1]), as_int(a[2]), as_int(a[3]));
}

void OOPic::Poly() {
    double n = 0;
    if (!read_open_paren() || !read_args(&n, 1)) return;
    // The count decides how much is read and drawn, so only a whole number
    // of points that a script can list is taken.
    if (!(n >= 0 && n <= kMaxPolyPoints && n == std::trunc(n))) {
        // The test is a negated "and" so that NaN, for which every comparison is false, ends here
        // too, as do 2.5 and -1.
        serror(E_ARG_COUNT);
        return;
    }
    const int count = int(n);
    // Kept from statement to statement: a poly in a loop allocates nothing
    // once the buffer has grown.
    std::vector<int>& points = poly_points;
    points.clear();
    points.reserve(size_t(2 * count));
    for (int i = 0; i < 2 * count; ++i) {
        double v;
        // Drawing waits until the whole list is read; a list that breaks off leaves only a partly
        // filled buffer, cleared by the next poly.
        if (!read_args(&v, 1)) return;
        points.push_back(as_int(v));
    }
    if (fill) fillpoly(count, points.data());
    else drawpoly(count, points.data());
}

void OOPic::text() {
    double a[2];
    if (!read_open_paren() || !read_args(a, 2)) return;
    if (token_is(')') || at_line_end()) {
        serror(E_ARG_COUNT);
        return;
    }
    if (!next_token()) return;
    std::string out;
    if (literal_alone()) {
        out.assign(token, size_t(token_len));
    } else {
        double v = 0;
        const char* s = exp_from_current(&v);
        if (error) return;
        // A null s means a number: text(0, 0, 7) draws "7.000000".
        out = s ? std::string(s) : format_f(v);
    }
    if (out.size() > size_t(kTextLength)) out.resize(size_t(kTextLength));
    outtextxy(as_int(a[0]), as_int(a[1]), out.c_str(), 0);
}

void OOPic::setcolor() {
    double i;
    if (!read_open_paren() || !read_args(&i, 1)) return;
    // The qualified name is needed: plain setcolor would find this handler, which takes no
    // arguments. The same holds for the other handlers that share a painter method's name.
    To_Paint::setcolor(as_int(i));
}

void OOPic::setcolor_RGB() {
    double a[3];
    if (!read_open_paren() || !read_args(a, 3)) return;
    To_Paint::setcolor_RGB(as_int(a[0]), as_int(a[1]), as_int(a[2]));
}

void OOPic::setfillstyle() {
    double a[2];
    if (!read_open_paren() || !read_args(a, 2)) return;
    To_Paint::setfillstyle(as_int(a[0]), as_int(a[1]));
}

void OOPic::settextsize() {
    double a[4];
    if (!read_open_paren() || !read_args(a, 4)) return;
    // Only the low 8 bits of each factor are kept: 300 is stored as 44 and -1 as 255.
    mult_x = uint8_t(as_int(a[0]) & 0xff);
    div_x = uint8_t(as_int(a[1]) & 0xff);
    mult_y = uint8_t(as_int(a[2]) & 0xff);
    div_y = uint8_t(as_int(a[3]) & 0xff);
}

void OOPic::setfont() {
    if (!read_open_paren()) return;
    if (!next_token()) return;
    // A file name: a name or a string literal, or a token such as 8x8.chr;
    // not a plain number, an operator or a parenthesis.
    const bool plain_number = token_type == T_NUMBER && std::strspn(token, "0123456789.") == size_t(token_len);
    // The tokenizer can class 8x8.chr as a number, so the characters decide: strspn stops after 1
    // of its 7 and it passes as a name, while 12.5 matches in full and is refused.
    if (plain_number ||
        (token_type != T_VARIABLE && token_type != T_STRING && token_type != T_NUMBER && token_type != T_KEYWORD)) {
        serror(E_ARG_TYPE);
        return;
    }
    std::string name(token, size_t(token_len));
    if (name.size() > size_t(kNameLength)) name.resize(size_t(kNameLength));
    load(name.c_str());
    // The outcome of load is taken from the global qv_error_code and turned into a script error
    // here.
    if (qv_error_code != 0) serror(E_NAME_USED);
}

void OOPic::setfill() {
    double f;
    if (!read_open_paren() || !read_args(&f, 1)) return;
    fill = as_int(f);
}

void OOPic::setline() {
    double a[2];
    const char* at[2];
    if (!read_open_paren() || !read_args(a, 2, at)) return;
    // Tested on the double before conversion, so -0.5 is refused as well.
    if (a[1] < 0) {
        serror_at(at[1], E_SYNTAX);
        return;
    }
    To_Paint::setlinestyle(as_int(a[0]), as_int(a[1]));
}

// -------------------------------------------------------- view statements

bool OOPic::zoom_factors(double* a) {
    const char* at[2];
    if (!read_open_paren() || !read_args(a, 2, at)) return false;
    // Written as !(a > 0) to refuse NaN along with zero and negative factors. Both are checked
    // before the view changes, and the error points at the first bad one.
    for (int i = 0; i < 2; ++i)
        if (!(a[i] > 0)) {
            serror_at(at[i], E_SYNTAX);
            return false;
        }
    return true;
}

void OOPic::zoom_picture() {
    double a[2];
    // Factors stay doubles, without as_int, so 1.5 keeps its fraction.
    if (zoom_factors(a)) set_zoom(a[0], a[1]);
}

void OOPic::add_zoom_picture() {
    double a[2];
    if (zoom_factors(a)) set_base_zoom(a[0], a[1]);
}

void OOPic::scroll() {
    double a[2];
    if (!read_open_paren() || !read_args(a, 2)) return;
    set_scroll(as_int(a[0]), as_int(a[1]));
}

void OOPic::add_Scroll() {
    double a[2];
    if (!read_open_paren() || !read_args(a, 2)) return;
    set_add_scroll(as_int(a[0]), as_int(a[1]));
}

void OOPic::rotate() {
    double a[3];
    if (!read_open_paren() || !read_args(a, 3)) return;
    // The script gives the point last, the painter takes it first: rotate(30, 100, 50) becomes
    // Paint::rotate(loc(100, 50), 30).
    Paint::rotate(loc(as_int(a[1]), as_int(a[2])), as_int(a[0]));
}

void OOPic::Mirror() {
    double x;
    if (!read_open_paren() || !read_args(&x, 1)) return;
    set_mirror(as_int(x));
}

// rot_on = 1 and the like were taken for these statements: refused.
void OOPic::rot_on() {
    if (!error && !keyword_as_name()) set_rot_mode(1);
}

void OOPic::rot_off() {
    if (!error && !keyword_as_name()) set_rot_mode(0);
}

void OOPic::endrotate() {
    // Guarded like rot_on, so that "endrotate = 1" is refused and takes nothing off the stack.
    if (!error && !keyword_as_name()) rot_stack->pop();
}

}  // namespace quaverna
