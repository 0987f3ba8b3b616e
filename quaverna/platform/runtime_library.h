#pragma once
// Libraries opened at run time (cairo for the canvas, SDL for the window):
// a program that draws on no canvas and opens no window never loads them or
// the dozens of libraries they bring. Only the platform library's own files
// use this header; it is not installed.
#include <dlfcn.h>

#include <string>
#include <type_traits>

namespace quaverna {

// Opens the shared library `file` and fills a table of its functions:
// fill(table, look) calls look(table.pointer, "name") for each pointer, and
// the pointer is the library's symbol prefix + name. All or nothing: only
// when every symbol is found is the table copied to `into` and true
// returned. Some functions but not all (another library under the name, a
// far older version) close the library again and leave `into` as it was,
// so no caller ever calls through a pointer left empty.
template <class Table, class Fill>
bool load_library(const char* file, const char* prefix, Table& into, Fill fill) {
    void* lib = dlopen(file, RTLD_NOW | RTLD_LOCAL);
    if (!lib) return false;
    Table found{};
    bool all = true;
    fill(found, [lib, prefix, &all](auto& slot, const char* name) {
        const std::string symbol = std::string(prefix) + name;
        slot = reinterpret_cast<std::remove_reference_t<decltype(slot)>>(dlsym(lib, symbol.c_str()));
        all &= slot != nullptr;
    });
    if (!all) {
        dlclose(lib);
        return false;
    }
    into = found;
    return true;
}

// The fill of a table whose functions an X-macro lists: look up each.
#define QV_LOOK_UP(name) look(table.name, #name);

}  // namespace quaverna
