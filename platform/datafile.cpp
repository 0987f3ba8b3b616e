#include "quaverna/platform/datafile.h"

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

// A program run from the build tree reads the fonts and scripts it was built
// with; an installed one never looks into a source tree, which may be gone or
// hold files of another version.
std::vector<fs::path> data_roots() {
    std::vector<fs::path> roots;
    if (const char* dir = std::getenv("QUAVERNA_DATA_DIR"); dir != nullptr && *dir != '\0')
        roots.emplace_back(dir);
    const fs::path bin = executable_dir();
    if (is_inside(bin, QV_BUILD_DIR)) {
        roots.emplace_back(QV_SOURCE_DATA_DIR);
        return roots;
    }
    if (std::string dir = installed_data_dir(); !dir.empty()) roots.emplace_back(dir);
    // Programmers' own programs live outside the toolkit's prefix; they find
    // the data where the toolkit was configured to be installed.
    const fs::path configured(QV_INSTALL_DATA_DIR);
    if (!configured.empty() && configured != fs::path(installed_data_dir())) roots.push_back(configured);
    return roots;
}

}  // namespace

std::string installed_data_dir() {
    const fs::path bin = executable_dir();
    if (bin.empty()) return {};
    return (bin / QV_DATA_FROM_BIN).lexically_normal().string();
}

std::string find_data_file(const std::string& name) {
    if (name.empty() || is_file(name)) return name;
    const fs::path given(name);
    // Only bare names are searched elsewhere: a path the user spelled out
    // means exactly that file.
    if (given.has_parent_path()) return name;
    for (const fs::path& root : data_roots()) {
        for (const char* sub : {"", "fonts", "scripts", "scripts/examples"}) {
            fs::path candidate = root / sub / given;
            if (is_file(candidate)) return candidate.string();
        }
    }
    return name;
}

const char* quaverna_version() { return QV_VERSION; }

}  // namespace quaverna
