#include "quaverna/platform/cairolib.h"

#include <cairo.h>
#include <dlfcn.h>

namespace quaverna {

CairoLib cairo;

bool load_cairo() {
    static const bool loaded = [] {
        void* lib = dlopen("libcairo.so.2", RTLD_NOW | RTLD_LOCAL);
        if (!lib) return false;
        CairoLib found;
        bool all = true;
#define QV_CAIRO_LOAD(name) \
    found.name = reinterpret_cast<decltype(found.name)>(dlsym(lib, "cairo_" #name)); \
    all &= found.name != nullptr;
        QV_CAIRO_FUNCTIONS(QV_CAIRO_LOAD)
#undef QV_CAIRO_LOAD
        // Some functions but not all (another library under cairo's name,
        // or a far older cairo): none are used, rather than a crash midway.
        if (!all) {
            dlclose(lib);
            return false;
        }
        cairo = found;
        return true;
    }();
    return loaded;
}

}  // namespace quaverna
