/*
 * Fills the shared table of cairo functions on the first call; later calls return that call's
 * result, failure included.
 */
#include "quaverna/platform/cairolib.h"

#include <cairo.h>

#include "quaverna/platform/runtime_library.h"

namespace quaverna {

CairoLib cairo;

bool load_cairo() {
    static const bool loaded = load_library("libcairo.so.2", "cairo_", cairo,
                                            [](CairoLib& table, auto look) { QV_CAIRO_FUNCTIONS(QV_LOOK_UP) });
    return loaded;
}

}  // namespace quaverna
