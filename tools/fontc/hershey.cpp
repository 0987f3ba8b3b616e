/*
 * Makes one forward pass over the text: fixed columns give a glyph's vertex count, the count sets
 * how many characters to gather across line ends, and the gathered pairs become edges and runs.
 * Glyphs keep file order and their number is dropped, so callers find a character by position. The
 * first malformed glyph ends the parse, with the earlier ones left in the vector.
 */
#include "tools/fontc/hershey.h"

#include <cctype>

namespace {

constexpr int kOriginChar = 'R';  // a coordinate is stored as its value plus 'R'

bool is_line_end(char c) { return c == '\n' || c == '\r'; }

// Reads `width` columns as a right-aligned decimal field.
bool read_field(const std::string& text, size_t pos, int width, int& value) {
    if (pos + width > text.size()) return false;
    value = 0;
    bool digits = false;
    for (int k = 0; k < width; ++k) {
        char c = text[pos + k];
        // Blanks may only lead: "  12" gives 12, while "1 2" and an all-blank field fail.
        if (c == ' ' && !digits) continue;
        if (!std::isdigit(static_cast<unsigned char>(c))) return false;
        value = value * 10 + (c - '0');
        digits = true;
    }
    return digits;
}

}  // namespace

bool parse_hershey(const std::string& text, std::vector<HersheyGlyph>& glyphs, std::string& error) {
    glyphs.clear();
    size_t pos = 0;
    while (pos < text.size()) {
        if (is_line_end(text[pos])) {
            ++pos;
            continue;
        }
        const size_t glyph_no = glyphs.size() + 1;
        int number = 0;
        int count = 0;
        if (!read_field(text, pos, 5, number) || !read_field(text, pos + 5, 3, count)) {
            error = "glyph " + std::to_string(glyph_no) + ": bad number or vertex count";
            return false;
        }
        // A count of 1 is a glyph without strokes; 0 would leave pairs[0] and pairs[1] missing.
        if (count < 1) {
            error = "glyph " + std::to_string(glyph_no) + ": no edge pair";
            return false;
        }
        pos += 8;

        std::string pairs;
        pairs.reserve(2 * count);
        while (pairs.size() < size_t(2 * count) && pos < text.size()) {
            if (!is_line_end(text[pos])) pairs.push_back(text[pos]);
            ++pos;
        }
        if (pairs.size() < size_t(2 * count)) {
            error = "glyph " + std::to_string(glyph_no) + ": cut short";
            return false;
        }

        HersheyGlyph g;
        g.left = pairs[0] - kOriginChar;
        g.right = pairs[1] - kOriginChar;
        bool pen_up = true;
        for (size_t k = 2; k < pairs.size(); k += 2) {
            // Tested before decoding, since " R" would otherwise become the point (-50, 0).
            if (pairs[k] == ' ' && pairs[k + 1] == 'R') {
                pen_up = true;
                continue;
            }
            // A run opens only when a point follows, so repeated or trailing lifts leave no empty
            // run; convert() reads runs[0][0] unchecked.
            if (pen_up) g.runs.emplace_back();
            pen_up = false;
            g.runs.back().push_back({pairs[k] - kOriginChar, pairs[k + 1] - kOriginChar});
        }
        glyphs.push_back(std::move(g));
    }
    return true;
}
