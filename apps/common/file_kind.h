#pragma once
// What kind of file a program is asked to write, told by the name's ending.
#include <cctype>
#include <string>

namespace quaverna {

// The ending after the last dot of the file name, in lower case; empty when
// the name (not its folders) has no dot.
inline std::string file_extension(const std::string& path) {
    const size_t slash = path.find_last_of('/');
    const size_t dot = path.find_last_of('.');
    if (dot == std::string::npos || (slash != std::string::npos && dot < slash)) return {};
    std::string ext = path.substr(dot + 1);
    for (char& c : ext) c = char(std::tolower(static_cast<unsigned char>(c)));
    return ext;
}

}  // namespace quaverna
