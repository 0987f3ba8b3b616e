#include "quaverna/drawing/trigon.h"

#include <cmath>

namespace quaverna {

Trigonometry::Trigonometry() : table(362, 0) {
    // The angle is formed in extended precision and kept as a double; the
    // sine and product are extended again, then truncated. Each rounding step
    // shows in the table: sin 30 = 499, sin 210 = -499 but sin 330 = -500.
    for (double b = 0.0; b < 360.0; b += 1.0) {
        const double r = double(b * static_cast<long double>(6.283185307179586) / 360.0L);
        table[int(b)] = int16_t(std::sin(static_cast<long double>(r)) * 1000.0L);
    }
    table[360] = 0;
}

int16_t Trigonometry::sin(int angle) const {
    // Same entry as folding by whole turns, in constant time: a positive
    // multiple of 360 reads entry 360 (0), like entry 0.
    int folded = angle % 360;
    if (folded < 0) folded += 360;
    return table[folded];
}

}  // namespace quaverna
