#include "platform/datafile.h"

#include <filesystem>
#include <system_error>
#include <vector>

namespace fs = std::filesystem;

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

}  // namespace

std::string installed_data_dir() {
    const fs::path bin = executable_dir();
    if (bin.empty()) return {};
    return (bin.parent_path() / "share" / "quaverna").string();
}

std::string find_data_file(const std::string& name) {
    if (name.empty() || is_file(name)) return name;
    const fs::path given(name);
    // Only bare names are searched elsewhere: a path the user spelled out
    // means exactly that file.
    if (given.has_parent_path()) return name;
    std::vector<fs::path> roots;
    if (std::string dir = installed_data_dir(); !dir.empty()) roots.emplace_back(dir);
    roots.emplace_back(QV_SOURCE_DATA_DIR);
    for (const fs::path& root : roots) {
        for (const char* sub : {"", "fonts", "scripts", "scripts/examples"}) {
            fs::path candidate = root / sub / given;
            if (is_file(candidate)) return candidate.string();
        }
    }
    return name;
}

const char* quaverna_version() { return QV_VERSION; }
