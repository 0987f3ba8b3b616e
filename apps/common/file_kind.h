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

// The pen plotter's files (apps/common/plot_pictures.h): HPGL, G-code, the
// plotter's SVG ("NAME-plot.svg") and the preview of the plot
// ("NAME-plot.png"); none for any other name.
enum class PlotKind { none, hpgl, gcode, svg, preview };

inline PlotKind plot_kind(const std::string& path) {
    const std::string ext = file_extension(path);
    if (ext == "hpgl" || ext == "plt") return PlotKind::hpgl;
    if (ext == "gcode" || ext == "nc") return PlotKind::gcode;
    const size_t slash = path.find_last_of('/');
    std::string name = path.substr(slash == std::string::npos ? 0 : slash + 1);
    for (char& c : name) c = char(std::tolower(static_cast<unsigned char>(c)));
    auto ends = [&](const char* tail) {
        const std::string t = tail;
        return name.size() > t.size() && name.compare(name.size() - t.size(), t.size(), t) == 0;
    };
    if (ends("-plot.svg")) return PlotKind::svg;
    if (ends("-plot.png")) return PlotKind::preview;
    return PlotKind::none;
}

}  // namespace quaverna
