/*
 * Counts line feeds, saturating at the int16_t maximum.
 */
#include "quaverna/script/nret.h"

#include <algorithm>

namespace quaverna {

int16_t nRet(std::string_view s) {
    auto n = std::count(s.begin(), s.end(), '\n');
    // Clamped before narrowing: 40000 would otherwise become -25536.
    return int16_t(n > INT16_MAX ? INT16_MAX : n);
}

}  // namespace quaverna
