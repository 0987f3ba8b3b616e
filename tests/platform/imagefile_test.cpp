/*
 * Saves Screen16 pictures and Canvas drawings as PCX, PNG, SVG and PDF and checks what arrives on
 * disk. Headers, run codes and SVG text are compared directly, while PCX and PNG pixels are also
 * read back through netpbm, and those checks are skipped where its tools are not installed.
 * all_colours supplies the screen picture that most tests save. Tests of failed or replacing
 * writes count the entries of the scratch folder to catch leftover temporaries.
 */
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "quaverna/platform/canvas.h"
#include "quaverna/platform/imagefile.h"
#include "quaverna/platform/palette.h"
#include "quaverna/platform/screen16.h"

#include "../support/files.h"

using namespace quaverna;

namespace fs = std::filesystem;

namespace {

using qvtest::slurp;

// The shell's command -v exits with 0 when it finds the tool; its output is thrown away.
bool have(const char* tool) {
    return std::system(("command -v " + std::string(tool) + " >/dev/null 2>&1").c_str()) == 0;
}

struct Rgb {
    int w = 0, h = 0;
    std::vector<uint8_t> px;  // r, g, b
    // Gives 0x00RRGGBB, the reverse of the byte order a Canvas uses. The caller must keep x and y
    // inside the picture, as nothing is checked here.
    uint32_t at(int x, int y) const {
        const uint8_t* p = &px[(size_t(y) * w + x) * 3];
        return uint32_t(p[0]) << 16 | p[1] << 8 | p[2];
    }
};

// Decodes a file with an outside tool (netpbm) into RGB, so the writers are
// checked by a reader that is not ours.
bool decode_with(const char* tool, const fs::path& file, Rgb& out) {
    // The decoded copy is written beside the file and stays there, so it would add to a later
    // count of entries().
    const fs::path ppm = file.string() + ".ppm";
    const std::string cmd = std::string(tool) + " '" + file.string() + "' > '" + ppm.string() + "' 2>/dev/null";
    if (std::system(cmd.c_str()) != 0) return false;
    const std::string data = slurp(ppm);
    int maxval = 0, consumed = 0;
    // %n is not counted in sscanf's return value, so 3 means that all the numbers were read. A
    // maximum of 255 means one byte per sample.
    if (std::sscanf(data.c_str(), "P6 %d %d %d%n", &out.w, &out.h, &maxval, &consumed) != 3 || maxval != 255)
        return false;
    // One whitespace byte parts the header from the pixels. With single newlines, a header for 640
    // x 480 is read up to 14, so the data starts at 15 and runs for 921600 bytes.
    const size_t start = size_t(consumed) + 1, n = size_t(out.w) * out.h * 3;
    if (data.size() < start + n) return false;
    out.px.assign(data.begin() + long(start), data.begin() + long(start + n));
    return true;
}

struct Files : ::testing::Test {
    qvtest::ScratchDir scratch{"devices_test."};
    // Initialised from scratch, which must therefore stay declared before it.
    fs::path dir = scratch.path();
    // A fatal failure here keeps the test body from running, so no test goes on with an empty
    // path.
    void SetUp() override { ASSERT_FALSE(dir.empty()); }
    size_t entries() const { return size_t(std::distance(fs::directory_iterator(dir), fs::directory_iterator())); }
};

// Every colour in a band, plus pixels whose neighbours differ, so plane bits
// and run boundaries both show.
Screen16 all_colours() {
    Screen16 s;
    s.initgraph();
    s.setlinestyle(kUserBitLine, 0u, 1);
    for (int c = 0; c < 16; ++c) {
        s.setfillstyle(kSolidFill, c);
        // Sixteen bands of 40 fill the width of 640.
        const int band[] = {c * 40, 0, c * 40 + 40, 0, c * 40 + 40, 300, c * 40, 300};
        s.fillpoly(4, band);
    }
    // 7 and 16 have no common factor, so neighbours differ and any sixteen pixels in a row show
    // all the colours: 0, 7, 14, 5, 12 and so on.
    for (int x = 0; x < 640; ++x) s.putpixel(x, 400, (x * 7) % 16);
    s.setfillstyle(kXHatchFill, 14);
    const int tri[] = {100, 310, 600, 330, 300, 470};
    s.fillpoly(3, tri);
    return s;
}

// A run is 0xC0 plus a count of at most 63, then the value. A byte of 0xC0 or more needs a count
// even when it stands alone, or it would be read as one. Hence 64 sevens end in a bare 7, but 64
// times 0xE0 ends in 0xC1, 0xE0.
TEST(PcxRows, RunLengthCodeAtItsLimits) {
    struct Case {
        std::vector<uint8_t> row;
        std::vector<uint8_t> code;
    } cases[] = {
        {{0x12}, {0x12}},
        {{0xC0}, {0xC1, 0xC0}},
        {{0xFF, 0xFF}, {0xC2, 0xFF}},
        {std::vector<uint8_t>(63, 7), {0xFF, 7}},
        {std::vector<uint8_t>(64, 7), {0xFF, 7, 7}},
        {std::vector<uint8_t>(64, 0xE0), {0xFF, 0xE0, 0xC1, 0xE0}},
        {{1, 2, 3, 2, 1}, {1, 2, 3, 2, 1}},
        {{5, 5, 5, 9, 0xC5, 9}, {0xC3, 5, 9, 0xC1, 0xC5, 9}},
    };
    for (const Case& c : cases) {
        std::vector<uint8_t> out;
        pcx_encode_row(c.row.data(), int(c.row.size()), out);
        EXPECT_EQ(out, c.code) << "row of " << c.row.size();
    }
}

TEST(PcxHeader, SixteenColourFourPlaneVersionFive) {
    const std::vector<uint8_t> b = pcx_bytes(all_colours());
    ASSERT_GT(b.size(), 128u);
    // Header words are stored low byte first.
    auto le16 = [&](int at) { return b[size_t(at)] | b[size_t(at) + 1] << 8; };
    EXPECT_EQ(b[0], 10);
    EXPECT_EQ(b[1], 5);
    EXPECT_EQ(b[2], 1);
    EXPECT_EQ(b[3], 1);
    EXPECT_EQ(le16(4), 0);
    EXPECT_EQ(le16(6), 0);
    // The header gives the last column and line, not the size, hence 639 and 479.
    EXPECT_EQ(le16(8), 639);
    EXPECT_EQ(le16(10), 479);
    EXPECT_EQ(b[65], 4);
    // Bytes per line of a single plane: 640 / 8.
    EXPECT_EQ(le16(66), 80);
    EXPECT_EQ(le16(68), 1);
    for (int i = 0; i < 16; ++i) {
        // The palette takes three bytes per colour from offset 16, so colour 15 ends at byte 63.
        const uint32_t rgb = uint32_t(b[16 + 3 * i]) << 16 | b[17 + 3 * i] << 8 | b[18 + 3 * i];
        EXPECT_EQ(rgb, kEgaColours[i]) << i;
    }
}

TEST_F(Files, PcxAndPngOfTheScreenDecodeToItsColours) {
    if (!have("pcxtoppm") || !have("pngtopnm")) GTEST_SKIP() << "netpbm is not installed";
    const Screen16 s = all_colours();
    struct Case {
        Result (*save)(const Screen16&, const std::string&);
        const char* name;
        const char* decoder;
    } cases[] = {
        {save_pcx, "screen.pcx", "pcxtoppm"},
        {save_png, "screen.png", "pngtopnm"},
    };
    for (const Case& c : cases) {
        const fs::path file = dir / c.name;
        ASSERT_TRUE(c.save(s, file.string())) << c.name;
        Rgb img;
        ASSERT_TRUE(decode_with(c.decoder, file, img)) << c.name;
        ASSERT_EQ(img.w, 640);
        ASSERT_EQ(img.h, 480);
        // Counted, so that a bad picture gives one failure and not up to 307200.
        int wrong = 0;
        for (int y = 0; y < 480; ++y)
            for (int x = 0; x < 640; ++x) wrong += img.at(x, y) != kEgaColours[s.getpixel(x, y)];
        EXPECT_EQ(wrong, 0) << c.name;
    }
}

TEST_F(Files, CanvasFilesHoldTheDrawing) {
    Canvas c(160, 100);
    c.setcolor(12);
    c.setfillstyle(4, 1);
    // The SVG path below holds these points as steps: (150, 20) is 140 and 8 on from the first,
    // and (90, 95) is -60 and 75 on from there.
    const int poly[] = {10, 12, 150, 20, 90, 95};
    c.fillpoly(3, poly);
    ASSERT_TRUE(save_png(c, (dir / "c.png").string()));
    ASSERT_TRUE(save_svg(c, (dir / "c.svg").string()));
    ASSERT_TRUE(save_pdf(c, (dir / "c.pdf").string()));

    const std::string svg = slurp(dir / "c.svg");
    EXPECT_NE(svg.find("<svg"), std::string::npos);
    // The polygon's own points filled with the hatch, a pattern of its
    // lines through the pixel centres 8 apart over the ground, then the
    // outline on the pixel centres.
    EXPECT_NE(svg.find("<path d=\"M10 12l140 8-60 75z\" fill=\"url(#p0)\" fill-rule=\"evenodd\"/>"), std::string::npos)
        << svg;
    EXPECT_NE(svg.find("<pattern id=\"p0\" width=\"8\" height=\"8\" patternUnits=\"userSpaceOnUse\">"
                       "<rect width=\"8\" height=\"8\" fill=\"#ffffff\"/><path d=\"M0 .5h8M.5 0v8\" "
                       "stroke=\"#000080\"/></pattern>"),
              std::string::npos)
        << svg;
    // Half a unit moves the stroke onto the pixel centres, so a line one unit wide covers whole
    // pixels.
    EXPECT_NE(svg.find("<path d=\"M10.5 12.5l140 8-60 75z\" fill=\"none\" stroke=\"#ff0000\""), std::string::npos);

    const std::string pdf = slurp(dir / "c.pdf");
    // Searching backwards from position 0 can match only at the very start of the file.
    EXPECT_EQ(pdf.rfind("%PDF-", 0), 0u);
    EXPECT_NE(pdf.find("%%EOF"), std::string::npos);

    // The skip ends the test, so it stands after the SVG and PDF checks, which need no outside
    // tool.
    if (!have("pngtopnm")) GTEST_SKIP() << "netpbm is not installed";
    Rgb img;
    ASSERT_TRUE(decode_with("pngtopnm", dir / "c.png", img));
    ASSERT_EQ(img.w, 160);
    ASSERT_EQ(img.h, 100);
    // 90 and 50 both leave 2 when divided by 8, off the hatch lines; 88 is a multiple of 8 and
    // lies on one.
    EXPECT_EQ(img.at(90, 50), 0xFFFFFFu);  // white between the hatch lines
    EXPECT_EQ(img.at(88, 50), 0x000080u);  // palette 1 is 0x800000 as 0x00BBGGRR
    EXPECT_EQ(img.at(10, 12), 0xFF0000u);  // the red outline
}

TEST_F(Files, FailedWritesLeaveTheOldFileAndNoTemporary) {
    const Screen16 s = all_colours();
    const fs::path good = dir / "keep.pcx";
    ASSERT_TRUE(save_pcx(s, good.string()));
    const std::string before = slurp(good);
    fs::create_directory(dir / "busy.png");
    Canvas c(10, 10);
    struct Case {
        const char* what;
        // The saves run while the array is being built, so all six have failed before the first
        // check, and the count after the loop covers them together.
        Result outcome;
    } cases[] = {
        {"into a missing folder", save_png(s, (dir / "no" / "such.png").string())},
        {"over a folder", save_png(s, (dir / "busy.png").string())},
        {"svg over a folder", save_svg(c, (dir / "busy.png").string())},
        {"svg of a canvas that keeps no vectors", save_svg(Canvas(10, 10, false), (dir / "none.svg").string())},
        {"empty name", save_pcx(s, "")},
        {"folder name", save_pcx(s, dir.string() + "/")},
    };
    for (const Case& k : cases) {
        EXPECT_FALSE(k.outcome) << k.what;
        EXPECT_FALSE(k.outcome.reason().empty()) << k.what;
    }
    EXPECT_EQ(entries(), 2u);  // keep.pcx and busy.png, nothing half-written
    EXPECT_EQ(slurp(good), before);
    // A good write replaces the old file in one step.
    Screen16 blank;
    // A screen with nothing drawn on it, so its file must differ from the one saved before.
    ASSERT_TRUE(save_pcx(blank, good.string()));
    EXPECT_NE(slurp(good), before);
    EXPECT_EQ(entries(), 2u);
}

// --save replaces a picture as the converter does: the old file's mode is
// kept, a symbolic link is written through, and a failure names the file and
// the system's reason.
TEST_F(Files, SavedPicturesKeepTheModeAndTheLinkAndSayWhyTheyFail) {
    const Screen16 s = all_colours();
    const fs::path real = dir / "real.png";
    ASSERT_TRUE(save_png(s, real.string()));
    ASSERT_EQ(::chmod(real.c_str(), 0640), 0);
    fs::create_symlink("real.png", dir / "link.png");
    // The writer decides the format, not the name. Saving PCX through a .png link makes it plain
    // from the first bytes that the link's target was rewritten.
    ASSERT_TRUE(save_pcx(s, (dir / "link.png").string()));
    EXPECT_TRUE(fs::is_symlink(dir / "link.png"));
    EXPECT_EQ(slurp(real).substr(0, 2), "\x0A\x05");  // now the PCX file
    struct stat st;
    ASSERT_EQ(::stat(real.c_str(), &st), 0);
    // The mask drops the file type bits and leaves the permissions.
    EXPECT_EQ(st.st_mode & 07777, 0640u);

    fs::create_directory(dir / "folder.pcx");
    struct Case {
        std::string path;
        const char* reason;
    } const cases[] = {
        {(dir / "none" / "x.pcx").string(), "No such file or directory"},
        {(dir / "folder.pcx").string(), "Is a directory"},
        {"/dev/full", "No space left on device"},
    };
    for (const Case& c : cases) {
        const Result r = save_pcx(s, c.path);
        // The message is the path as it was given, then the system's text for the error.
        EXPECT_EQ(r.message(), c.path + ": " + c.reason);
    }
    // Replacing the target by a renamed temporary would have turned the device into a regular
    // file.
    EXPECT_EQ(fs::status("/dev/full").type(), fs::file_type::character) << "a device stays a device";
    EXPECT_EQ(entries(), 3u);  // real.png, link.png, folder.pcx
}

}  // namespace
