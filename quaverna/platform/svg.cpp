/*
 * Writes figures as SVG path text, joining neighbouring strokes or pixels of one look into a
 * shared element. SvgWriter::add sends each figure to a stroke, fill or pixel routine, which
 * appends to body_, while pattern definitions gather in defs_. A path element may stay open
 * between figures, and a line may be held back within it, so end_path has to run before anything
 * else is written to body_; finish does this last and assembles the file. screen_svg replays
 * recorded screen calls into figures and feeds them to the same writer.
 */
#include "quaverna/platform/svg.h"

#include <algorithm>
#include <cctype>
#include <cmath>
#include <cstdio>

#include "quaverna/platform/palette.h"
#include "quaverna/platform/recorder.h"
#include "quaverna/platform/screen16.h"

namespace quaverna {

namespace {

// Shortest decimal form with at most three decimals: "12", "-0.5", "2.236".
std::string num(double v) {
    // Works in whole thousandths, so that tiny values become "0" and never "-0". For -0.5, milli
    // is -500: the sign is written first, then 0 from the division, then ".500" cut to ".5".
    long long milli = std::llround(v * 1000);
    if (milli == 0) return "0";
    std::string s = milli < 0 ? "-" : "";
    if (milli < 0) milli = -milli;
    s += std::to_string(milli / 1000);
    long long frac = milli % 1000;
    if (frac) {
        char buf[8];
        std::snprintf(buf, sizeof buf, ".%03lld", frac);
        std::string f = buf;
        while (f.back() == '0') f.pop_back();
        s += f;
    }
    return s;
}

// x then y, with the separator SVG needs: none before a minus sign.
void pair(std::string& out, double x, double y) {
    // A minus sign separates numbers by itself: after "l3 0" the pair (-1, 2) gives "l3 0-1 2",
    // but (1, 2) needs a space and gives "l3 0 1 2". Right after a command letter no space is
    // needed.
    const std::string a = num(x), b = num(y);
    if (!out.empty() && (std::isdigit(static_cast<unsigned char>(out.back())) || out.back() == '.') && a[0] != '-')
        out += ' ';
    out += a;
    if (b[0] != '-') out += ' ';
    out += b;
}

// Red sits in the lowest byte, so 0x0000FF gives "#ff0000".
std::string colour(uint32_t bgr) {
    char buf[8];
    std::snprintf(buf, sizeof buf, "#%02x%02x%02x", unsigned(bgr & 0xFF), unsigned(bgr >> 8 & 0xFF),
                  unsigned(bgr >> 16 & 0xFF));
    return buf;
}

}  // namespace

SvgWriter::SvgWriter(int width, int height, uint32_t ground, int scale)
    : width_(width), height_(height), scale_(scale < 1 ? 1 : scale), ground_(ground) {}

// A line is held back until the next one shows whether it goes on in the
// same direction ("l1 0 1 0 1 0" is written "l3 0"): the same path, drawn
// the same, dashes included.
void SvgWriter::flush_line() {
    if (!has_pend_) return;
    // Pairs after 'l' or 'm' are read as further relative lines, so the letter can be left out.
    // After 'M' they would be read as absolute points, and after 'z' a new command is required.
    if (last_command_ != 'l' && last_command_ != 'm') body_ += 'l';
    pair(body_, pend_dx_, pend_dy_);
    last_command_ = 'l';
    has_pend_ = false;
}

void SvgWriter::line_by(double dx, double dy) {
    // A zero cross product means parallel and a positive dot product means the same way. A line
    // that doubles back, such as 3 0 then -1 0, stays separate because merging would lose its far
    // end; a zero-length line has dot product 0 and is kept as well.
    if (has_pend_ && dx * pend_dy_ == dy * pend_dx_ && dx * pend_dx_ + dy * pend_dy_ > 0) {
        pend_dx_ += dx;
        pend_dy_ += dy;
        return;
    }
    flush_line();
    pend_dx_ = dx;
    pend_dy_ = dy;
    has_pend_ = true;
}

void SvgWriter::end_path() {
    // The held line belongs inside the d attribute, so it must be written before the quote is
    // closed. The attributes left out below (width 1, butt ends) are SVG's defaults.
    flush_line();
    if (open_ == kStrokes) {
        body_ += "\" fill=\"none\" stroke=\"" + colour(style_.colour) + "\"";
        if (style_.width != 1) body_ += " stroke-width=\"" + num(style_.width) + "\"";
        if (style_.cap == Figure::Round) body_ += " stroke-linecap=\"round\"";
        if (style_.cap == Figure::Square) body_ += " stroke-linecap=\"square\"";
        body_ += " stroke-linejoin=\"round\"";
        if (!style_.dashes.empty()) {
            body_ += " stroke-dasharray=\"";
            for (size_t i = 0; i < style_.dashes.size(); ++i) body_ += (i ? " " : "") + num(style_.dashes[i]);
            body_ += "\"";
        }
        body_ += "/>\n";
    } else if (open_ == kPixels) {
        body_ += "\" fill=\"" + colour(pixel_colour_) + "\"/>\n";
    }
    open_ = kNone;
}

void SvgWriter::subpath(const Figure& f, int from, int to, bool go_on, bool close) {
    std::string& d = body_;
    const double x0 = f.points[2 * from], y0 = f.points[2 * from + 1];
    if (!go_on) {
        // Must come before the test for the quote, since the held line ends the previous subpath
        // and flushing it changes the last character. When the stroke goes on, the line stays held
        // so that the next one can still merge with it.
        flush_line();
        const bool absolute = open_ == kNone || d.back() == '"';
        last_command_ = absolute ? 'M' : 'm';
        d += absolute ? "M" : "m";
        if (d.back() == 'M') pair(d, x0, y0);
        else pair(d, x0 - at_x_, y0 - at_y_);
        at_x_ = x0;
        at_y_ = y0;
    }
    // A relative move is followed by implicit relative lines in SVG ("m1 2
    // 3 4" is a move and a line); after an absolute move, a close or
    // anything else a line needs its 'l' (flush_line).
    for (int i = from + 1; i < to; ++i) {
        const double x = f.points[2 * i], y = f.points[2 * i + 1];
        line_by(x - at_x_, y - at_y_);
        at_x_ = x;
        at_y_ = y;
    }
    if (close) {
        flush_line();
        last_command_ = 'z';
        d += 'z';
        // 'z' takes the pen back to the start of the subpath, so the next relative move counts
        // from there.
        at_x_ = x0;
        at_y_ = y0;
    }
}

void SvgWriter::add_stroke(const Figure& f) {
    Style s{f.colour, f.width, f.cap, f.dashes};
    if (open_ != kStrokes || !(s == style_)) {
        end_path();
        body_ += "<path d=\"";
        open_ = kStrokes;
        style_ = s;
        // Makes go_on false for the first subpath, as a new element has to begin with a move even
        // if the pen already stands at that point.
        last_closed_ = true;
    }
    const int count = int(f.points.size() / 2);
    for (size_t k = 0; k < f.starts.size(); ++k) {
        const int from = f.starts[k], to = k + 1 < f.starts.size() ? f.starts[k + 1] : count;
        if (from >= to) continue;
        // The comparison is exact. Segments (0,0)-(10,0) and (10,0)-(20,5) become "M0 0l10 0 10
        // 5", without a second move.
        const bool go_on = !last_closed_ && !f.closed && s.dashes.empty() && f.points[2 * from] == at_x_ &&
                           f.points[2 * from + 1] == at_y_;
        subpath(f, from, to, go_on, f.closed);
        last_closed_ = f.closed;
    }
}

std::string SvgWriter::pattern_for(const Brush& b) {
    // The id is the brush's position in patterns_, so that list and defs_ must grow and be cleared
    // together.
    for (size_t i = 0; i < patterns_.size(); ++i)
        if (patterns_[i] == b) return "p" + std::to_string(i);
    const std::string id = "p" + std::to_string(patterns_.size());
    patterns_.push_back(b);
    defs_ += "<pattern id=\"" + id + "\" width=\"8\" height=\"8\" patternUnits=\"userSpaceOnUse\">";
    if (b.kind == Brush::Hatch) {
        // The window's hatch lines through the pixel centres, 8 apart.
        static const char* const kLines[] = {
            "M0 .5h8",                  // 0 horizontal
            "",                         // 1 (solid, not a hatch)
            "M0 0l8 8",                 // 2 forward diagonal, (x - y) % 8 == 0
            "M0 1l1-1M1 8l7-7",         // 3 backward diagonal, (x + y) % 8 == 0
            "M0 .5h8M.5 0v8",           // 4 cross
            "M0 0l8 8M0 1l1-1M1 8l7-7"  // 5 diagonal cross
        };
        // An index outside 0 ... 5 falls back to horizontal lines, which keeps the table access in
        // range. A hatch lies on the picture's ground, whereas a tile brings its own.
        const int h = b.hatch >= 0 && b.hatch <= 5 ? b.hatch : 0;
        defs_ += "<rect width=\"8\" height=\"8\" fill=\"" + colour(ground_) + "\"/><path d=\"" + kLines[h] +
                 "\" stroke=\"" + colour(b.colour) + "\"/>";
    } else {
        defs_ += "<rect width=\"8\" height=\"8\" fill=\"" + colour(b.ground) + "\"/><path d=\"";
        tile_runs(b.rows, [&](int x, int y, int n) {
            // Each run becomes a rectangle one unit high: x 2, y 3, n 4 gives "M2 3h4v1h-4z".
            defs_ += "M" + std::to_string(x) + " " + std::to_string(y) + "h" + std::to_string(n) + "v1h-" +
                     std::to_string(n) + "z";
        });
        defs_ += "\" fill=\"" + colour(b.colour) + "\"/>";
    }
    defs_ += "</pattern>\n";
    return id;
}

void SvgWriter::add_fill(const Figure& f) {
    end_path();
    std::string paint;
    if (f.brush.kind == Brush::Solid) paint = colour(f.brush.colour);
    else paint = "url(#" + pattern_for(f.brush) + ")";
    body_ += "<path d=\"";
    // With kNone every contour would start with an absolute move. It goes back to kNone after the
    // loop, so that a later end_path adds no stroke attributes to the finished fill.
    open_ = kStrokes;  // for subpath's choice of an absolute first move
    const int count = int(f.points.size() / 2);
    for (size_t k = 0; k < f.starts.size(); ++k) {
        const int from = f.starts[k], to = k + 1 < f.starts.size() ? f.starts[k + 1] : count;
        if (from < to) subpath(f, from, to, false, true);
    }
    open_ = kNone;
    body_ += "\" fill=\"" + paint + "\"";
    // Nonzero is SVG's default rule and needs no attribute.
    if (!f.nonzero) body_ += " fill-rule=\"evenodd\"";
    body_ += "/>\n";
}

void SvgWriter::add_pixel(const Figure& f) {
    if (open_ != kPixels || pixel_colour_ != f.colour) {
        end_path();
        body_ += "<path d=\"";
        open_ = kPixels;
        pixel_colour_ = f.colour;
    }
    const double x = f.points[0], y = f.points[1];
    body_ += body_.back() == '"' ? "M" : "m";
    if (body_.back() == 'M') pair(body_, x, y);
    else pair(body_, x - at_x_, y - at_y_);
    body_ += "h1v1h-1z";
    // The closing 'z' returns to this corner, so a pixel at (4, 4) after one at (3, 4) is written
    // "m1 0h1v1h-1z".
    at_x_ = x;
    at_y_ = y;
}

void SvgWriter::add(const Figure& f) {
    // Drops empty figures here, as add_pixel reads the first point without a check.
    if (f.points.empty()) return;
    switch (f.kind) {
    case Figure::Stroke: add_stroke(f); break;
    case Figure::Fill: add_fill(f); break;
    case Figure::Pixel: add_pixel(f); break;
    }
}

std::string SvgWriter::finish() {
    end_path();
    std::string out = "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n";
    out += "<svg xmlns=\"http://www.w3.org/2000/svg\" width=\"" + std::to_string(width_ * scale_) + "\" height=\"" +
           std::to_string(height_ * scale_) + "\" viewBox=\"0 0 " + std::to_string(width_) + " " +
           std::to_string(height_) + "\">\n";
    if (!defs_.empty()) out += "<defs>\n" + defs_ + "</defs>\n";
    out += "<rect width=\"" + std::to_string(width_) + "\" height=\"" + std::to_string(height_) + "\" fill=\"" +
           colour(ground_) + "\"/>\n";
    out += body_;
    out += "</svg>\n";
    defs_.clear();
    body_.clear();
    // Cleared along with defs_: a brush still listed here would return an id whose definition is
    // gone, and new ids start again at p0.
    patterns_.clear();
    return out;
}

std::string svg_text(const std::vector<Figure>& figures, int width, int height, uint32_t ground, int scale) {
    SvgWriter w(width, height, ground, scale);
    for (const Figure& f : figures) w.add(f);
    return w.finish();
}

// The screen's state as ScreenOnCanvas keeps it: an unknown line style or
// fill pattern leaves the one before; an RGB colour is the nearest palette
// index's display colour.
std::string screen_svg(const std::vector<RecordedCall>& calls, int scale) {
    constexpr int kW = Screen16::kWidth, kH = Screen16::kHeight;
    auto display = [](bool rgb, int index, int r, int g, int b) {
        return screen_display_colour(rgb ? nearest_palette_index(rgb_value(r, g, b)) : index);
    };
    // Pen and brush start from the screen's defaults, so that an unknown style in the very first
    // call has a valid one to fall back on.
    Pen pen;
    screen_pen(1, kSolidLine, screen_display_colour(15), pen);
    Brush brush;
    screen_brush(kSolidFill, screen_display_colour(15), brush);
    SvgWriter w(kW, kH, screen_display_colour(0), scale);
    std::vector<Figure> figures;
    std::vector<int> points;
    int cx = 0, cy = 0;
    for (const RecordedCall& c : calls) {
        const PenState& s = c.pen;
        screen_pen(s.line_width, s.line_style, display(s.rgb, s.colour, s.r, s.g, s.b), pen);
        // Set separately so that the colour changes even when an unknown line style leaves the
        // rest of the pen as it was. The brush gets no such line: an unknown pattern keeps its old
        // colour too.
        pen.colour = display(s.rgb, s.colour, s.r, s.g, s.b);
        screen_brush(s.fill_style, display(s.fill_rgb, s.fill_colour, s.fill_r, s.fill_g, s.fill_b), brush);
        points.clear();
        for (int v : c.points) points.push_back(sat16(v));
        figures.clear();
        switch (c.op) {
        // Only moveto and lineto change the current position (cx, cy); polygons and pixels leave
        // it alone. A move yields no figure.
        case RecordedCall::Op::moveto: cx = points[0], cy = points[1]; break;
        case RecordedCall::Op::lineto: {
            const int seg[] = {cx, cy, points[0], points[1]};
            figures_of(Shape::Polyline, pen, brush, seg, 2, kW, kH, figures);
            cx = points[0], cy = points[1];
            break;
        }
        case RecordedCall::Op::drawpoly:
            if (c.n() >= 2) figures_of(Shape::Polyline, pen, brush, points.data(), c.n(), kW, kH, figures);
            break;
        case RecordedCall::Op::fillpoly:
            if (c.n() >= 2) figures_of(Shape::Polygon, pen, brush, points.data(), c.n(), kW, kH, figures);
            break;
        case RecordedCall::Op::putpixel:
            if (points[0] >= 0 && points[1] >= 0 && points[0] < kW && points[1] < kH)
                figures_of(Shape::Pixel, pen, brush, points.data(), 1, kW, kH, figures);
            break;
        }
        for (const Figure& f : figures) w.add(f);
    }
    return w.finish();
}

}  // namespace quaverna
