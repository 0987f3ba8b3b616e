#pragma once
// The glyphs of a Hershey font file and their parser.
#include <string>
#include <vector>

// One glyph of a Hershey font file (.jhf) in the file's own units: x to the
// right, y downward, the origin near the middle of the glyph.
struct HersheyPoint {
    int x = 0;
    int y = 0;
};

struct HersheyGlyph {
    int left = 0;  // left and right edges: the advance is right - left
    int right = 0;
    std::vector<std::vector<HersheyPoint>> runs;  // each run is one pen-down polyline
};

// Parses the text of a .jhf file. A glyph is a 5-column number, a 3-column
// vertex count (the edge pair included), then two characters per vertex,
// each the coordinate plus 'R'; " R" lifts the pen. A glyph may continue on
// the next lines, so line ends inside a glyph are skipped.
// Returns false with a message in `error` on malformed text.
bool parse_hershey(const std::string& text, std::vector<HersheyGlyph>& glyphs, std::string& error);
