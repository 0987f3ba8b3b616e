#include "quaverna/platform/cairolib.h"

#include <cairo.h>

#include "quaverna/platform/runtime_library.h"

namespace quaverna {

CairoLib cairo;

bool load_cairo() {
    static const bool loaded = load_library("libcairo.so.2", cairo, [](CairoLib& table, auto look) {
#define QV_CAIRO_LOAD(name) look(table.name, "cairo_" #name);
        QV_CAIRO_FUNCTIONS(QV_CAIRO_LOAD)
#undef QV_CAIRO_LOAD
    });
    return loaded;
}

}  // namespace quaverna
