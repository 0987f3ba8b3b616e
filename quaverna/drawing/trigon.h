#pragma once
// The integer sine table behind the painter's rotations and ellipses.
#include "quaverna/fileio/language_level.h"
#include <cstdint>
#include <vector>

namespace quaverna {

// Integer sines of whole degrees, in thousandths, for the painter's rotations
// and ellipses: the same integers on every processor, no floating point.
constexpr int32_t kSinScale = 1000;  // table values are sin x 1000

class Trigonometry {
public:
    Trigonometry();

    // Any integer angle; it folds into 0 ... 360 (360 and its multiples read
    // the last entry, which is 0).
    int16_t sin(int angle) const;
    // Folded first, so that 90 - angle cannot overflow.
    int16_t cos(int angle) const { return sin(90 - angle % 360); }

    // 362 entries: 0 ... 359 are trunc(sin x 1000), 360 is 0, 361 is spare.
    std::vector<int16_t> table;
};

}  // namespace quaverna
