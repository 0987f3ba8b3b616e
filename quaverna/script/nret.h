#pragma once
// nRet, the line counter of the script error messages.
#include "quaverna/fileio/language_level.h"
#include <cstdint>
#include <string_view>

namespace quaverna {

// The number of line feeds in s: the line counter of the error messages.
int16_t nRet(std::string_view s);

}  // namespace quaverna
