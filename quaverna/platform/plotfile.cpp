/*
 * Turns a plot into HPGL, G-code or SVG text, and parses the first two back into a list of pen
 * moves. The writers build one string from the plot's pens and strokes, and the save functions
 * hand its bytes to replace_file. A plot's y grows downward while both plotter languages count it
 * upward, so their writers and readers each subtract y from the page height; SVG needs no turn.
 * The readers keep a small machine state (position, pen up or down, absolute or relative, pen
 * number) and append a move for each new position.
 */
#include "quaverna/platform/plotfile.h"

#include <algorithm>
#include <cctype>
#include <cmath>
#include <cstdio>
#include <cstdlib>

#include "quaverna/fileio/replace.h"

namespace quaverna {

namespace {

// A number with up to three decimals and no trailing zeros.
std::string mm(double v) {
    // A tiny negative value would print as -0.000 and be trimmed to "-0"; it becomes a plain 0
    // instead.
    if (std::abs(v) < 0.0005) v = 0;
    char buf[32];
    std::snprintf(buf, sizeof buf, "%.3f", v);
    std::string s = buf;
    while (s.back() == '0') s.pop_back();
    // The decimal point stops the trimming of zeros, so 100.000 ends as "100." and then "100", not
    // as "1"; 12.500 gives "12.5".
    if (s.back() == '.') s.pop_back();
    return s;
}

std::string hex(uint32_t rgb) {
    char buf[8];
    // The mask limits the number to six digits, which with the '#' and the closing NUL fill the
    // eight bytes exactly.
    std::snprintf(buf, sizeof buf, "#%06x", unsigned(rgb & 0xFFFFFF));
    return buf;
}

// The shorter and the longer side are compared, so a size is recognised either way round, within
// half a millimetre. 297 by 210 gives "A4 landscape 297 x 210 mm"; a square page counts as
// landscape.
std::string page_name(const Plot& plot) {
    auto near = [](double a, double b) { return std::abs(a - b) < 0.5; };
    const double w = plot.width_mm, h = plot.height_mm;
    std::string size = (near(std::min(w, h), 210) && near(std::max(w, h), 297))       ? "A4 "
                       : (near(std::min(w, h), 215.9) && near(std::max(w, h), 279.4)) ? "letter "
                                                                                      : "";
    return size + (w >= h ? "landscape " : "portrait ") + mm(w) + " x " + mm(h) + " mm";
}

Result save_text(const std::string& text, const std::string& path) {
    return replace_file(path, std::vector<uint8_t>(text.begin(), text.end()));
}

// Splits at newlines, trims carriage returns and spaces from the end of each line and drops lines
// left empty, so "G0 Z5\r\n\n" gives the single line "G0 Z5".
std::vector<std::string> lines_of(const std::string& commands) {
    std::vector<std::string> out;
    size_t start = 0;
    while (start <= commands.size()) {
        size_t end = commands.find('\n', start);
        if (end == std::string::npos) end = commands.size();
        std::string line = commands.substr(start, end - start);
        while (!line.empty() && (line.back() == '\r' || line.back() == ' ')) line.pop_back();
        if (!line.empty()) out.push_back(line);
        // After the last line this is one past the size, which ends the loop; start is thus within
        // the string whenever substr is called.
        start = end + 1;
    }
    return out;
}

std::string replace_all(std::string s, const std::string& from, const std::string& to) {
    // The search goes on behind the inserted text, so a replacement that itself contains the
    // searched text is not replaced again. The searched text must not be empty: it would match at
    // every step and the loop would not end.
    for (size_t at = s.find(from); at != std::string::npos; at = s.find(from, at + to.size()))
        s.replace(at, from.size(), to);
    return s;
}

}  // namespace

// ------------------------------------------------------------------ HPGL

std::string hpgl_text(const Plot& plot) {
    std::string out = "IN;\nPA;\n";
    auto unit_x = [&](double x) { return long(std::lround(x * kHpglUnitsPerMm)); };
    // On a page 210 mm high, y = 10 mm from the top is 200 mm from the bottom, that is 8000 units.
    auto unit_y = [&](double y) { return long(std::lround((plot.height_mm - y) * kHpglUnitsPerMm)); };
    auto point = [&](PlotXY p) { return std::to_string(unit_x(p.x)) + "," + std::to_string(unit_y(p.y)); };
    // Long strokes are split into several PD instructions of this many points. The pen stays down
    // between them, so the line goes on unbroken.
    constexpr size_t kPointsPerPD = 24;
    for (const PlotPen& pen : plot.pens) {
        out += "SP" + std::to_string(pen.number) + ";\n";
        for (const PlotLine& s : pen.strokes) {
            if (s.empty()) continue;
            out += "PU" + point(s.front()) + ";\n";
            if (s.size() == 1) {
                // A dot: the pen down for the least move there is, which
                // every reader draws.
                out +=
                    "PD" + std::to_string(unit_x(s.front().x) + 1) + "," + std::to_string(unit_y(s.front().y)) + ";\n";
                continue;
            }
            std::string last = point(s.front());
            size_t in_pd = 0;
            for (size_t i = 1; i < s.size(); ++i) {
                const std::string p = point(s[i]);
                // Points that round to the same plotter unit as the one before are left out, such
                // as 10.000 and 10.005 mm, both 400. The last point is written even then, so a
                // stroke whose points all coincide still gets a PD and leaves a mark.
                if (p == last && i + 1 < s.size()) continue;
                out += in_pd == 0 ? "PD" : ",";
                out += p;
                last = p;
                if (++in_pd == kPointsPerPD) {
                    out += ";\n";
                    in_pd = 0;
                }
            }
            // Closes a PD that is only partly filled; a full one was closed in the loop.
            if (in_pd) out += ";\n";
        }
    }
    out += "PU;\nSP0;\n";
    return out;
}

Result save_hpgl(const Plot& plot, const std::string& path) { return save_text(hpgl_text(plot), path); }

// ------------------------------------------------------------------ G-code

std::string gcode_text(const Plot& plot, const GcodeSetup& setup) {
    // Both commands are split once here and repeated around each stroke.
    const std::vector<std::string> up = lines_of(setup.pen_up), down = lines_of(setup.pen_down);
    auto add = [](std::string& out, const std::vector<std::string>& lines) {
        for (const std::string& l : lines) out += l + "\n";
    };
    std::string out = "(QUAVERNA pen plot: " + page_name(plot) + ", pen " + mm(plot.pen_width_mm) + " mm, " +
                      std::to_string(plot.pens.size()) + (plot.pens.size() == 1 ? " pen)\n" : " pens)\n");
    // The header lists the pens before any motion, so an operator can lay them out from the top of
    // the file.
    for (const PlotPen& pen : plot.pens)
        out += "(pen " + std::to_string(pen.number) + ": " + pen.name + " " + hex(pen.rgb) + ", " +
               std::to_string(pen.strokes.size()) + " strokes)\n";
    out += "G21 (millimetres)\nG90 (absolute)\n";
    // The rate is given once and holds for the G1 lines below, which carry no F word. Zero or a
    // negative rate falls back to 2000.
    out += "F" + mm(setup.feed_mm_per_min > 0 ? setup.feed_mm_per_min : 2000) + "\n";
    // The pen may be anywhere when the program starts, so it is raised before the first travel.
    add(out, up);
    auto xy = [&](PlotXY p) { return "X" + mm(p.x) + " Y" + mm(plot.height_mm - p.y); };
    for (size_t k = 0; k < plot.pens.size(); ++k) {
        const PlotPen& pen = plot.pens[k];
        // The first pen is taken to be in the holder already, so a change is asked for only from
        // the second pen on, and not at all if the command is empty.
        if (k > 0 && !setup.pen_change.empty()) {
            // The number goes in before the name, so a "%n" inside a pen's name stays as it is.
            // The default command with pen 3 named red becomes "M0 (pen 3: red)".
            const std::string change =
                replace_all(replace_all(setup.pen_change, "%n", std::to_string(pen.number)), "%c", pen.name);
            add(out, lines_of(change));
        }
        // read_gcode takes the pen number from this comment. It is needed for the first pen too:
        // the list in the header would otherwise leave the reader on the last pen named there.
        out += "(pen " + std::to_string(pen.number) + ": " + pen.name + ")\n";
        for (const PlotLine& s : pen.strokes) {
            if (s.empty()) continue;
            out += "G0 " + xy(s.front()) + "\n";
            // The pen goes down only after the travel has reached the start; the other way round,
            // the travel would be drawn. A dot is just this lowering and the raising below.
            add(out, down);
            std::string last = xy(s.front());
            for (size_t i = 1; i < s.size(); ++i) {
                const std::string p = xy(s[i]);
                // Points are compared as printed, so steps too small for three decimals give no
                // line that goes nowhere.
                if (p == last) continue;
                out += "G1 " + p + "\n";
                last = p;
            }
            // Raising the pen after each stroke is what lets the next G0, a pen change and the
            // final move home leave no line.
            add(out, up);
        }
    }
    out += "G0 X0 Y0\nM2\n";
    return out;
}

Result save_gcode(const Plot& plot, const std::string& path, const GcodeSetup& setup) {
    return save_text(gcode_text(plot, setup), path);
}

// ------------------------------------------------------------------ SVG

std::string plot_svg_text(const Plot& plot) {
    // The viewBox has the page's size in millimetres, so one user unit is one millimetre and
    // coordinates and stroke widths are written unscaled.
    std::string out = "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n"
                      "<svg xmlns=\"http://www.w3.org/2000/svg\" "
                      "xmlns:inkscape=\"http://www.inkscape.org/namespaces/inkscape\" version=\"1.1\" width=\"" +
                      mm(plot.width_mm) + "mm\" height=\"" + mm(plot.height_mm) + "mm\" viewBox=\"0 0 " +
                      mm(plot.width_mm) + " " + mm(plot.height_mm) + "\">\n";
    out += "<title>QUAVERNA pen plot, " + page_name(plot) + "</title>\n";
    for (const PlotPen& pen : plot.pens) {
        out += "<g id=\"pen" + std::to_string(pen.number) + "\" inkscape:groupmode=\"layer\" inkscape:label=\"" +
               std::to_string(pen.number) + " " + pen.name + "\" fill=\"none\" stroke=\"" + hex(pen.rgb) +
               "\" stroke-width=\"" + mm(plot.pen_width_mm) +
               "\" stroke-linecap=\"round\" stroke-linejoin=\"round\">\n";
        for (const PlotLine& s : pen.strokes) {
            if (s.empty()) continue;
            out += "<path d=\"M" + mm(s[0].x) + " " + mm(s[0].y);
            // A path with only a move draws nothing; a segment of length zero with round caps
            // draws a dot as wide as the pen.
            if (s.size() == 1) out += "h0";
            for (size_t i = 1; i < s.size(); ++i) out += "L" + mm(s[i].x) + " " + mm(s[i].y);
            out += "\"/>\n";
        }
        out += "</g>\n";
    }
    out += "</svg>\n";
    return out;
}

Result save_plot_svg(const Plot& plot, const std::string& path) { return save_text(plot_svg_text(plot), path); }

// ------------------------------------------------------------------ reading back

namespace {

void set_error(std::string* error, const std::string& what) {
    if (error) *error = what;
}

}  // namespace

// Scans two-letter instructions, gathers the numbers behind each, then applies them to the state.
// On failure the trace keeps the moves read up to the faulty place.
bool read_hpgl(const std::string& text, double page_width_mm, double page_height_mm, PlotTrace& trace,
               std::string* error) {
    trace = PlotTrace{};
    trace.width_mm = page_width_mm;
    trace.height_mm = page_height_mm;
    double x = 0, y = 0;  // plotter units
    bool down = false, relative = false;
    int pen = 0;
    size_t i = 0;
    const size_t n = text.size();
    // The inverse of the writer's rounding: 400,8000 on a page 210 mm high gives x = 10, y = 10.
    auto page = [&](double ux, double uy) {
        return PlotXY{ux / kHpglUnitsPerMm, page_height_mm - uy / kHpglUnitsPerMm};
    };
    while (i < n) {
        const unsigned char c = static_cast<unsigned char>(text[i]);
        // Terminators, blanks and anything else that is not a letter are passed over between
        // instructions.
        if (!std::isalpha(c)) {
            ++i;
            continue;
        }
        if (i + 1 >= n || !std::isalpha(static_cast<unsigned char>(text[i + 1]))) {
            set_error(error, "not an instruction at byte " + std::to_string(i));
            return false;
        }
        const std::string op{char(std::toupper(c)), char(std::toupper(static_cast<unsigned char>(text[i + 1])))};
        i += 2;
        // Its numbers, up to the terminator or the next instruction.
        std::vector<double> args;
        // Stopping at a letter as well as at ';' lets instructions follow each other without a
        // terminator, as in "PU0,0PD10,10".
        while (i < n && text[i] != ';' && !std::isalpha(static_cast<unsigned char>(text[i]))) {
            if (text[i] == '-' || text[i] == '+' || text[i] == '.' ||
                std::isdigit(static_cast<unsigned char>(text[i]))) {
                char* end = nullptr;
                const double v = std::strtod(text.c_str() + i, &end);
                // A sign or point with no digits behind it lands here; going on would leave i
                // where it is and loop for ever.
                if (end == text.c_str() + i) {
                    set_error(error, "a bad number in " + op);
                    return false;
                }
                args.push_back(v);
                i = size_t(end - text.c_str());
            } else {
                ++i;
            }
        }
        if (op == "LB") {  // a label runs to its terminator, ETX
            while (i < n && text[i] != '\x03') ++i;
            continue;
        }
        // Initialising lifts the pen, returns to absolute coordinates and the origin, but leaves
        // the pen number alone.
        if (op == "IN") {
            down = false;
            relative = false;
            x = y = 0;
            continue;
        }
        if (op == "SP") {
            pen = args.empty() ? 0 : int(args[0]);
            continue;
        }
        // The mode outlasts the instruction: coordinates of later PU and PD are read by it too.
        if (op == "PA" || op == "PR") relative = op == "PR";
        if (op == "PU") down = false;
        if (op == "PD") down = true;
        // Other instructions have had their numbers read above and change nothing.
        if (op == "PU" || op == "PD" || op == "PA" || op == "PR") {
            if (args.size() % 2) {
                set_error(error, op + " with an odd count of numbers");
                return false;
            }
            // PD without coordinates lowers the pen on the spot. A move of length zero records it,
            // so the dot is not lost.
            if (args.empty() && op == "PD") trace.moves.push_back({page(x, y), page(x, y), true, pen});
            for (size_t k = 0; k + 1 < args.size(); k += 2) {
                // Each relative pair counts from the point before it, not from the start of the
                // instruction: at 100,100, "PR10,0,0,10" goes to 110,100 and then to 110,110.
                const double nx = relative ? x + args[k] : args[k], ny = relative ? y + args[k + 1] : args[k + 1];
                trace.moves.push_back({page(x, y), page(nx, ny), down, pen});
                x = nx;
                y = ny;
            }
        }
    }
    return true;
}

bool read_gcode(const std::string& text, double page_width_mm, double page_height_mm, PlotTrace& trace,
                const GcodeSetup& setup, std::string* error) {
    trace = PlotTrace{};
    trace.width_mm = page_width_mm;
    trace.height_mm = page_height_mm;
    const std::vector<std::string> up = lines_of(setup.pen_up), down_cmd = lines_of(setup.pen_down);
    const GcodeSetup defaults;
    // With the default commands the height in a Z word tells whether the pen is down. Any other
    // setup is recognised by comparing whole lines with the first line of each command.
    const bool by_z = setup.pen_up == defaults.pen_up && setup.pen_down == defaults.pen_down;
    double x = 0, y = 0;
    bool down = false, relative = false;
    int motion = 0, pen = 1;
    size_t start = 0, line_no = 0;
    while (start < text.size()) {
        size_t end = text.find('\n', start);
        if (end == std::string::npos) end = text.size();
        std::string line = text.substr(start, end - start);
        start = end + 1;
        ++line_no;
        while (!line.empty() && (line.back() == '\r' || line.back() == ' ')) line.pop_back();
        // A "(pen N" comment names the pen that follows.
        if (const size_t c = line.find("(pen "); c != std::string::npos) pen = std::atoi(line.c_str() + c + 5);
        // Both sides had trailing blanks trimmed, so they can be compared as text. This happens
        // before the words are read, so a move on the same line already has the new pen state.
        if (!by_z) {
            if (!down_cmd.empty() && line == down_cmd[0]) down = true;
            if (!up.empty() && line == up[0]) down = false;
        }
        // Words, without comments.
        std::string words;
        // Parentheses may nest, and a stray closing one is ignored. A semicolon ends the line only
        // outside them.
        int depth = 0;
        for (char ch : line) {
            if (ch == ';' && depth == 0) break;
            if (ch == '(') ++depth;
            else if (ch == ')') depth = std::max(0, depth - 1);
            else if (depth == 0) words += ch;
        }
        bool has_x = false, has_y = false;
        // An axis that the line does not name keeps its place: "X5" moves in x alone.
        double nx = x, ny = y;
        for (size_t i = 0; i < words.size();) {
            const char letter = char(std::toupper(static_cast<unsigned char>(words[i])));
            if (!std::isalpha(static_cast<unsigned char>(letter))) {
                ++i;
                continue;
            }
            char* num_end = nullptr;
            const double v = std::strtod(words.c_str() + i + 1, &num_end);
            if (num_end == words.c_str() + i + 1) {
                set_error(error, "line " + std::to_string(line_no) + ": " + letter + " without a number");
                return false;
            }
            i = size_t(num_end - words.c_str());
            switch (letter) {
            case 'G':
                if (v == 0 || v == 1) motion = int(v);
                if (v == 90) relative = false;
                if (v == 91) relative = true;
                break;
            case 'X':
                has_x = true;
                // x is still the position before this line, as it is updated only below.
                nx = relative ? x + v : v;
                break;
            case 'Y':
                has_y = true;
                ny = relative ? y + v : v;
                break;
            case 'Z':
                if (by_z) down = v <= 0;
                break;
            default: break;
            }
        }
        // The move is recorded once the whole line is read, so a Z word counts for it wherever it
        // stands. A line with only Z changes the pen state and adds no move.
        if (has_x || has_y) {
            (void)motion;
            trace.moves.push_back({{x, page_height_mm - y}, {nx, page_height_mm - ny}, down, pen});
            x = nx;
            y = ny;
        }
    }
    return true;
}

}  // namespace quaverna
