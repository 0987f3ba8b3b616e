#pragma once
// qv_error_code, the status word of the drawing core.
#include "quaverna/fileio/language_level.h"

namespace quaverna {

// The toolkit's one status word: the drawing core sets it (see
// quaverna/drawing/paint.h for its values) and the script interpreter resets and
// tests it. It lives here because both of them build on this library.
extern int qv_error_code;

}  // namespace quaverna
