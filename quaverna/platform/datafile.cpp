#include "quaverna/platform/datafile.h"

#include <dlfcn.h>
#include <link.h>

#include <algorithm>
#include <cstdlib>
#include <filesystem>
#include <system_error>
#include <vector>

namespace quaverna {

namespace fs = std::filesystem;

// Compiled outside the toolkit's own build (the fuzz targets): every program
// counts as run from the build tree, and there is no install prefix.
#ifndef QV_BUILD_DIR
#define QV_BUILD_DIR "/"
#endif
#ifndef QV_INSTALL_DATA_DIR
#define QV_INSTALL_DATA_DIR ""
#endif
// The installed data folder seen from the installed bin folder.
#ifndef QV_DATA_FROM_BIN
#define QV_DATA_FROM_BIN "../share/quaverna"
#endif
// The same seen from the installed lib folder.
#ifndef QV_DATA_FROM_LIB
#define QV_DATA_FROM_LIB "../share/quaverna"
#endif

namespace {

bool is_file(const fs::path& p) {
    std::error_code ec;
    return fs::is_regular_file(p, ec);
}

fs::path executable_dir() {
    std::error_code ec;
    fs::path exe = fs::read_symlink("/proc/self/exe", ec);
    return ec ? fs::path() : exe.parent_path();
}

bool is_inside(const fs::path& dir, const fs::path& folder) {
    if (dir.empty() || folder.empty()) return false;
    return std::mismatch(folder.begin(), folder.end(), dir.begin(), dir.end()).first == folder.end();
}

std::string& program_data_folder() {
    static std::string folder;
    return folder;
}

void add_root(std::vector<fs::path>& roots, const fs::path& dir) {
    if (!dir.empty() && std::find(roots.begin(), roots.end(), dir) == roots.end()) roots.push_back(dir);
}

// A program run from the build tree reads the fonts and scripts it was built
// with; an installed one never looks into a source tree, which may be gone or
// hold files of another version.
std::vector<fs::path> data_roots() {
    std::vector<fs::path> roots;
    if (const char* dir = std::getenv("QUAVERNA_DATA_DIR"); dir != nullptr && *dir != '\0') roots.emplace_back(dir);
    add_root(roots, program_data_folder());
    const fs::path bin = executable_dir();
    if (is_inside(bin, QV_BUILD_DIR)) {
        add_root(roots, QV_SOURCE_DATA_DIR);
        return roots;
    }
    add_root(roots, installed_data_dir());
    add_root(roots, library_data_dir());
    // A program of one's own linked to the static archives lives outside
    // the toolkit's prefix; it finds the data where the toolkit was
    // configured to be installed.
    add_root(roots, QV_INSTALL_DATA_DIR);
    return roots;
}

constexpr const char* kDataSubfolders[] = {"", "fonts", "scripts", "scripts/examples"};

}  // namespace

void set_data_folder(const std::string& folder) { program_data_folder() = folder; }

std::string data_folder() { return program_data_folder(); }

std::string installed_data_dir() {
    const fs::path bin = executable_dir();
    if (bin.empty()) return {};
    return (bin / QV_DATA_FROM_BIN).lexically_normal().string();
}

std::string library_data_dir() {
#ifndef __EMSCRIPTEN__
    // The loader's record of the object holding this code: a shared library
    // has its path there, the program itself an empty name.
    Dl_info info{};
    link_map* map = nullptr;
    if (dladdr1(reinterpret_cast<void*>(&library_data_dir), &info, reinterpret_cast<void**>(&map), RTLD_DL_LINKMAP) ==
            0 ||
        map == nullptr || map->l_name == nullptr || map->l_name[0] != '/')
        return {};
    std::error_code ec;
    const fs::path lib = fs::canonical(map->l_name, ec);
    if (ec) return {};
    return (lib.parent_path() / QV_DATA_FROM_LIB).lexically_normal().string();
#else
    return {};  // a loader that keeps no such record (WebAssembly): no library folder
#endif
}

std::vector<std::string> data_search_folders(const std::string& name) {
    std::vector<std::string> folders;
    if (fs::path(name).has_parent_path()) return folders;
    folders.emplace_back(".");
    for (const fs::path& root : data_roots()) {
        for (const char* sub : kDataSubfolders)
            folders.push_back((*sub == '\0' ? root : root / sub).lexically_normal().string());
    }
    return folders;
}

std::string find_data_file(const std::string& name) {
    if (name.empty() || is_file(name)) return name;
    const fs::path given(name);
    // Only bare names are searched elsewhere: a path the user spelled out
    // means exactly that file.
    if (given.has_parent_path()) return name;
    for (const fs::path& root : data_roots()) {
        for (const char* sub : kDataSubfolders) {
            fs::path candidate = root / sub / given;
            if (is_file(candidate)) return candidate.string();
        }
    }
    return name;
}

const char* quaverna_version() { return QV_VERSION; }

}  // namespace quaverna
