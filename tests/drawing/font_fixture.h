#pragma once
// Tiny stroke-font files built byte by byte, and a font that keeps the calls
// of its drawing slots.
#include <unistd.h>

#include <cstdint>
#include <cstdio>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "quaverna/drawing/bgi_font.h"

using namespace quaverna;

namespace fixture {

struct Stroke {
    int op;
    int x, y;
};  // op: 'M' move, 'D' draw
constexpr int M = 'M', D = 'D';

struct Glyph {
    int width;
    std::vector<Stroke> strokes;
};

struct FontLayout {
    int first = 'A';
    int scan_flag = 0;
    int top = 10, baseline = 0, bottom = -3;
    std::vector<Glyph> glyphs;
};

inline void put16(std::vector<uint8_t>& b, int v) {
    b.push_back(uint8_t(v));
    b.push_back(uint8_t(v >> 8));
}

// Layout: prologue, 0x1A, header size, name, data size, padding to the '+'
// font header, offsets, widths, strokes (two bytes each, op bits on top).
inline std::vector<uint8_t> build(const FontLayout& s) {
    std::vector<uint8_t> b = {'F', 'o', 'n', 't', '\r', '\n', 0x1A};
    put16(b, 0x20);
    for (char c : {'T', 'E', 'S', 'T'}) b.push_back(uint8_t(c));
    put16(b, 0);  // data size, patched below
    for (int i = 0; i < 6; ++i) b.push_back(0);
    const size_t j = b.size();
    b.push_back('+');
    put16(b, int(s.glyphs.size()));
    b.push_back(0);
    b.push_back(uint8_t(s.first));
    put16(b, 16 + 3 * int(s.glyphs.size()));
    b.push_back(uint8_t(s.scan_flag));
    b.push_back(uint8_t(s.top));
    b.push_back(uint8_t(s.baseline));
    b.push_back(uint8_t(s.bottom));
    for (int i = 0; i < 5; ++i) b.push_back(0);
    std::vector<uint8_t> strokes;
    for (const Glyph& g : s.glyphs) {
        put16(b, int(strokes.size()));
        for (const Stroke& st : g.strokes) {
            strokes.push_back(uint8_t(0x80 | (st.x & 0x7F)));
            strokes.push_back(uint8_t((st.op == D ? 0x80 : 0) | (st.y & 0x7F)));
        }
        strokes.push_back(0);
        strokes.push_back(0);
    }
    for (const Glyph& g : s.glyphs) b.push_back(uint8_t(g.width));
    b.insert(b.end(), strokes.begin(), strokes.end());
    const size_t data = b.size() - j;
    b[j - 6 - 2] = uint8_t(data);
    b[j - 6 - 1] = uint8_t(data >> 8);
    return b;
}

// 'A' is an asymmetric hook, 'B' dips below the baseline, 'C' is empty.
inline FontLayout small_font() {
    FontLayout s;
    s.glyphs = {
        {7, {{M, 1, 0}, {D, 1, 6}, {D, 5, 6}}},
        {5, {{M, 0, -2}, {D, 3, -2}}},
        {4, {}},
    };
    return s;
}

// ctest runs every test in a process of its own, many at once: each process
// writes its fixtures under names of its own, or one truncates a file while
// another reads it.
inline std::string write_file(const std::string& name, const std::vector<uint8_t>& bytes) {
    const std::string path = testing::TempDir() + "qv-font-" + std::to_string(getpid()) + "-" + name;
    std::FILE* f = std::fopen(path.c_str(), "wb");
    EXPECT_NE(f, nullptr) << path;
    if (f == nullptr) return path;
    if (!bytes.empty()) std::fwrite(bytes.data(), 1, bytes.size(), f);
    std::fclose(f);
    return path;
}

// The file of small_font(), written once by each test process.
inline std::string small_font_path() {
    static const std::string path = write_file("small.chr", build(small_font()));
    return path;
}

struct Slot {
    char op;  // 'm' moveto, 'l' lineto, 'f' fillpoly
    std::vector<int> points;
    friend bool operator==(const Slot&, const Slot&) = default;
};

inline std::ostream& operator<<(std::ostream& os, const Slot& s) {
    os << s.op;
    for (int v : s.points) os << ' ' << v;
    return os;
}

class SlotFont : public BGI_Font {
public:
    using BGI_Font::BGI_Font;
    void moveto(int x, int y) override { slots.push_back({'m', {x, y}}); }
    void lineto(int x, int y) override { slots.push_back({'l', {x, y}}); }
    void fillpoly(int n, int* points) override { slots.push_back({'f', std::vector<int>(points, points + 2 * n)}); }
    std::vector<Slot> slots;
};

}  // namespace fixture
