// The committed stroke fonts: that fontc makes exactly them from the Hershey
// data, that they hold the layout the loader reads, and that fontc refuses
// bad data without touching the fonts already in place.
#include <gtest/gtest.h>

#include <sys/wait.h>

#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <optional>
#include <string>
#include <vector>

#include "../support/files.h"

namespace fs = std::filesystem;

namespace {

using Bytes = std::vector<uint8_t>;

// The refusal test expects these three files and nothing else in the output folder, so its count
// of 3 has to follow this list.
const char* const kFontFiles[] = {"litt.chr", "trip.chr", "lcom.chr"};

// A file that cannot be opened gives an empty vector, the same as an empty file. Two missing files
// would therefore compare equal unless the caller first checks that something was read.
Bytes read_bytes(const fs::path& path) {
    std::ifstream in(path, std::ios::binary);
    return Bytes(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

void write_text(const fs::path& path, const std::string& text) { std::ofstream(path, std::ios::binary) << text; }

// scratch has to stay declared before path, which is bound from it while the struct is being
// built.
struct TempDir {
    qvtest::ScratchDir scratch{"fonts_test."};
    const fs::path& path = scratch.path();
};

// Runs fontc; its error message lands in `message`.
int run_fontc(const fs::path& out_dir, const fs::path& hershey_dir, std::string* message = nullptr) {
    // The shell opens this file before fontc starts, so out_dir must exist already.
    const fs::path err = out_dir / "stderr.txt";
    const std::string cmd = std::string("'") + QV_FONTC + "' '" + out_dir.string() + "' '" + hershey_dir.string() +
                            "' >/dev/null 2>'" + err.string() + "'";
    // This is the raw wait status, not the exit code, so callers compare it with zero and nothing
    // else.
    const int status = std::system(cmd.c_str());
    if (message) {
        const Bytes b = read_bytes(err);
        message->assign(b.begin(), b.end());
    }
    // Removed once its text has been read: the refusal test counts the files left in out_dir, and
    // this one must not be among them.
    fs::remove(err);
    return status;
}

// A reader of the font layout written from the layout alone, so that it
// shares no mistake with the compiler.
struct Stroke {
    // Decoded coordinates: x runs from 0 to 127, y from -64 to 63, with the baseline at 0 and up
    // positive. draw is false for a move with the pen up.
    int x, y;
    bool draw;
};
// mark and font_header are positions from the start of the file, while strokes_offset counts from
// font_header. widths and glyphs get nchars entries each, and a character's entry is at its code
// less first_char.
struct Font {
    size_t mark = 0;         // the 0x1A
    size_t font_header = 0;  // the '+'
    int header_size = 0, data_size = 0;
    int nchars = 0, first_char = 0, strokes_offset = 0;
    int scan_flag = 0, top = 0, baseline = 0, bottom = 0;
    std::vector<int> widths;
    std::vector<std::vector<Stroke>> glyphs;
};

// Low byte first: 0x34 0x12 gives 0x1234. Nothing is checked here, so read_font compares with the
// size of the file before it calls this.
int le16(const Bytes& b, size_t at) { return b[at] | (b[at + 1] << 8); }

// Returns nothing, with the reason in `why`, unless every marker, table and
// stroke run lies inside the bytes.
std::optional<Font> read_font(const Bytes& b, std::string& why) {
    Font f;
    auto mark = std::find(b.begin(), b.end(), 0x1A);
    // The comma expression stores the reason and then returns nothing; the refusals below work the
    // same way.
    if (mark == b.end()) return why = "no 0x1A", std::nullopt;
    f.mark = size_t(mark - b.begin());
    // Thirteen bytes from the mark cover both numbers read next and keep the start of the search
    // for the '+' inside the vector.
    if (f.mark + 13 > b.size()) return why = "header cut short", std::nullopt;
    f.header_size = le16(b, f.mark + 1);
    f.data_size = le16(b, f.mark + 7);
    // The search starts past the header's numbers, because one of their bytes may happen to be
    // 0x2B as well.
    auto plus = std::find(b.begin() + long(f.mark + 13), b.end(), 0x2B);
    if (plus == b.end()) return why = "no 0x2B", std::nullopt;
    f.font_header = size_t(plus - b.begin());
    const size_t j = f.font_header;
    if (j + 16 > b.size()) return why = "font header cut short", std::nullopt;
    f.nchars = b[j + 1];
    f.first_char = b[j + 4];
    f.strokes_offset = le16(b, j + 5);
    f.scan_flag = b[j + 7];
    // The three heights are signed bytes: 0xF9 is read as -7, not as 249.
    f.top = int8_t(b[j + 8]);
    f.baseline = int8_t(b[j + 9]);
    f.bottom = int8_t(b[j + 10]);
    // Each character has two bytes of stroke offset and one of width, so with 95 characters the
    // strokes start 16 + 285 = 301 bytes after the '+'.
    const size_t strokes = j + 16 + 3 * size_t(f.nchars);
    if (strokes > b.size()) return why = "tables outside the file", std::nullopt;
    for (int k = 0; k < f.nchars; ++k) {
        f.widths.push_back(b[j + 16 + 2 * f.nchars + k]);
        std::vector<Stroke> glyph;
        // The loop has no condition of its own: it ends at the glyph's terminator, or the size
        // check refuses the file. The offset counts from the first stroke byte, not from the '+'.
        for (size_t p = strokes + size_t(le16(b, j + 16 + 2 * k));; p += 2) {
            if (p + 2 > b.size()) return why = "glyph " + std::to_string(k) + " runs off the end", std::nullopt;
            // A first byte with its high bit clear ends the glyph. The second byte of that pair
            // must be there but is not looked at.
            if (!(b[p] & 0x80)) break;
            // y is a seven-bit signed number: 0x3F is 63, 0x40 is -64, 0x7E is -2. With the high
            // bits as flags, the pair 0x85 0xFE is a line drawn to x 5, y -2.
            const int y7 = b[p + 1] & 0x7F;
            glyph.push_back({b[p] & 0x7F, y7 >= 64 ? y7 - 128 : y7, (b[p + 1] & 0x80) != 0});
        }
        f.glyphs.push_back(std::move(glyph));
    }
    return f;
}

// The limits start inside out, beyond what seven bits can hold, so the first point sets all four.
// A glyph without points keeps min above max.
struct Box {
    int min_x = 1000, max_x = -1000, min_y = 1000, max_y = -1000;
};
// With only_y the box covers just the points at that height, which is how the test of 'L' measures
// its foot and its head.
Box box_of(const std::vector<Stroke>& glyph, std::optional<int> only_y = std::nullopt) {
    Box box;
    for (const auto& s : glyph) {
        if (only_y && s.y != *only_y) continue;
        box.min_x = std::min(box.min_x, s.x), box.max_x = std::max(box.max_x, s.x);
        box.min_y = std::min(box.min_y, s.y), box.max_y = std::max(box.max_y, s.y);
    }
    return box;
}

TEST(Fonts, FontcMakesExactlyTheCommittedFiles) {
    if (!fs::is_directory(QV_HERSHEY_DIR))
        GTEST_SKIP() << "no Hershey fonts at " << QV_HERSHEY_DIR
                     << " (Debian package hershey-fonts-data): cannot remake the fonts";
    TempDir out;
    ASSERT_EQ(run_fontc(out.path, QV_HERSHEY_DIR), 0);
    for (const char* name : kFontFiles) {
        const Bytes made = read_bytes(out.path / name);
        // Without this check a font missing from both folders would pass, as two empty vectors are
        // equal.
        ASSERT_FALSE(made.empty()) << name;
        EXPECT_TRUE(made == read_bytes(fs::path(QV_FONT_DIR) / name))
            << name << " differs from the committed file: run the `fonts` target and commit";
    }
}

// The limits, both included, for the font's top, which the test also requires to be the height of
// 'H'.
struct Expect {
    const char* file;
    int min_cap, max_cap;
};
const Expect kExpect[] = {{"litt.chr", 6, 8}, {"trip.chr", 25, 32}, {"lcom.chr", 25, 32}};

TEST(Fonts, CommittedFilesHoldTheLayoutTheLoaderReads) {
    for (const auto& e : kExpect) {
        SCOPED_TRACE(e.file);
        const Bytes b = read_bytes(fs::path(QV_FONT_DIR) / e.file);
        ASSERT_FALSE(b.empty());
        EXPECT_LT(b.size(), 16000u) << "the loader reads 16000 bytes at most";
        std::string why;
        const auto f = read_font(b, why);
        ASSERT_TRUE(f) << why;

        // The header repeats what the reader found by searching: where the '+' stands, and how
        // many bytes follow from it to the end of the file.
        EXPECT_EQ(f->header_size, int(f->font_header));
        EXPECT_EQ(f->data_size, int(b.size() - f->font_header));
        EXPECT_EQ(f->strokes_offset, 16 + 3 * f->nchars);
        EXPECT_EQ(f->scan_flag, 0);
        EXPECT_EQ(f->baseline, 0);
        // These two stop the test, because the lambdas below index without a check. A font that
        // starts at 32 with 95 characters ends at 126, which is '~'.
        ASSERT_LE(f->first_char, ' ');
        ASSERT_GT(f->first_char + f->nchars, '~');
        auto glyph = [&](char c) -> const std::vector<Stroke>& { return f->glyphs[c - f->first_char]; };
        auto width = [&](char c) { return f->widths[c - f->first_char]; };

        const Box h = box_of(glyph('H'));
        EXPECT_EQ(h.min_y, 0) << "'H' stands on the baseline";
        EXPECT_EQ(h.max_y, f->top);
        EXPECT_GE(f->top, e.min_cap);
        EXPECT_LE(f->top, e.max_cap);
        // y is negative below the baseline, so a lowest point of -7 gives a depth of 7. Starting
        // at 0 covers a font with nothing below the line.
        int depth = 0;
        for (const auto& g : f->glyphs)
            for (const auto& s : g) depth = std::max(depth, -s.y);
        EXPECT_EQ(f->bottom, depth) << "bottom is the positive descender depth";
        EXPECT_LT(box_of(glyph('p')).min_y, 0) << "'p' descends below the baseline";

        EXPECT_TRUE(glyph(' ').empty());
        EXPECT_GT(width(' '), 0);
        // '~' is 126, so c can still step to 127 and end the loop even where char is signed.
        for (char c = '!'; c <= '~'; ++c) {
            const auto& g = glyph(c);
            // A glyph that began by drawing would pull a line from wherever the previous character
            // left the pen.
            EXPECT_TRUE(!g.empty() && !g.front().draw) << "'" << c << "' starts with a move";
            EXPECT_TRUE(std::any_of(g.begin(), g.end(), [](const Stroke& s) { return s.draw; }))
                << "'" << c << "' draws nothing";
            EXPECT_GT(width(c), 0) << "'" << c << "'";
            EXPECT_LE(box_of(g).max_x, width(c) + 1) << "'" << c << "' overprints the next character";
        }

        // 'L' is the asymmetric check: its foot runs to the right of its
        // stem's top. A mirror or a turn puts the long stroke elsewhere.
        const auto& el = glyph('L');
        // The points at the lowest and at the highest y are compared by min + max, twice the
        // middle. A foot from 0 to 10 gives 10, a stem top at 0 gives 0.
        const Box foot = box_of(el, box_of(el).min_y);
        const Box head = box_of(el, box_of(el).max_y);
        EXPECT_GT(foot.min_x + foot.max_x, head.min_x + head.max_x);
        EXPECT_GT(box_of(el).max_y, box_of(el).min_y);
    }
}

TEST(Fonts, ReaderRefusesBrokenFiles) {
    // The layout reader is the test's yardstick: it must see a broken file.
    const Bytes good = read_bytes(fs::path(QV_FONT_DIR) / "litt.chr");
    std::string why;
    ASSERT_TRUE(read_font(good, why)) << why;
    const size_t mark = size_t(std::find(good.begin(), good.end(), 0x1A) - good.begin());
    Bytes no_mark = good;
    no_mark[mark] = ' ';
    Bytes bad_offset = good;
    const size_t j = size_t(std::find(good.begin() + long(mark + 13), good.end(), 0x2B) - good.begin());
    // The first glyph's offset becomes 0x7FFF, or 32767, which is past the end of a font of less
    // than 16000 bytes.
    bad_offset[j + 16] = 0xFF, bad_offset[j + 17] = 0x7F;
    // The last case drops one byte, so the terminator pair that closes the file is only half
    // there.
    for (const Bytes& b : {no_mark, bad_offset, Bytes(good.begin(), good.end() - 1)}) EXPECT_FALSE(read_font(b, why));
}

// Synthetic Hershey files: every glyph a vertical bar, unless a case breaks one.
std::string hershey_text(int glyphs, int broken = -1, const std::string& broken_line = "") {
    std::string text;
    // In the Hershey format this is a glyph number, a count of 3 pairs, then the pairs, each
    // letter measured from 'R'. MW gives the sides -5 and 5; RF and R[ give a bar at x 0 from y
    // -12 to 9, with y growing downwards. A broken of -1 matches no glyph.
    for (int k = 0; k < glyphs; ++k) text += (k == broken ? broken_line : std::string("12345  3MWRFR[")) + "\n";
    return text;
}

TEST(Fonts, FontcRefusesBadDataAndKeepsTheFontsInPlace) {
    struct Case {
        const char* what;
        const char* file;  // the Hershey file to break; the others are good
        std::string text;  // its text; empty means the file is missing
        const char* message;
    };
    // Glyphs are numbered from 0, so 94 is the last of 95: its count promises 9 pairs and no later
    // line can supply the six that are lacking.
    const Case kCases[] = {
        {"missing file", "rowmant.jhf", "", "cannot read"},
        {"missing patch file", "greekc.jhf", "", "greekc.jhf"},
        {"bad vertex count", "rowmans.jhf", hershey_text(95, 40, "12345 x3MWRFR["), "bad number"},
        {"glyph cut short", "timesr.jhf", hershey_text(95, 94, "12345  9MWRFR["), "cut short"},
        {"too few glyphs", "rowmans.jhf", hershey_text(90), "90 glyphs"},
        {"point above y 63", "rowmant.jhf", hershey_text(95, 33, "12345  3MWR!R["), "outside"},
        {"point right of x 127", "timesr.jhf", hershey_text(95, 33, "12345  3!~~R~["), "outside"},
    };
    for (const auto& c : kCases) {
        SCOPED_TRACE(c.what);
        TempDir src, out;
        // The broken file is skipped when its text is empty, which is how the two cases of a
        // missing file are made.
        for (const char* f : {"rowmans.jhf", "rowmant.jhf", "timesr.jhf", "greekc.jhf"})
            if (std::string(f) != c.file || !c.text.empty())
                write_text(src.path / f, std::string(f) == c.file ? c.text : hershey_text(95));
        // The marker text shows whether a failed run replaced or cut any of the fonts.
        for (const char* name : kFontFiles) write_text(out.path / name, "old");

        std::string message;
        EXPECT_NE(run_fontc(out.path, src.path, &message), 0);
        EXPECT_NE(message.find(c.message), std::string::npos) << message;
        for (const char* name : kFontFiles) {
            const Bytes b = read_bytes(out.path / name);
            EXPECT_EQ(std::string(b.begin(), b.end()), "old") << name;
        }
        EXPECT_EQ(std::distance(fs::directory_iterator(out.path), fs::directory_iterator{}), 3)
            << "no temporary file left behind";
    }

    // The same synthetic data unbroken is accepted.
    TempDir src, out;
    // This ties the refusals above to the one change in each case, not to something else in the
    // synthetic data.
    for (const char* f : {"rowmans.jhf", "rowmant.jhf", "timesr.jhf", "greekc.jhf"})
        write_text(src.path / f, hershey_text(95));
    EXPECT_EQ(run_fontc(out.path, src.path), 0);
    for (const char* name : kFontFiles) {
        std::string why;
        EXPECT_TRUE(read_font(read_bytes(out.path / name), why)) << name << ": " << why;
    }
}

// The compiler answers --help and refuses options it does not know, as the
// programs do, instead of taking them for its output folder.
TEST(Fonts, FontcAnswersHelpAndRefusesUnknownOptions) {
    struct Case {
        const char* arg;
        int status;
        const char* out;  // in standard output, or null
        const char* err;  // in standard error, or null
    } const kCases[] = {
        {"--help", 0, "usage: fontc OUT_DIR", nullptr},
        {"-h", 0, "usage: fontc OUT_DIR", nullptr},
        {"--frobnicate", 2, nullptr, "fontc: unknown argument '--frobnicate' (see fontc --help)"},
        {"-x", 2, nullptr, "fontc: unknown argument '-x'"},
    };
    for (const Case& c : kCases) {
        SCOPED_TRACE(c.arg);
        TempDir work;
        const fs::path out = work.path / "out.txt", err = work.path / "err.txt";
        // The cd makes a folder created from the relative argument land in work, where the last
        // check looks for it.
        const std::string cmd = "cd '" + work.path.string() + "' && '" + QV_FONTC + "' '" + c.arg + "' >'" +
                                out.string() + "' 2>'" + err.string() + "'";
        const int st = std::system(cmd.c_str());
        // The exit status has a meaning only if the shell ended normally.
        ASSERT_TRUE(WIFEXITED(st));
        EXPECT_EQ(WEXITSTATUS(st), c.status);
        const Bytes o = read_bytes(out), e = read_bytes(err);
        const std::string out_text(o.begin(), o.end()), err_text(e.begin(), e.end());
        if (c.out) {
            EXPECT_NE(out_text.find(c.out), std::string::npos) << out_text;
        }
        if (c.err) {
            EXPECT_NE(err_text.find(c.err), std::string::npos) << err_text;
        }
        EXPECT_FALSE(fs::exists(work.path / c.arg)) << "took the option for a folder";
    }
}

}  // namespace
