#pragma once
// The script interpreter with graphics: one object that is both the
// interpreter and the chart painter its statements draw with. Its statement
// loop is the interpreter's, plus the drawing, view and chart statements of
// the codes TK_FIRST_GRAPHICS ... TK_LAST_GRAPHICS.
//
// A front end lends it a device (set_device), runs a script (run_file,
// run_text, or load_program and basic) and may override terminate to stop a
// running script, and error_raised (each error as an ErrorReport) or
// error_report (its text) to show the messages elsewhere.
#include "quaverna/fileio/language_level.h"
#include <cstdint>
#include <string>
#include <vector>

#include "quaverna/charts/graf.h"
#include "quaverna/script/slang.h"

namespace quaverna {

class OOPic : public Slang, public Graf {
public:
    static constexpr int kTextLength = 79;    // characters of a text statement drawn
    static constexpr int kNameLength = 79;    // characters of a font file name
    static constexpr int kMaxAxisTexts = 40;  // label texts of one set_axe
    // More points than a script shorter than 32000 bytes can list.
    static constexpr int kMaxPolyPoints = 16000;

    // Makes itself the painter the chart axes draw through.
    explicit OOPic(Device* device = nullptr);
    ~OOPic() override;

    void interprete() override;

    // Hidden by the statements of the same names below.
    using Paint::rotate;

    // ---- drawing statements, each entered with its keyword as the
    // current token.
    void Line();
    void lineTo();
    void Ellipse();
    void Rectangle();
    void Poly();
    void text();
    void moveTo();
    void setcolor();
    void setcolor_RGB();
    void setfillstyle();
    void settextsize();
    void setfont();
    void setfill();
    void setline();

    // ---- view statements
    void zoom_picture();
    void add_zoom_picture();
    void scroll();
    void add_Scroll();
    void rotate();
    void Mirror();
    void rot_on();
    void rot_off();
    void endrotate();

    // ---- chart statements
    void chart_set_axe();
    void chart_get_axes_dim();
    void chart_cross();
    void chart_axes();
    void chart_calc_scale();
    void chart_get_stacked();
    void chart_grafclip();
    void chart_grafscale();
    void chart_marker_size();
    void chart_plot();
    // ---- chart furniture (names, not keywords: kChartWords)
    void chart_legend();
    void chart_show_legend();
    void chart_axis_title();
    void chart_title_statement();
    void chart_axis_format();
    void chart_log_axes();

protected:
    // Runs the graphics statement of code (TK_FIRST_GRAPHICS ...
    // TK_LAST_GRAPHICS); false for any other code.
    bool own_statement(char code) override;
    // The chart words of kChartWords at the start of a statement.
    bool own_word_statement() override;
    // The last argument of a statement: a text (a string literal, a string
    // variable or a string expression); a number raises "Wrong argument
    // type".
    bool text_argument(std::string& out);

    // Reads n numeric arguments. An argument list that ends, at ")" or at
    // the end of the line, before the n-th argument raises error 15 "Wrong
    // arguments number": the statement would otherwise read the following
    // lines as its arguments.
    // A string where a number belongs raises error 26 "Wrong argument
    // type". Where each argument starts goes to starts unless that is null.
    bool read_args(double* out, int n, const char** starts = nullptr);
    // The next token must name an existing array: a token that is no name
    // raises not_name, a name that is no array not_array. Reads the token
    // after the name too, so the state is as after an argument.
    Variable* array_argument(int not_name, int not_array);
    // The two factors of zoom and addzoom, both above 0 (else error 0).
    bool zoom_factors(double* a);
    // Elements 1 ... n of an array, as truncated ints.
    static std::vector<int> int_elements(const Variable& v);

    std::vector<int> poly_points;  // the points of the last poly statement
};

}  // namespace quaverna
