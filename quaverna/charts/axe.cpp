#include "quaverna/charts/axe.h"

#include <algorithm>
#include <cctype>
#include <cmath>
#include <cstdio>
#include <cstring>

#include "quaverna/platform/number_format.h"

namespace quaverna {

namespace {

int16_t clamp_count(int n) { return n < 0 ? 0 : sat16(n); }

// A decimal step leaves rounding dust in every quotient and product (0.6 /
// 0.2 is 2.9999999999999996, 3 x 0.2 is 0.6000000000000001). A number of
// steps within a billionth of a whole number is taken as that number, so
// that a range of whole steps starts and ends on a label.
double whole_steps(double q) {
    double r = std::round(q);
    return std::fabs(q - r) <= 1e-9 * std::fmax(1.0, std::fabs(q)) ? r : q;
}

// Only a format that passed Axe::format_ok comes here, so one double is
// all it reads.
std::string format_label(const std::string& format, double v) {
    char text[128];
#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Wformat-nonliteral"
    int n = std::snprintf(text, sizeof text, format.c_str(), v);
#pragma GCC diagnostic pop
    if (n < 0) return std::string();
    return text;
}

}  // namespace

Axe::Axe(int length, double min, double max, int n_labels, const int* label_pos, int n_ticks, const int* tick_pos,
         const char* const* labels)
    : length(sat16(length)) {
    if (min != max) {
        calc_labels(min, max, n_ticks);
        return;
    }
    this->n_labels = clamp_count(n_labels);
    this->n_ticks = clamp_count(n_ticks);
    for (int i = 0; i < this->n_labels; ++i) {
        this->label_pos.push_back(label_pos ? sat16(label_pos[i]) : 0);
        this->labels.emplace_back(labels && labels[i] ? labels[i] : "");
    }
    for (int i = 0; i < this->n_ticks; ++i) this->tick_pos.push_back(tick_pos ? sat16(tick_pos[i]) : 0);
}

double Axe::ajust_axe(double min, double max) {
    double r = max - min;
    if (!std::isfinite(r) || !(r > 0)) return 0;
    // The exponent is truncated toward zero, not floored: a range of 0.5
    // takes the power 1 and so the step 0.2.
    double p = std::pow(10.0, std::trunc(std::log10(r)));
    double q = r / p;
    if (q < 2.0) return p / 5.0;
    if (q < 3.0) return p / 2.0;
    return p;
}

void Axe::start_automatic(double min, double max, int sub, bool log) {
    label_pos.clear();
    labels.clear();
    tick_pos.clear();
    n_labels = 0;
    n_ticks = 0;
    automatic = true;
    logarithmic = log;
    range_min_ = min;
    range_max_ = max;
    sub_ = sub;
}

int Axe::calc_labels(double min, double max, int sub) {
    start_automatic(min, max, sub, false);

    double step = ajust_axe(min, max);
    if (!(step > 0) || !std::isfinite(min) || !std::isfinite(max)) return 0;
    double planned = std::ceil(whole_steps((max - min) / step) + 1);
    if (!(planned <= kMaxAutoLabels)) return 0;  // a step lost to underflow
    int n = int(planned);

    // Which value label i carries; false ends the run. The first value of
    // each run may lie below min (or above max), and the last one of a run
    // across zero may pass max: those are left out below.
    auto value_of = [&](int i, double& v) {
        if (max > 0 && min >= 0) {
            double k = std::trunc(whole_steps(min / step)) + i;
            v = k * step;
            return k <= whole_steps(max / step);
        }
        if (max <= 0 && min < 0) {
            // Descends from the multiple nearest zero.
            double k = std::trunc(whole_steps(max / step)) - i;
            v = k * step;
            return k >= whole_steps(min / step);
        }
        double previous = i == 0 ? min : min + (i - 1) * step;
        v = min + i * step;
        return previous <= max;
    };
    // Every position is that of a value, counted in steps from min: a label
    // or tick t steps up an axis of span steps stands on the pixel where the
    // chart plots its value (truncated, as Graf::px does), one pixel in from
    // the start. On a range of whole steps from a multiple of the step this
    // is the even spread length x i / (n - 1) + 1, to the pixel.
    const double span = whole_steps((max - min) / step);
    auto at = [&](double steps, double per_step) {
        return sat16(int64_t(std::floor(whole_steps(length * steps / (per_step * span)))) + 1);
    };
    double first = 0;  // steps from min of the lowest label
    for (int i = 0; i < n + 1; ++i) {
        double v;
        if (!value_of(i, v)) break;
        const double t = whole_steps((v - min) / step);
        if (t < 0 || t > span) continue;  // a value outside the range has no place on the axis
        // Steps of a decimal fraction leave rounding dust where the label
        // should read 0.
        if (std::fabs(v) < step * 1e-9) v = 0;
        if (labels.empty() || t < first) first = t;
        label_pos.push_back(at(t, 1));
        labels.push_back(format_label(format_, v));
    }
    n_labels = int16_t(labels.size());

    // Minor ticks at the sub-steps from the lowest label to the highest.
    if (sub > 0 && n_labels > 0) {
        int64_t wanted = int64_t(sub) * (n_labels - 1) + 1;
        int ticks = int(wanted > INT16_MAX ? INT16_MAX : wanted);
        const double base = whole_steps(first * sub);
        for (int j = 0; j < ticks; ++j) tick_pos.push_back(at(base + j, sub));
        n_ticks = clamp_count(ticks);
    }
    return n_labels;
}

int Axe::calc_log_labels(double min, double max) {
    start_automatic(min, max, 0, true);
    if (!(min > 0) || !(max > min) || !std::isfinite(max)) return 0;
    const double lo = std::log10(min), hi = std::log10(max);
    // Decades within a millionth of a decade of an end count as inside.
    const double dust = 1e-6;
    auto at = [&](double v) {
        const double p = std::floor(whole_steps(length * (std::log10(v) - lo) / (hi - lo)));
        return sat16(int64_t(std::clamp(p, 0.0, double(length))) + 1);
    };
    const int first = int(std::ceil(lo - dust)), last = int(std::floor(hi + dust));
    if (last - first + 1 > kMaxAutoLabels) return 0;
    for (int k = first; k <= last; ++k) {
        const double v = std::pow(10.0, k);
        label_pos.push_back(at(v));
        labels.push_back(format_label(format_, v));
    }
    for (int k = first - 1; k <= last; ++k) {
        for (int m = 2; m <= 9; ++m) {
            const double v = m * std::pow(10.0, k);
            if (std::log10(v) < lo - dust || std::log10(v) > hi + dust) continue;
            tick_pos.push_back(at(v));
        }
    }
    n_labels = int16_t(labels.size());
    n_ticks = clamp_count(int(tick_pos.size()));
    return n_labels;
}

bool Axe::format_ok(const std::string& format) {
    return format.size() <= 40 && one_number_conversion(format, 2, "fFeEgGaA");
}

bool Axe::set_format(const std::string& format) {
    if (!format_ok(format)) return false;
    format_ = format;
    if (automatic && logarithmic) calc_log_labels(range_min_, range_max_);
    else if (automatic) calc_labels(range_min_, range_max_, sub_);
    return true;
}

loc Axe::get_label_pos(loc, int) { return loc(0, 0); }

}  // namespace quaverna
