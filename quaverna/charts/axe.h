#pragma once
// The numbers of one chart axis: its scale, label step, tick positions and texts.
#include "quaverna/fileio/language_level.h"
#include <cstdint>
#include <string>
#include <vector>

#include "quaverna/drawing/paint.h"  // loc

namespace quaverna {

// One chart axis reduced to numbers: its length, where its labelled and
// minor ticks sit (pixels from the axis start) and the label texts. It draws
// nothing; HV_Axes does.
//
// Invariant: label_pos and labels hold n_labels entries, tick_pos holds
// n_ticks entries.
class Axe {
public:
    // min != max: automatic axis over (min, max); n_ticks is then the number
    // of minor subdivisions per label interval and the arrays are ignored.
    // min == max: manual axis, positions and texts copied from the arrays
    // (a null array counts as one of zeros, or of empty texts).
    Axe(int length, double min, double max, int n_labels, const int* label_pos, int n_ticks, const int* tick_pos,
        const char* const* labels);
    virtual ~Axe() = default;

    // The round label step for the range: a fifth, a half or the whole of
    // the power of ten below it. 0 when the range is not a finite positive
    // width (no step exists), so callers can skip rounding.
    static double ajust_axe(double min, double max);

    // Fills labels, label positions and minor ticks for an automatic axis
    // with sub minor subdivisions per interval; returns n_labels. Each label
    // and tick stands on the pixel of its value (as the chart plots it, one
    // pixel in from the start); values outside the range get no label. A
    // range that is empty, reversed or not finite gives no labels and no
    // ticks.
    int calc_labels(double min, double max, int sub);
    // The same on a base-10 logarithmic axis over min ... max (both above
    // 0): a label at each decade inside the range, minor ticks at 2 ... 9
    // times each decade; positions by the logarithm of the value.
    int calc_log_labels(double min, double max);

    // A label format: printf's text with exactly one conversion of a double
    // (f F e E g G a A, with flags, a width and a precision of at most two
    // digits each) and %% for a per cent sign; at most 40 characters.
    static bool format_ok(const std::string& format);
    // Labels of an automatic axis are written with format ("%g" unless
    // set); a format that is not format_ok is refused (false) and the old
    // one kept. An automatic axis is labelled again at once.
    bool set_format(const std::string& format);
    const std::string& format() const { return format_; }

    // Where label i is written for an axis placed at origin; (0, 0) here.
    virtual loc get_label_pos(loc origin, int i);

    // The most labels an automatic axis makes (the step rule yields at most
    // 11 for any sane range).
    static constexpr int kMaxAutoLabels = 40;

    int16_t length;
    std::vector<int16_t> label_pos;
    std::vector<int16_t> tick_pos;
    std::vector<std::string> labels;
    int16_t n_labels = 0;
    int16_t n_ticks = 0;
    // Labels and ticks computed from a range (calc_labels), each at its
    // value; false for positions given by the caller.
    bool automatic = false;
    bool logarithmic = false;  // labelled by calc_log_labels

private:
    // Forgets labels and ticks; the range and kind of the labelling to come.
    void start_automatic(double min, double max, int sub, bool log);

    std::string format_ = "%g";
    double range_min_ = 0, range_max_ = 0;  // of the last automatic labelling
    int sub_ = 0;
};

}  // namespace quaverna
