#pragma once
// Colour to black and white: every pixel's colour index picks an 8 x 8 dot
// pattern, anchored at the picture's top-left pixel, and the pattern's dot
// under the pixel says black or white.
#include <array>
#include <cstdint>
#include <string>

#include "quaverna/monopix/pcxstrm.h"

namespace quaverna {

namespace monopix {

// Entry c, byte r is pattern row r; bit b (from the least significant) is
// pattern column b; a set bit is black.
using PatternTable = std::array<std::array<uint8_t, 8>, 16>;

// Sixteen grey levels by colour index: 64 black dots for colour 0, then 56,
// and 4 fewer at each further step down to none for colour 15.
extern const PatternTable kDefaultPatterns;

// Set once by the command line before any conversion, read during it.
extern PatternTable pattern_table;

// Colour of pixel x from the four planes (plane 0 the least significant bit).
inline uint8_t get_pixel(const LineImage& line, int x) {
    const size_t byte = size_t(x) >> 3;
    const int shift = 7 - (x & 7);
    uint8_t c = 0;
    for (int k = 0; k < 4; ++k) c |= uint8_t(((line.row(3 - k)[byte] >> shift) & 1) << k);
    return c;
}

inline int pattern_bit(int colour, int x, int y) {
    return (pattern_table[size_t(colour)][size_t(y & 7)] >> (x & 7)) & 1;
}

inline void put_pixel(LineImage& line, int x, int value) {
    uint8_t& b = line.row(0)[size_t(x) >> 3];
    const uint8_t bit = uint8_t(0x80 >> (x & 7));
    b = value ? uint8_t(b | bit) : uint8_t(b & ~bit);
}

// Converts decoded line y in place: afterwards the first (width + 7) / 8
// bytes of row 0 are the output row, 0 black and 1 white. Every pixel up to
// the next multiple of 8 is converted, the padding too.
void line_to_mono(LineImage& line, int y);

// How a large picture's work is shared among threads: its data is read a
// chunk at a time, each chunk's decoding split among the threads at code
// boundaries and its complete lines converted and coded by them, a share
// each, while the next chunk is decoded, and written in order. A picture
// whose data is smaller than `parallel_from` (or that is no regular file,
// or with threads set to 1) is done by the decoding thread and the
// converting one. Set once before a conversion; the defaults suit the
// machine, the tests make them small.
struct Sharing {
    size_t chunk = 128 * 1024;
    unsigned threads = 0;  // 0: one more than the idle processors, from 2 up to 4
    size_t parallel_from = 64 * 1024;
};
extern Sharing sharing;

// Writes the 1-bit form of source as result. Equal names: 0 and no file
// touched. The result goes through the toolkit's safe replacement
// (quaverna/fileio/replace.h): put in place in one step only when complete and
// flushed, so a failure or a kill leaves any existing result as it was, no
// partial one and no temporary. So a result that is the source under
// another name is never written while it is read: another spelling or a
// symbolic link converts the source in place, a hard link gets the result
// (the source keeps its picture).
int16_t pcx_to_mono(const std::string& source, const std::string& result, Outcome& why);

// Replaces source by its 1-bit form in the same way;
// on any failure the source stays byte for byte as it was.
int16_t pcx_to_mono_in_place(const std::string& source, Outcome& why);

// True when both names exist and denote one file (device and inode).
bool same_file(const std::string& a, const std::string& b);

}  // namespace monopix

}  // namespace quaverna
