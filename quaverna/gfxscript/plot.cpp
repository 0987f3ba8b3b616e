// The chart statements: the plotter and the four-axis frame for scripts.
// Data sets are script arrays passed by name; element 0 holds the count.
#include <string>
#include <vector>

#include "quaverna/gfxscript/oopic.h"

namespace quaverna {

namespace {

int as_int(double v) { return sat16_from_double(v); }

// Elements 1 ... n as a copy: evaluating a later argument may run a
// subroutine that changes or deletes the array.
std::vector<double> elements(const Variable& v) {
    if (v.array.size() < 2) return {};
    return std::vector<double>(v.array.begin() + 1, v.array.end());
}

}  // namespace

void OOPic::chart_set_axe() {
    double a[4];
    if (!read_open_paren() || !read_args(a, 4)) return;
    const int which = as_int(a[0]);
    const int text_dir = as_int(a[1]);
    int n = as_int(a[2]);
    int sub = as_int(a[3]);

    std::vector<int> positions, ticks;
    bool have_positions = false, have_ticks = false;
    if (token_is(',')) {
        Variable* p = array_argument(E_ARG_TYPE, E_ARG_TYPE);
        if (!p) return;
        positions = int_elements(*p);
        n = int(positions.size());
        have_positions = true;
        if (token_is(',')) {
            Variable* t = array_argument(E_ARG_TYPE, E_ARG_TYPE);
            if (!t) return;
            ticks = int_elements(*t);
            sub = int(ticks.size());
            have_ticks = true;
        }
    }

    std::vector<std::string> texts;
    while (!error && !token_is(')') && !at_line_end() && int(texts.size()) < kMaxAxisTexts) {
        if (!next_token()) return;
        const Variable* v = token_type == T_VARIABLE ? vars->find(token) : nullptr;
        if (token_type == T_STRING) {
            texts.emplace_back(token, size_t(token_len));
        } else if (v && v->type == V_STRING) {
            texts.push_back(v->text);
        } else {
            serror(E_ARG_TYPE);
            return;
        }
        get_token();
    }
    if (error) return;
    // Every text needs a position of its own.
    if (texts.size() > positions.size()) {
        serror(E_ARG_TYPE);
        return;
    }

    const bool horizontal = which == AXIS_BOTTOM || which == AXIS_TOP;
    const int length = horizontal ? plot_width() : plot_height();
    double lo = 0, hi = 0;  // equal: manual labels
    if (n == -1) {
        lo = horizontal ? x_min : y_min;
        hi = horizontal ? x_max : y_max;
    }
    std::vector<const char*> labels;
    for (const std::string& t : texts) labels.push_back(t.c_str());
    Axes2::set_axe(which, length, lo, hi, int(texts.size()), have_positions ? positions.data() : nullptr, sub,
                   have_ticks ? ticks.data() : nullptr, labels.data(), text_dir);
}

void OOPic::chart_get_axes_dim() {
    if (!read_open_paren()) return;
    const double values[4] = {x_min, y_min, x_max, y_max};
    for (double v : values) {
        if (!next_token()) return;
        if (!expect_name(E_ARG_TYPE)) return;
        if (!vars->assign(v, std::string_view(token, size_t(token_len)))) {
            serror(E_MEMORY);
            return;
        }
        get_token();  // the separator, or the closing ")"
        if (error) return;
    }
}

void OOPic::chart_cross() {
    if (!read_open_paren()) return;
    if (next_token()) cross();
}

void OOPic::chart_axes() {
    double a[7];
    if (!read_open_paren() || !read_args(a, 7)) return;
    drawTool = this;
    show_axes(as_int(a[0]), as_int(a[1]), as_int(a[2]), as_int(a[3]), as_int(a[4]), as_int(a[5]), as_int(a[6]));
}

void OOPic::chart_calc_scale() {
    if (!read_open_paren()) return;
    Variable* v = array_argument(E_SYNTAX, E_ARG_TYPE);
    if (!v) return;
    const std::vector<double> data = elements(*v);
    double a[3];
    if (!read_args(a, 3)) return;
    calc_scale(data.data(), as_int(a[0]), as_int(a[1]), int(data.size()), as_int(a[2]));
}

void OOPic::chart_get_stacked() {
    if (!read_open_paren()) return;
    Variable* v = array_argument(E_SYNTAX, E_ARG_TYPE);
    if (!v) return;
    const std::vector<double> values = elements(*v);
    get_token();  // the name after the comma
    if (error) return;
    if (!expect_name(E_SYNTAX)) return;
    Variable* stack = vars->find(token);
    if (!stack || stack->type != V_ARRAY) {
        serror(E_ARG_TYPE);
        return;
    }
    get_token();  // the closing ")"
    if (error) return;
    // Four elements per category are written.
    if (int64_t(stack->array.size()) - 1 < int64_t(values.size()) * kStackFields) {
        serror(E_RANGE);
        return;
    }
    get_stacked(values.data(), stack->array.data() + 1, int(values.size()));
}

void OOPic::chart_grafclip() {
    double a[4];
    if (!read_open_paren() || !read_args(a, 4)) return;
    set_graf_clip(as_int(a[0]), as_int(a[1]), as_int(a[2]), as_int(a[3]));
}

void OOPic::chart_grafscale() {
    double a[4];
    if (!read_open_paren() || !read_args(a, 4)) return;
    set_graf_scale(a[0], a[1], a[2], a[3]);
}

void OOPic::chart_marker_size() {
    double s;
    if (!read_open_paren() || !read_args(&s, 1)) return;
    marker_size = int16_t(as_int(s));
}

void OOPic::chart_plot() {
    if (!read_open_paren()) return;
    Variable* xa = array_argument(E_SYNTAX, E_ARG_TYPE);
    if (!xa) return;
    const std::vector<double> x = elements(*xa);
    const char* y_at = prog;  // a y too short for x is named there
    Variable* ya = array_argument(E_SYNTAX, E_ARG_TYPE);
    if (!ya) return;
    const std::vector<double> y = elements(*ya);
    double a[2];
    if (!read_args(a, 2)) return;
    const int type = as_int(a[0]);
    const int marker = as_int(a[1]);

    std::string counter_name;
    std::vector<int> counters;
    if (token_is(',')) {
        if (!next_token()) return;
        if (!expect_name(E_ARG_TYPE)) return;
        Variable* c = vars->find(token);
        if (!c || c->type != V_ARRAY) {
            serror(E_SYNTAX);
            return;
        }
        counter_name.assign(token, size_t(token_len));
        counters = int_elements(*c);
    }

    const int n = int(x.size());
    // A stacked chart reads four values per category, the others one.
    const size_t needed = size_t(n) * (type == CHART_STACKED ? kStackFields : 1);
    if (y.size() < needed) {
        serror_at(y_at, E_RANGE);
        return;
    }
    plot_data(x.data(), y.data(), n, type, marker, counter_name.empty() ? nullptr : &counters);

    if (counter_name.empty()) return;
    // The counters go back so that the next plot stands beside this one.
    Variable* c = vars->find(counter_name);
    if (!c || c->type != V_ARRAY || c->array.empty()) return;
    const size_t keep = c->array.size() - 1;
    for (size_t i = 0; i < keep && i < counters.size(); ++i) c->array[i + 1] = counters[i];
}

}  // namespace quaverna

namespace quaverna {

// ---------------------------------------------------------- chart furniture
//
// Numbers first and the text last, as in text(x, y, "..."). An axis is
// named by its bit (1 bottom, 2 left, 4 top, 8 right); any other value is a
// syntax error at that argument.

namespace {

bool axis_bit(int which) {
    return which == AXIS_BOTTOM || which == AXIS_LEFT || which == AXIS_TOP || which == AXIS_RIGHT;
}

}  // namespace

void OOPic::chart_legend() {
    double a[2];
    std::string text;
    if (!read_open_paren() || !read_args(a, 2) || !text_argument(text)) return;
    add_legend(text, as_int(a[0]), as_int(a[1]));
}

void OOPic::chart_show_legend() {
    double a[6] = {};
    if (!read_open_paren() || !read_args(a, 4)) return;
    // At a point (where 0): its two coordinates follow.
    if (as_int(a[0]) == LEGEND_AT && !read_args(a + 4, 2)) return;
    show_legend(as_int(a[0]), as_int(a[1]), as_int(a[2]), as_int(a[3]), as_int(a[4]), as_int(a[5]));
}

void OOPic::chart_axis_title() {
    double a[2];
    const char* at[2];
    std::string text;
    if (!read_open_paren() || !read_args(a, 2, at)) return;
    if (!axis_bit(as_int(a[0]))) {
        serror_at(at[0], E_SYNTAX);
        return;
    }
    if (!text_argument(text)) return;
    set_axis_title(as_int(a[0]), text, as_int(a[1]));
}

void OOPic::chart_title_statement() {
    std::string text;
    if (!read_open_paren() || !text_argument(text)) return;
    set_chart_title(text);
}

void OOPic::chart_axis_format() {
    double which;
    const char* at[1];
    std::string format;
    if (!read_open_paren() || !read_args(&which, 1, at)) return;
    if (!axis_bit(as_int(which))) {
        serror_at(at[0], E_SYNTAX);
        return;
    }
    const char* format_at = prog;
    if (!text_argument(format)) return;
    // One number conversion, nothing that would read another argument.
    if (!set_label_format(as_int(which), format)) {
        while (*format_at == ' ' || *format_at == ',') ++format_at;
        serror_at(format_at, E_ARG_TYPE);
    }
}

void OOPic::chart_log_axes() {
    double mask;
    if (!read_open_paren() || !read_args(&mask, 1)) return;
    set_log_axes(as_int(mask));
}

}  // namespace quaverna
