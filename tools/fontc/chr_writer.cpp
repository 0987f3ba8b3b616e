#include "tools/fontc/chr_writer.h"

#include "quaverna/fileio/le16.h"

#include <algorithm>

using namespace quaverna;

namespace {

constexpr uint8_t kPrologueEnd = 0x1A;
constexpr uint8_t kFontHeaderMark = 0x2B;  // '+'
constexpr int kFixedHeader = 13;           // 0x1A, sizes, name and version before the padding
constexpr int kHeaderAlign = 16;
constexpr int kFontHeaderSize = 16;
constexpr uint8_t kFormatMajor = 1;
constexpr uint8_t kFormatMinor = 0;

constexpr int kMaxX = 127;
constexpr int kMinY = -64;
constexpr int kMaxY = 63;
constexpr uint8_t kOpBit = 0x80;

void put_u8(std::vector<uint8_t>& out, int v) { out.push_back(uint8_t(v)); }
void set_le16(std::vector<uint8_t>& out, size_t at, int v) { put_le16(&out[at], uint16_t(v)); }

// v * num / den rounded to nearest, halves away from zero; integer only, so
// the files come out byte for byte the same on every machine.
int scaled(int v, int num, int den) {
    const long p = long(v) * num;
    const long d = den;
    return int(p >= 0 ? (2 * p + d) / (2 * d) : -((-2 * p + d) / (2 * d)));
}
int scaled(int v, const FontRecipe& r) { return scaled(v, r.scale_num, r.scale_den); }
int scaled_x(int v, const FontRecipe& r) {
    return r.width_num > 0 ? scaled(v, r.width_num, r.width_den) : scaled(v, r);
}

struct Point {
    int x, y;
    bool operator==(const Point&) const = default;
};
struct Glyph {
    int advance = 0;
    std::vector<std::vector<Point>> runs;
};

// Font units: x from the glyph's left edge, y upward from the baseline.
// Points that rounding merges are dropped, but a run keeps at least one
// drawn point, so a dot too small for the scale stays a dot.
Glyph convert(const HersheyGlyph& h, const FontRecipe& r) {
    Glyph g;
    int right = h.right;
    if (right <= h.left && !h.runs.empty()) {
        // A glyph with ink but no advance (the triplex 'J' has one) would be
        // overprinted by the next character: give it a right bearing equal
        // to its left one.
        int lo = h.runs[0][0].x, hi = lo;
        for (const auto& run : h.runs)
            for (const auto& p : run) lo = std::min(lo, p.x), hi = std::max(hi, p.x);
        right = hi + (lo - h.left);
    }
    g.advance = scaled_x(right - h.left, r);
    for (const auto& run : h.runs) {
        std::vector<Point> out;
        for (const auto& p : run) {
            Point q{scaled_x(p.x - h.left, r), scaled(kHersheyBaseline - p.y, r)};
            if (out.empty() || !(out.back() == q)) out.push_back(q);
        }
        if (out.size() == 1 && run.size() > 1) out.push_back(out.front());
        g.runs.push_back(std::move(out));
    }
    return g;
}

bool fits(const Glyph& g, std::string& why) {
    if (g.advance < 0 || g.advance > 255) {
        why = "advance " + std::to_string(g.advance) + " outside 0..255";
        return false;
    }
    for (const auto& run : g.runs)
        for (const auto& p : run)
            if (p.x < 0 || p.x > kMaxX || p.y < kMinY || p.y > kMaxY) {
                why = "point (" + std::to_string(p.x) + ", " + std::to_string(p.y) + ") outside x 0..127, y -64..63";
                return false;
            }
    return true;
}

void put_stroke(std::vector<uint8_t>& out, Point p, bool draw) {
    put_u8(out, kOpBit | p.x);
    put_u8(out, (draw ? kOpBit : 0) | (p.y & 0x7F));
}

}  // namespace

bool build_font(const FontRecipe& recipe, const std::vector<HersheyGlyph>& glyphs, const std::string& acknowledgement,
                std::vector<uint8_t>& out, std::string& error) {
    const int nchars = kLastChar - kFirstChar + 1;
    if (glyphs.size() < size_t(nchars)) {
        error = std::string(recipe.source) + ": " + std::to_string(glyphs.size()) +
                " glyphs, characters 32 to 126 need " + std::to_string(nchars);
        return false;
    }

    std::vector<Glyph> font;
    for (int k = 0; k < nchars; ++k) {
        font.push_back(convert(glyphs[k], recipe));
        std::string why;
        if (!fits(font.back(), why)) {
            error = std::string(recipe.source) + ": character " + std::to_string(kFirstChar + k) + ": " + why;
            return false;
        }
    }

    // Capital height from 'H'; the descender depth is the lowest point of any glyph.
    int top = 0;
    int bottom = 0;
    for (const auto& run : font['H' - kFirstChar].runs)
        for (const auto& p : run) top = std::max(top, p.y);
    for (const auto& g : font)
        for (const auto& run : g.runs)
            for (const auto& p : run) bottom = std::max(bottom, -p.y);

    std::vector<uint8_t> strokes;
    std::vector<int> offsets;
    for (const auto& g : font) {
        offsets.push_back(int(strokes.size()));
        for (const auto& run : g.runs)
            for (size_t k = 0; k < run.size(); ++k) put_stroke(strokes, run[k], k > 0);
        put_le16(strokes, 0);  // op1 = 0 ends the glyph
    }

    out.clear();
    const std::string prologue =
        std::string("QUAVERNA stroke font ") + recipe.file + ": " + recipe.description + "\r\n" + acknowledgement;
    if (prologue.find(char(kPrologueEnd)) != std::string::npos) {
        error = "the acknowledgement text holds a 0x1A byte";
        return false;
    }
    out.insert(out.end(), prologue.begin(), prologue.end());
    const size_t mark = out.size();
    put_u8(out, kPrologueEnd);
    const size_t header_size_at = out.size();
    put_le16(out, 0);
    for (int k = 0; k < 4; ++k) put_u8(out, recipe.name[k]);
    const size_t data_size_at = out.size();
    put_le16(out, 0);
    put_u8(out, kFormatMajor);
    put_u8(out, kFormatMinor);
    put_le16(out, 0);  // reserved
    const size_t font_header = (mark + kFixedHeader + kHeaderAlign - 1) / kHeaderAlign * kHeaderAlign;
    out.resize(font_header, 0);  // no 0x2B before the font header: the loader scans for it

    put_u8(out, kFontHeaderMark);
    put_le16(out, nchars);
    put_u8(out, 0);  // reserved
    put_u8(out, kFirstChar);
    put_le16(out, kFontHeaderSize + 3 * nchars);  // stroke data, counted from the '+'
    put_u8(out, 0);                               // scan flag: stroked, not filled
    put_u8(out, top);
    put_u8(out, 0);  // baseline: the origin
    put_u8(out, bottom);
    out.resize(font_header + kFontHeaderSize, 0);

    for (int off : offsets) put_le16(out, off);
    for (const auto& g : font) put_u8(out, g.advance);
    out.insert(out.end(), strokes.begin(), strokes.end());

    if (out.size() >= kMaxFontFile) {
        error = std::string(recipe.file) + ": " + std::to_string(out.size()) + " bytes, the loader reads fewer than " +
                std::to_string(kMaxFontFile);
        return false;
    }
    set_le16(out, header_size_at, int(font_header));
    set_le16(out, data_size_at, int(out.size() - font_header));
    return true;
}
