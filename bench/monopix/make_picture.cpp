// Writes a 16-colour PCX picture (4 planes of 1 bit) of the given size with
// varied content: rings, diagonal bands, flat areas and noise, so that the
// coded data holds long runs, short runs and literals. One line in memory.
//   make_picture WIDTH HEIGHT OUT.pcx
#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <vector>

namespace {

// Low byte first, as PCX stores its 16-bit fields; bits above 15 are dropped.
void put16(std::vector<uint8_t>& h, size_t at, int v) {
    h[at] = uint8_t(v);
    h[at + 1] = uint8_t(v >> 8);
}

// The picture is cut into 4 by 4 cells, numbered 0 to 15 by row. band % 4 is the cell's column, so
// each kind of content fills a vertical strip. The + 1 keeps the divisor above zero and the column
// at most 3: for w = 640, x = 639 gives 639 / 161 = 3.
uint8_t colour(int x, int y, int w, int h) {
    const int band = (x / (w / 4 + 1)) + 4 * (y / (h / 4 + 1));
    switch (band % 4) {
    case 0: {  // rings round the centre
        const long dx = x - w / 2, dy = y - h / 2;
        return uint8_t((dx * dx + dy * dy) / 9000 % 16);
    }
    case 1: return uint8_t(((x + y) / 37) % 16);  // diagonal bands
    case 2: return uint8_t(band % 16);            // a flat area
    default: {                                    // noise
        // Unsigned arithmetic wraps, so the noise depends on x and y alone and repeats exactly;
        // the final shift by 28 leaves 0 to 15.
        uint32_t v = uint32_t(x) * 2654435761u ^ uint32_t(y) * 40503u;
        v ^= v >> 13;
        return uint8_t((v * 2246822519u) >> 28);
    }
    }
}

// Appends to out without clearing it. 100 bytes of 0x00 become FF 00 E5 00, runs of 63 and 37.
void encode(const std::vector<uint8_t>& plane, std::vector<uint8_t>& out) {
    for (size_t i = 0; i < plane.size();) {
        size_t n = 1;
        while (i + n < plane.size() && n < 63 && plane[i + n] == plane[i]) ++n;
        // A lone byte of 0xC0 or more needs a count of 1, or a reader would take it for a count.
        if (n > 1 || (plane[i] & 0xC0) == 0xC0) out.push_back(uint8_t(0xC0 | n));
        out.push_back(plane[i]);
        i += n;
    }
}

}  // namespace

int main(int argc, char** argv) {
    if (argc != 4) {
        std::fprintf(stderr, "usage: make_picture WIDTH HEIGHT OUT.pcx\n");
        return 2;
    }
    const int w = std::atoi(argv[1]), h = std::atoi(argv[2]);
    if (w < 1 || h < 1 || w > 32768 || h > 32768) {
        std::fprintf(stderr, "make_picture: sizes from 1 to 32768\n");
        return 2;
    }
    std::FILE* f = std::fopen(argv[3], "wb");
    if (!f) {
        std::perror(argv[3]);
        return 1;
    }
    // Rounded up to an even number of bytes: w = 17 gives 4.
    const int bpl = (w + 15) / 16 * 2;
    std::vector<uint8_t> hdr(128, 0);
    hdr[0] = 10;
    hdr[1] = 5;
    hdr[2] = 1;
    hdr[3] = 1;
    put16(hdr, 8, w - 1);
    put16(hdr, 10, h - 1);
    put16(hdr, 12, 75);
    put16(hdr, 14, 75);
    static const uint8_t ega[16][3] = {{0, 0, 0},     {0, 0, 170},    {0, 170, 0},    {0, 170, 170},
                                       {170, 0, 0},   {170, 0, 170},  {170, 85, 0},   {170, 170, 170},
                                       {85, 85, 85},  {85, 85, 255},  {85, 255, 85},  {85, 255, 255},
                                       {255, 85, 85}, {255, 85, 255}, {255, 255, 85}, {255, 255, 255}};
    for (int c = 0; c < 16; ++c)
        for (int k = 0; k < 3; ++k) hdr[size_t(16 + 3 * c + k)] = ega[c][k];
    hdr[65] = 4;
    put16(hdr, 66, bpl);
    put16(hdr, 68, 1);
    std::fwrite(hdr.data(), 1, hdr.size(), f);
    std::vector<uint8_t> plane(static_cast<size_t>(bpl));
    std::vector<uint8_t> out;
    for (int y = 0; y < h; ++y) {
        out.clear();
        for (int p = 0; p < 4; ++p) {
            // Bits are only ORed in below, so the previous plane's must go first.
            std::fill(plane.begin(), plane.end(), 0);
            for (int x = 0; x < w; ++x)
                if (colour(x, y, w, h) >> p & 1) plane[size_t(x / 8)] |= uint8_t(0x80 >> (x % 8));
            // Encoding each plane separately keeps runs from crossing into the next.
            encode(plane, out);
        }
        std::fwrite(out.data(), 1, out.size(), f);
    }
    return std::fclose(f) == 0 ? 0 : 1;
}
