#include "drawing/trigon.h"

#include <cmath>

Trigonometry::Trigonometry() : table(362, 0) {
    // The sine and product in extended precision, then truncated: this gives
    // sin 30 = 499 but sin 330 = -500, as the stored table always has.
    for (double b = 0.0; b < 360.0; b += 1.0) {
        const long double r = b * 6.283185307179586 / 360.0;
        table[int(b)] = int16_t(std::sin(r) * 1000.0L);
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
