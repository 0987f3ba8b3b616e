/*
 * Runs a script token by token and turns its graphics keywords into drawing calls. interprete
 * fetches a token, then hands it to assignment, to a handler from kGraphicsStmt, or to the general
 * statement routine. A typical handler calls open_paren, pulls numbers with read_args, converts
 * them with as_int and calls an inherited drawing routine. The current token is shared state: each
 * step relies on where the one before left it. Failures are recorded with serror, after which
 * handlers return early and the loop deals with the error on its next pass.
 */
#include "quaverna/gfxscript/oopic.h"

#include <cmath>
#include <cstdio>
#include <iterator>
#include <new>
#include <stdexcept>

namespace quaverna {

namespace {

using Stmt = void (OOPic::*)();

// ORDER GRAPHICS: one handler per keyword code 0x35 ... 0x55, in code order.
constexpr Stmt kGraphicsStmt[] = {
    &OOPic::Line,               // 0x35 line
    &OOPic::lineTo,             // 0x36 lineto
    &OOPic::Ellipse,            // 0x37 ellipse
    &OOPic::Rectangle,          // 0x38 rectangle
    &OOPic::Poly,               // 0x39 poly
    &OOPic::text,               // 0x3a text
    &OOPic::moveTo,             // 0x3b moveto
    &OOPic::setcolor,           // 0x3c color
    &OOPic::setcolor_RGB,       // 0x3d set_rgb
    &OOPic::setfillstyle,       // 0x3e style
    &OOPic::settextsize,        // 0x3f textsize
    &OOPic::setfont,            // 0x40 font
    &OOPic::setfill,            // 0x41 fill
    &OOPic::zoom_picture,       // 0x42 zoom
    &OOPic::add_zoom_picture,   // 0x43 addzoom
    &OOPic::scroll,             // 0x44 scroll
    &OOPic::add_Scroll,         // 0x45 addscroll
    &OOPic::rotate,             // 0x46 rotate
    &OOPic::setline,            // 0x47 setline
    &OOPic::Mirror,             // 0x48 mirror
    &OOPic::rot_on,             // 0x49 rot_on
    &OOPic::rot_off,            // 0x4a rot_off
    &OOPic::endrotate,          // 0x4b endrotate
    &OOPic::chart_set_axe,      // 0x4c set_axe
    &OOPic::chart_get_axes_dim, // 0x4d get_axes_dim
    &OOPic::chart_cross,        // 0x4e cross
    &OOPic::chart_axes,         // 0x4f axes
    &OOPic::chart_calc_scale,   // 0x50 calc_scale
    &OOPic::chart_get_stacked,  // 0x51 get_stacked
    &OOPic::chart_grafclip,     // 0x52 grafclip
    &OOPic::chart_grafscale,    // 0x53 grafscale
    &OOPic::chart_marker_size,  // 0x54 marker_size
    &OOPic::chart_plot,         // 0x55 plot
};
// Ties the table's length to the code range, so adding a keyword without a handler stops the
// build. The order inside the table is not checked here: swapping two rows would silently swap two
// statements.
static_assert(std::size(kGraphicsStmt) == TK_LAST_GRAPHICS - TK_FIRST_GRAPHICS + 1,
              "a graphics code has no handler");
static_assert(int(TK_PLOT) == int(TK_LAST_GRAPHICS) && int(TK_LINE) == int(TK_FIRST_GRAPHICS));

int as_int(double v) { return sat16_from_double(v); }

// "%f" of any double, however long.
std::string format_f(double v) {
    char small[64];
    int n = std::snprintf(small, sizeof small, "%f", v);
    if (n < 0) return std::string();
    if (size_t(n) < sizeof small) return std::string(small, size_t(n));
    // The extra byte is for the terminating zero that snprintf writes; the resize below drops it
    // again.
    std::string out(size_t(n) + 1, '\0');
    std::snprintf(out.data(), out.size(), "%f", v);
    out.resize(size_t(n));
    return out;
}

}  // namespace

OOPic::OOPic(Device* device) : Graf(device) { drawTool = this; }

OOPic::~OOPic() {
    // Another object may have been constructed since and registered itself in drawTool; its
    // pointer must survive this destructor.
    if (drawTool == this) drawTool = nullptr;
}

// The interpreter's loop, statement for statement, with the graphics codes
// added.
void OOPic::interprete() {
    qv_error_code = 0;
    for (;;) {
        terminate();
        // An error raised by the previous statement is handled before another token is read.
        // unwind_error decides whether the run ends or the loop goes on.
        if (error) {
            if (unwind_error()) return;
            continue;
        }
        get_token();
        // Kept in a local because handlers fetch further tokens and overwrite token_code, while
        // the end test at the bottom needs the code that started the statement.
        const char code = token_code;
        try {
            if (token_type == T_VARIABLE) {
                assign_from_name();
            } else if (token_type == T_KEYWORD && code >= TK_FIRST_GRAPHICS &&
                       code <= TK_LAST_GRAPHICS) {
                graphics_statement(code);
            } else if (statement(code)) {
                return;
            }
        } catch (const std::bad_alloc&) {
            serror(E_MEMORY);
        } catch (const std::length_error&) {
            serror(E_MEMORY);
        }
        // With an error pending, even an end or return goes round once more, so that unwind_error
        // gets to see it.
        if ((code == TK_EOT || code == TK_RETURN) && !error) return;
    }
}

void OOPic::graphics_statement(char code) {
    // The caller has already checked the range, so the index is valid: code 0x37 gives 0x37 - 0x35
    // = 2, the entry for Ellipse.
    const Stmt handler = kGraphicsStmt[code - TK_FIRST_GRAPHICS];
    (this->*handler)();
}

// ------------------------------------------------------------ arguments

bool OOPic::open_paren() {
    if (error) return false;
    get_token();
    if (error) return false;
    if (!token_is('(')) {
        serror(E_PAREN);
        return false;
    }
    return true;
}

// Reads n numbers and leaves the token that ended the last one current, so calls can be chained:
// Poly reads its count, then its coordinates one by one. For "(10,20)" with n = 2 it starts on
// "(", stops on "," and then on ")"; asking for a third number there gives E_ARG_COUNT.
bool OOPic::read_args(double* out, int n) {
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
        exp_from_current(&out[i]);
        if (error) return false;
    }
    return true;
}

// Takes the next token as the name of an array and moves on to the token after it. The caller
// supplies both error codes: one for a token that is no variable, one for a variable that is
// unknown or not an array.
Variable* OOPic::array_argument(int not_name, int not_array) {
    if (error) return nullptr;
    get_token();
    if (error) return nullptr;
    if (token_type != T_VARIABLE) {
        serror(not_name);
        return nullptr;
    }
    Variable* v = vars->find(token);
    if (!v || v->type != V_ARRAY) {
        serror(not_array);
        return nullptr;
    }
    get_token();
    return error ? nullptr : v;
}

// Element 0 is left out: an array of size 4 yields 3 integers, from elements 1 to 3. The test for
// empty keeps size() - 1 from wrapping round to a huge count.
std::vector<int> OOPic::int_elements(const Variable& v) {
    const size_t n = v.array.empty() ? 0 : v.array.size() - 1;
    std::vector<int> out(n);
    for (size_t i = 0; i < n; ++i) out[i] = as_int(v.array[i + 1]);
    return out;
}

// ----------------------------------------------------- drawing statements

void OOPic::Line() {
    double a[4];
    if (!open_paren() || !read_args(a, 4)) return;
    moveto(as_int(a[0]), as_int(a[1]));
    lineto(as_int(a[2]), as_int(a[3]));
    // Sets the position to the end point explicitly, so a following lineto starts there whatever
    // the drawing call did to it.
    moveto(as_int(a[2]), as_int(a[3]));
}

void OOPic::lineTo() {
    double a[2];
    if (!open_paren() || !read_args(a, 2)) return;
    lineto(as_int(a[0]), as_int(a[1]));
}

void OOPic::moveTo() {
    double a[2];
    if (!open_paren() || !read_args(a, 2)) return;
    moveto(as_int(a[0]), as_int(a[1]));
}

void OOPic::Ellipse() {
    double a[6];
    if (!open_paren() || !read_args(a, 6)) return;
    ellipse(as_int(a[0]), as_int(a[1]), as_int(a[2]), as_int(a[3]), as_int(a[4]), as_int(a[5]));
}

void OOPic::Rectangle() {
    double a[4];
    if (!open_paren() || !read_args(a, 4)) return;
    rectangle(as_int(a[0]), as_int(a[1]), as_int(a[2]), as_int(a[3]));
}

void OOPic::Poly() {
    double n = 0;
    if (!open_paren() || !read_args(&n, 1)) return;
    // The count decides how much is read and drawn, so only a whole number
    // of points that a script can list is taken.
    if (!(n >= 0 && n <= kMaxPolyPoints && n == std::trunc(n))) {
        serror(E_ARG_COUNT);
        return;
    }
    const int count = int(n);
    std::vector<int> points;
    points.reserve(size_t(2 * count));
    // Coordinates alternate x and y, so 3 points take 6 numbers. Nothing is drawn unless all of
    // them were read.
    for (int i = 0; i < 2 * count; ++i) {
        double v;
        if (!read_args(&v, 1)) return;
        points.push_back(as_int(v));
    }
    if (fill)
        fillpoly(count, points.data());
    else
        drawpoly(count, points.data());
}

void OOPic::text() {
    double a[2];
    if (!open_paren() || !read_args(a, 2)) return;
    // read_args delivers only numbers, so the check for a missing argument is made here for the
    // third one, which may be a string.
    if (token_is(')') || at_line_end()) {
        serror(E_ARG_COUNT);
        return;
    }
    get_token();
    if (error) return;
    std::string out;
    if (token_type == T_STRING) {
        out.assign(token, size_t(token_len));
    } else {
        double v = 0;
        const char* s = exp_from_current(&v);
        if (error) return;
        // A null result means the expression was numeric, and its value is printed with six
        // decimals.
        out = s ? std::string(s) : format_f(v);
    }
    if (out.size() > size_t(kTextLength)) out.resize(size_t(kTextLength));
    outtextxy(as_int(a[0]), as_int(a[1]), out.c_str(), 0);
}

void OOPic::setcolor() {
    double i;
    if (!open_paren() || !read_args(&i, 1)) return;
    // The qualifier is needed to reach the inherited routine, as the plain name finds this class's
    // own handler without parameters first.
    To_Paint::setcolor(as_int(i));
}

void OOPic::setcolor_RGB() {
    double a[3];
    if (!open_paren() || !read_args(a, 3)) return;
    To_Paint::setcolor_RGB(as_int(a[0]), as_int(a[1]), as_int(a[2]));
}

void OOPic::setfillstyle() {
    double a[2];
    if (!open_paren() || !read_args(a, 2)) return;
    To_Paint::setfillstyle(as_int(a[0]), as_int(a[1]));
}

void OOPic::settextsize() {
    double a[4];
    if (!open_paren() || !read_args(a, 4)) return;
    // Only the low byte is kept, so 300 is stored as 44 and -1 as 255.
    mult_x = uint8_t(as_int(a[0]) & 0xff);
    div_x = uint8_t(as_int(a[1]) & 0xff);
    mult_y = uint8_t(as_int(a[2]) & 0xff);
    div_y = uint8_t(as_int(a[3]) & 0xff);
}

void OOPic::setfont() {
    if (!open_paren()) return;
    get_token();
    if (error) return;
    // The name is the token's own text, not an evaluated expression.
    std::string name(token, size_t(token_len));
    if (name.size() > size_t(kNameLength)) name.resize(size_t(kNameLength));
    load(name.c_str());
    if (qv_error_code != 0) serror(E_NAME_USED);
}

void OOPic::setfill() {
    double f;
    if (!open_paren() || !read_args(&f, 1)) return;
    // Poly reads this flag: nonzero selects fillpoly, zero drawpoly.
    fill = as_int(f);
}

void OOPic::setline() {
    double a[2];
    if (!open_paren() || !read_args(a, 2)) return;
    if (a[1] < 0) {
        serror(E_SYNTAX);
        return;
    }
    To_Paint::setlinestyle(as_int(a[0]), as_int(a[1]));
}

// -------------------------------------------------------- view statements

void OOPic::zoom_picture() {
    double a[2];
    if (!open_paren() || !read_args(a, 2)) return;
    // Refuses zero, negative values and NaN. The factors stay doubles instead of going through
    // as_int, so a zoom of 0.5 keeps its fraction.
    if (!(a[0] > 0 && a[1] > 0)) {
        serror(E_SYNTAX);
        return;
    }
    set_zoom(a[0], a[1]);
}

void OOPic::add_zoom_picture() {
    double a[2];
    if (!open_paren() || !read_args(a, 2)) return;
    if (!(a[0] > 0 && a[1] > 0)) {
        serror(E_SYNTAX);
        return;
    }
    set_base_zoom(a[0], a[1]);
}

void OOPic::scroll() {
    double a[2];
    if (!open_paren() || !read_args(a, 2)) return;
    set_scroll(as_int(a[0]), as_int(a[1]));
}

void OOPic::add_Scroll() {
    double a[2];
    if (!open_paren() || !read_args(a, 2)) return;
    set_add_scroll(as_int(a[0]), as_int(a[1]));
}

void OOPic::rotate() {
    double a[3];
    if (!open_paren() || !read_args(a, 3)) return;
    // The script gives the point last, but the inherited routine takes it first: arguments 90,
    // 100, 50 become loc(100, 50) and 90.
    Paint::rotate(loc(as_int(a[1]), as_int(a[2])), as_int(a[0]));
}

void OOPic::Mirror() {
    double x;
    if (!open_paren() || !read_args(&x, 1)) return;
    set_mirror(as_int(x));
}

// This statement has no argument list, so open_paren is not there to stop it after an error and
// the test is made directly; rot_off and endrotate do the same.
void OOPic::rot_on() {
    if (!error) set_rot_mode(1);
}

void OOPic::rot_off() {
    if (!error) set_rot_mode(0);
}

// Each execution takes one entry off rot_stack, and none while an error is pending.
void OOPic::endrotate() {
    if (!error) rot_stack->pop();
}

}  // namespace quaverna
