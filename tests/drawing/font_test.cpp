/*
 * Checks how a BGI stroke font is loaded, scaled, justified, filled and drawn. Most tests write a
 * small font file, load it into a SlotFont and compare the moveto, lineto and fillpoly calls it
 * kept; others draw through QV_Paint onto a Recorder or use real .chr files. The loaded font is
 * shared by all living font objects and goes with the last of them, so the scope of each object
 * decides what the next one starts with. Errors arrive in the global qv_error_code, which several
 * tests set to 0 first so that a leftover value cannot pass for a new one.
 */
#include <cstdio>
#include <string>

#include <gtest/gtest.h>

#include "quaverna/drawing/bgipaint.h"
#include "quaverna/drawing/paint.h"
#include "font_fixture.h"
#include "quaverna/platform/datafile.h"
#include "quaverna/platform/recorder.h"

using namespace quaverna;

using namespace fixture;

namespace {

// Builds an expected call in the form SlotFont keeps, so a whole glyph compares with a single ==.
Slot m(int x, int y) { return {'m', {x, y}}; }
Slot l(int x, int y) { return {'l', {x, y}}; }

}  // namespace

TEST(BGI_Font, LoadReadsTheHeader) {
    SlotFont f(small_font_path().c_str());
    EXPECT_EQ(qv_error_code, 0);
    EXPECT_TRUE(f.font_loaded());
    EXPECT_EQ(f.nchars, 3);
    EXPECT_EQ(f.first_char, 'A');
    EXPECT_EQ(f.top, 10);
    // The file holds this as the single byte 0xFD, so the loader has to read it as signed.
    EXPECT_EQ(f.bottom, -3);
    EXPECT_EQ(f.header_size, 0x20);
    // Counted from the '+': 16 bytes of font header, then for three glyphs a two-byte offset and a
    // one-byte width each, 3 * 3 = 9.
    EXPECT_EQ(f.strokes_offset, 16 + 9);
}

// The first moveto of each row is the origin itself, issued before the glyph's own strokes. A
// glyph point (gx, gy) lands at (x + gx, y - gy), or at (x - gy, y - gx) when vertical: the stroke
// to (5, 6) from (100, 50) gives (105, 44) and (94, 45).
TEST(BGI_Font, DrawCharHorizontalVerticalAndScaled) {
    struct Case {
        const char* what;
        int mult_x, div_x, mult_y, div_y, vertical;
        std::vector<Slot> want;
        int advance;
    } kCases[] = {
        {"plain, y grows upward", 1, 1, 1, 1, 0, {m(100, 50), m(101, 50), l(101, 44), l(105, 44)}, 7},
        {"vertical turns left", 1, 1, 1, 1, 1, {m(100, 50), m(100, 49), l(94, 49), l(94, 45)}, 7},
        {"x doubled", 2, 1, 1, 1, 0, {m(100, 50), m(102, 50), l(102, 44), l(110, 44)}, 14},
        {"y halved, truncated", 1, 1, 1, 2, 0, {m(100, 50), m(101, 50), l(101, 47), l(105, 47)}, 7},
        // Vertical text scales the glyph's y by the x factor and its x by the y factor.
        {"vertical scaled", 2, 1, 1, 1, 1, {m(100, 50), m(100, 49), l(88, 49), l(88, 45)}, 14},
        {"zero divisor taken as 1", 3, 0, 1, 0, 0, {m(100, 50), m(103, 50), l(103, 44), l(115, 44)}, 21},
    };
    for (const Case& c : kCases) {
        SlotFont f(small_font_path().c_str());
        f.mult_x = uint8_t(c.mult_x);
        f.div_x = uint8_t(c.div_x);
        f.mult_y = uint8_t(c.mult_y);
        f.div_y = uint8_t(c.div_y);
        EXPECT_EQ(f.draw_char(100, 50, 'A', c.vertical), c.advance) << c.what;
        EXPECT_EQ(f.slots, c.want) << c.what;
    }
}

TEST(BGI_Font, CharactersOutsideTheFontDrawNothing) {
    SlotFont f(small_font_path().c_str());
    // '@' and 'D' are the direct neighbours of the range 'A' to 'C'; '\xff' is negative where char
    // is signed, so it checks that the index cannot go below the tables.
    for (char c : {'@', 'D', '\xff', '\0'}) {
        qv_error_code = 0;
        EXPECT_EQ(f.draw_char(0, 0, c, 0), 0) << int(c);
        EXPECT_EQ(qv_error_code, 3) << int(c);
    }
    EXPECT_TRUE(f.slots.empty());
    qv_error_code = 0;
    EXPECT_EQ(f.gettextwidth("A@B\x7f"), 12) << "outside characters count 0";
}

// Horizontal text moves left by half or all of its width, vertical text moves down by the same
// amount because it runs upward: with hjust 1, 50 + 12 / 2 = 56, and the second glyph follows 7
// higher at 49. vjust shifts across the line by half or all of top, to the right when vertical.
TEST(BGI_Font, OuttextxyJustification) {
    // "AB": widths 7 and 5, so w = 12; top = 10. Each row lists the origin of
    // both glyphs (their first moveto).
    struct Case {
        int hjust, vjust, vertical, mult_x;
        loc a, b;
        int total;
    } kCases[] = {
        {0, 0, 0, 1, {100, 50}, {107, 50}, 12},
        {1, 0, 0, 1, {94, 50}, {101, 50}, 12},
        {2, 0, 0, 1, {88, 50}, {95, 50}, 12},
        {0, 1, 0, 1, {100, 55}, {107, 55}, 12},
        {0, 2, 0, 1, {100, 60}, {107, 60}, 12},
        {0, 0, 1, 1, {100, 50}, {100, 43}, 12},
        {1, 0, 1, 1, {100, 56}, {100, 49}, 12},
        {2, 2, 1, 1, {110, 62}, {110, 55}, 12},
        // Scaled text is placed by the width it is drawn at, 24.
        {1, 0, 0, 2, {88, 50}, {102, 50}, 24},
        {2, 0, 1, 2, {100, 74}, {100, 60}, 24},
    };
    for (const Case& c : kCases) {
        SlotFont f(small_font_path().c_str());
        f.hjust = c.hjust;
        f.vjust = c.vjust;
        f.mult_x = uint8_t(c.mult_x);
        EXPECT_EQ(f.outtextxy(100, 50, "AB", c.vertical), c.total);
        // gettextwidth ignores mult_x, so it stays at 12 even in the rows that draw 24 wide.
        EXPECT_EQ(f.gettextwidth("AB"), 12);
        // 'A' gives its origin plus three strokes and 'B' its origin plus two, which puts the
        // origin of 'B' at index 4.
        ASSERT_EQ(f.slots.size(), 7u);
        EXPECT_EQ(f.slots[0], m(c.a.x, c.a.y)) << c.hjust << c.vjust << c.vertical << c.mult_x;
        EXPECT_EQ(f.slots[4], m(c.b.x, c.b.y)) << c.hjust << c.vjust << c.vertical << c.mult_x;
    }
}

TEST(BGI_Font, FilledFontCollectsOutlines) {
    FontLayout s;
    s.scan_flag = 1;
    s.glyphs = {{9, {{M, 0, 0}, {D, 4, 0}, {D, 4, 4}, {D, 0, 4}, {M, 10, 0}, {D, 12, 0}, {D, 12, 2}}}};
    SlotFont f(write_file("filled.chr", build(s)).c_str());
    EXPECT_EQ(f.draw_char(10, 20, 'A', 0), 9);
    // The move that closes an outline fills it and issues no moveto.
    const std::vector<Slot> want = {m(10, 20), m(10, 20), {'f', {14, 20, 14, 16, 10, 16}}, {'f', {22, 20, 22, 18}}};
    EXPECT_EQ(f.slots, want);
}

TEST(BGI_Font, FilledOutlineBeyond128PointsStaysInsideItsBuffer) {
    FontLayout s;
    s.scan_flag = 1;
    Glyph g{3, {{M, 0, 0}}};
    for (int i = 0; i < 200; ++i) g.strokes.push_back({D, i % 100, i % 50});
    s.glyphs = {g};
    SlotFont f(write_file("many.chr", build(s)).c_str());
    ASSERT_EQ(qv_error_code, 0);
    f.draw_char(0, 0, 'A', 0);
    ASSERT_EQ(f.slots.size(), 3u);
    EXPECT_EQ(f.slots[2].points.size(), 2u * BGI_Font::kMaxPolyPoints) << "points after the 128th are dropped";
    // Index 2 * 127 is the x of the 128th point, 27, so the points kept are the first ones.
    EXPECT_EQ(f.slots[2].points[2 * 127], 127 % 100);
}

TEST(BGI_Font, HostileFilesAreRejected) {
    // All but a few of the cases damage this one valid file of 62 bytes, so each differs from a
    // loadable font in a single respect.
    const std::vector<uint8_t> good = build(small_font());
    auto cut = [&](size_t n) { return std::vector<uint8_t>(good.begin(), good.begin() + n); };
    auto patched = [&](size_t at, uint8_t v) {
        std::vector<uint8_t> b = good;
        b[at] = v;
        return b;
    };
    // Positions in the bytes build() writes: 7 up to and including 0x1A, 2 of header size, 4 of
    // name, 2 of data size and 6 of padding put the '+' at 21, and the offset table follows the
    // 16-byte font header.
    const size_t plus = 21, offsets = plus + 16;
    std::vector<uint8_t> no_end = good;
    // The data size field still counts the two bytes removed here, so the loader cannot go by that
    // field alone.
    no_end.resize(no_end.size() - 2);  // the last glyph loses its end stroke
    struct Case {
        const char* what;
        std::vector<uint8_t> bytes;
    } kCases[] = {
        {"empty file", {}},
        {"no 0x1A", std::vector<uint8_t>(100, 'x')},
        {"0x1A as the last byte", {'a', 'b', 0x1A}},
        {"header cut short", cut(10)},
        {"no '+'", cut(plus)},
        {"font header cut short", cut(plus + 6)},
        {"tables cut short", cut(offsets + 4)},
        {"character count past the data", patched(plus + 1, 200)},
        {"offset past the data", patched(offsets + 2, 0xF0)},
        {"offset on the last byte", patched(offsets + 4, uint8_t(good.size() - (offsets + 9) - 1))},
        {"strokes run off the end", no_end},
        {"marker beyond the first 16000 bytes",
         [] {
             // The font behind the spaces is valid; only the position of its 0x1A, 16006, makes
             // the load fail.
             std::vector<uint8_t> b(16000, ' ');
             const std::vector<uint8_t> font = build(small_font());
             b.insert(b.end(), font.begin(), font.end());
             return b;
         }()},
    };
    for (const Case& c : kCases) {
        // The object of the previous round is gone by now, so no earlier font can hide a failed
        // load.
        SlotFont f;
        f.load(write_file("hostile.chr", c.bytes).c_str());
        EXPECT_EQ(qv_error_code, 2) << c.what;
        EXPECT_FALSE(f.font_loaded()) << c.what;
        EXPECT_EQ(f.draw_char(0, 0, 'A', 0), 0) << c.what;
        EXPECT_EQ(f.outtextxy(0, 0, "ABC", 0), 0) << c.what;
        EXPECT_TRUE(f.slots.empty()) << c.what;
    }
}

TEST(BGI_Font, FailedLoadKeepsThePreviousFont) {
    SlotFont f(small_font_path().c_str());
    f.load(write_file("broken.chr", {'x', 0x1A}).c_str());
    EXPECT_EQ(qv_error_code, 2);
    f.load("no-such-font.chr");
    EXPECT_EQ(qv_error_code, 2);
    // The width 7 shows that 'A' still comes from the small font after two failed loads.
    EXPECT_EQ(f.draw_char(0, 0, 'A', 0), 7);
    f.load(nullptr);
    EXPECT_EQ(qv_error_code, 2);
    f.load(small_font_path().c_str());
    EXPECT_EQ(qv_error_code, 0) << "a good load clears an earlier error";
}

// Loading through one object replaces the font for the others too, and destroying an object frees
// nothing while another one lives.
TEST(BGI_Font, OneSharedFontForEveryObject) {
    SlotFont a(small_font_path().c_str());
    {
        SlotFont b;  // made and destroyed: a keeps its font
        EXPECT_TRUE(a.font_loaded());
        EXPECT_TRUE(b.font_loaded());

        FontLayout other;
        other.first = 'a';
        other.top = 20;
        other.glyphs = {{11, {{M, 2, 3}}}};
        b.load(write_file("other.chr", build(other)).c_str());
        ASSERT_EQ(qv_error_code, 0);
        // a never loaded this font, yet draws with it.
        EXPECT_EQ(a.draw_char(0, 0, 'a', 0), 11);
        EXPECT_EQ(a.first_char, 'a');
        EXPECT_EQ(a.top, 20);
        // 'A' lies below the new first character 'a', so the small font is really replaced and not
        // merely added to.
        EXPECT_EQ(a.draw_char(0, 0, 'A', 0), 0);
    }
    EXPECT_TRUE(a.font_loaded());
    EXPECT_EQ(a.draw_char(0, 0, 'a', 0), 11);
}

TEST(BGI_Font, TheLastFontObjectGoneTakesTheFont) {
    {
        SlotFont a(small_font_path().c_str());
        ASSERT_TRUE(a.font_loaded());
    }
    // Made without a path, so it would show a font only if the one loaded by the destroyed object
    // had survived.
    SlotFont fresh;
    EXPECT_FALSE(fresh.font_loaded());
    // Text with no font draws nothing and says so.
    qv_error_code = 0;
    EXPECT_EQ(fresh.outtextxy(10, 10, "AB", 0), 0);
    EXPECT_EQ(qv_error_code, QV_NO_FONT);
    EXPECT_TRUE(fresh.slots.empty());
    Result r = fresh.draw_text(10, 10, "AB");
    EXPECT_FALSE(r.ok());
    EXPECT_NE(r.message().find("no font loaded"), std::string::npos) << r.message();
    fresh.load(small_font_path().c_str());
    EXPECT_TRUE(fresh.draw_text(10, 10, "AB").ok());
    EXPECT_EQ(qv_error_code, 0);
    EXPECT_FALSE(fresh.draw_text(10, 10, "A?").ok());  // '?' is outside the font
}

TEST(BGI_Font, StrokesReachThePainterPipeline) {
    Recorder rec;
    QV_Paint p(&rec);
    p.load(small_font_path().c_str());
    // Zoom is in percent and applies to the origin as well as the strokes: (10, 20) becomes (20,
    // 40), and the last point of 'A', (15, 14), becomes (30, 28).
    p.zoom = loc(200, 200);
    p.outtextxy(10, 20, "A", 0);
    ASSERT_EQ(rec.calls().size(), 4u);
    EXPECT_EQ(Recorder::line(rec.calls()[0]), "moveto 20 40");
    EXPECT_EQ(Recorder::line(rec.calls()[3]), "lineto 30 28 colour=0 line=1,0");

    rec.clear();
    // Moves the recorder directly, not through the painter, so outtext has to take its start from
    // there. This call is itself recorded as call 0, which is why the text begins at call 1.
    rec.moveto(5, 7);
    p.zoom = loc(100, 100);
    p.outtext("B", 0);
    ASSERT_EQ(rec.calls().size(), 4u);
    EXPECT_EQ(Recorder::line(rec.calls()[1]), "moveto 5 7") << "text starts at the current position";
    EXPECT_EQ(Recorder::line(rec.calls()[2]), "moveto 5 9");
}

TEST(BGI_Font, ShippedFontsDrawText) {
    for (const char* name : {"litt.chr", "trip.chr", "lcom.chr"}) {
        const std::string path = find_data_file(name);
        std::FILE* f = std::fopen(path.c_str(), "rb");
        // GTEST_SKIP leaves the whole test, so the names after the first absent file are not
        // tried.
        if (f == nullptr) GTEST_SKIP() << name << " is not there yet";
        std::fclose(f);
        Recorder rec;
        QV_Paint p(&rec);
        p.load(name);
        ASSERT_EQ(qv_error_code, 0) << name;
        const int advance = p.outtextxy(10, 100, "Hello", 0);
        EXPECT_EQ(qv_error_code, 0) << name;
        // Holds because no scale factor is set here; the returned advance is the drawn width,
        // gettextwidth the unscaled one.
        EXPECT_EQ(advance, p.gettextwidth("Hello")) << name;
        EXPECT_GT(advance, 0) << name;
        int lines = 0;
        for (const RecordedCall& c : rec.calls()) lines += c.op != RecordedCall::Op::moveto;
        EXPECT_GT(lines, 5) << name;
        EXPECT_GT(p.top, 0) << name;
    }
}

// A centred title three times as wide stands centred: its first glyph
// starts half the drawn width left of the point, and its right end lies as
// far right. The same across the line: vjust 1 with mult_y 3 lowers the
// text by half the drawn capital height.
TEST(BGI_Font, ScaledTextIsJustifiedByItsDrawnSize) {
    SlotFont f;
    f.load("trip.chr");
    ASSERT_EQ(qv_error_code, 0);
    f.hjust = 1;
    f.mult_x = 3;
    const int unscaled = f.gettextwidth("Centre");
    const int drawn = f.gettextwidth_scaled("Centre");
    EXPECT_NEAR(drawn, 3 * unscaled, 0);  // trip.chr's widths are whole
    const int advance = f.outtextxy(400, 200, "Centre", 0);
    EXPECT_EQ(advance, drawn);
    ASSERT_FALSE(f.slots.empty());
    const int start = f.slots[0].points[0];
    // Halving an odd width in integers loses half a unit, hence the tolerance: a width of 101
    // would start at 350 and have its middle at 400.5.
    EXPECT_LE(std::abs(start + advance / 2.0 - 400), 1.0) << "starts at " << start;

    // Slot 0 must be the origin of the next text, so the earlier calls have to go first.
    f.slots.clear();
    f.hjust = 0;
    f.vjust = 1;
    f.mult_x = 1;
    f.mult_y = 3;
    f.outtextxy(400, 200, "C", 0);
    // The product is taken before the halving: with a top of 5, 15 / 2 gives 7, while 3 * (5 / 2)
    // would give 6.
    EXPECT_EQ(f.slots[0].points[1], 200 + 3 * f.top / 2);
    // Turned text: across the line is x, scaled by mult_x.
    f.slots.clear();
    // vjust is still 1 from above. With mult_y back at 1, a shift of 3 * top / 2 can only come
    // from mult_x.
    f.mult_x = 3;
    f.mult_y = 1;
    f.outtextxy(400, 200, "C", 1);
    EXPECT_EQ(f.slots[0].points[0], 400 + 3 * f.top / 2);
}
