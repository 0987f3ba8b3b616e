#pragma once
// The one rule for a printf format a script or a chart gives for a number:
// exactly one conversion of a double, so the format can be handed to
// snprintf with one double and nothing else.
#include "quaverna/fileio/language_level.h"
#include <initializer_list>
#include <string_view>

namespace quaverna {

// True when f holds exactly one conversion: '%', flags of "-+ #0", a width
// and a precision of at most max_digits digits each, and one of the letters
// of `letters`; other text and %% around it. A NUL byte is never part of a
// conversion.
constexpr bool one_number_conversion(std::string_view f, int max_digits, std::string_view letters) {
    const auto is_flag = [](char c) { return c == '-' || c == '+' || c == ' ' || c == '#' || c == '0'; };
    const auto is_digit = [](char c) { return c >= '0' && c <= '9'; };
    int conversions = 0;
    for (std::size_t i = 0; i < f.size(); ++i) {
        if (f[i] != '%') continue;
        if (i + 1 < f.size() && f[i + 1] == '%') {
            ++i;
            continue;
        }
        ++i;
        while (i < f.size() && is_flag(f[i])) ++i;
        for (bool precision : {false, true}) {
            if (precision) {
                if (i >= f.size() || f[i] != '.') break;
                ++i;
            }
            int digits = 0;
            while (i < f.size() && is_digit(f[i])) {
                ++i;
                if (++digits > max_digits) return false;
            }
        }
        if (i >= f.size() || f[i] == '\0' || letters.find(f[i]) == std::string_view::npos) return false;
        ++conversions;
    }
    return conversions == 1;
}

}  // namespace quaverna
