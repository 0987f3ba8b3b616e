/*
 * Splits a name at each slash and compares the pieces, then hands that test to the file handles.
 */
#include "fuzz/confined_dosio.h"

#include "quaverna/platform/dosio.h"

namespace fuzzing {

bool confined_name(const std::string& name) {
    if (name.empty() || name[0] == '/' || name.find('\0') != std::string::npos) return false;
    size_t start = 0;
    for (;;) {
        const size_t end = name.find('/', start);
        // Whole pieces are compared, so "a/../b" is refused while "a..b" passes.
        if (name.compare(start, end == std::string::npos ? std::string::npos : end - start, "..") == 0) return false;
        if (end == std::string::npos) return true;
        start = end + 1;
    }
}

void confine_file_names() {
    quaverna::dos::set_name_check([](const char* name) { return name != nullptr && confined_name(name); });
}

void close_all_handles() { quaverna::dos::close_all(); }

}  // namespace fuzzing
