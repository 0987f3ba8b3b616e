// Pictures made by netpbm convert, and every result reads back as the same
// black and white pixels in netpbm and in ImageMagick.
#include <gtest/gtest.h>

#include "fixture.h"
#include "quaverna/monopix/tomono.h"

using namespace quaverna;

using mpt::Bytes;
using mpt::Colours;

namespace {

// Parses a binary PPM ("P6") or PGM ("P5") of maxval 255 into one value per
// pixel: the red sample or the grey.
std::vector<uint8_t> samples(const std::string& data, int& width, int& height) {
    std::vector<uint8_t> out;
    size_t at = 0;
    auto word = [&]() {
        while (at < data.size() && (isspace(uint8_t(data[at])) || data[at] == '#')) {
            if (data[at] == '#')
                while (at < data.size() && data[at] != '\n') ++at;
            else ++at;
        }
        size_t start = at;
        while (at < data.size() && !isspace(uint8_t(data[at]))) ++at;
        return data.substr(start, at - start);
    };
    const std::string magic = word();
    width = std::stoi(word());
    height = std::stoi(word());
    word();  // maxval
    ++at;
    const size_t step = magic == "P6" ? 3 : 1;
    for (size_t i = at; i + step <= data.size(); i += step) out.push_back(uint8_t(data[i]));
    return out;
}

struct Interop : ::testing::Test {
    mpt::TempDir dir;
    void SetUp() override {
        for (const char* tool : {"ppmtopcx", "pcxtoppm"})
            if (!mpt::have_tool(tool)) GTEST_SKIP() << tool << " (netpbm) is not installed: interoperation not checked";
    }
    std::string sh(const std::string& command) {
        const mpt::Run r = mpt::run({"/bin/sh", "-c", command}, dir.path);
        EXPECT_EQ(r.status, 0) << command << "\n" << r.err;
        return r.out;
    }
    // The sixteen colours netpbm writes as its standard palette, in index order.
    Bytes standard_palette() {
        sh("printf 'P3\\n1 1\\n255\\n0 0 0\\n' > dot.ppm && ppmtopcx -stdpalette -planes=4 dot.ppm > dot.pcx");
        const Bytes f = mpt::read_file(dir / "dot.pcx");
        return Bytes(f.begin() + 16, f.begin() + 64);
    }
    // The picture as netpbm writes it from a PPM in the standard palette.
    void netpbm_picture(const Colours& px, const std::string& name) {
        const Bytes pal = standard_palette();
        std::string ppm = "P6\n" + std::to_string(px[0].size()) + " " + std::to_string(px.size()) + "\n255\n";
        for (const auto& row : px)
            for (uint8_t c : row)
                for (int k = 0; k < 3; ++k) ppm += char(pal[size_t(c) * 3 + size_t(k)]);
        mpt::write_file(dir / "pic.ppm", Bytes(ppm.begin(), ppm.end()));
        sh("ppmtopcx -stdpalette -planes=4 pic.ppm > " + name);
    }
    // Checks one decoded picture: value 0 where black is expected, else 255.
    void expect_pixels(const std::vector<uint8_t>& got, int w, int h, const Colours& px,
                       const std::array<std::array<uint8_t, 8>, 16>& patterns, bool swapped, const char* reader) {
        ASSERT_EQ(w, int(px[0].size())) << reader;
        ASSERT_EQ(h, int(px.size())) << reader;
        ASSERT_EQ(got.size(), size_t(w) * size_t(h)) << reader;
        const mpt::Rows rows = mpt::expected_rows(px, patterns);
        int wrong = 0;
        for (int y = 0; y < h; ++y)
            for (int x = 0; x < w; ++x) {
                const bool white = rows[size_t(y)][size_t(x) / 8] >> (7 - x % 8) & 1;
                const uint8_t want = (white != swapped) ? 255 : 0;
                if (got[size_t(y) * size_t(w) + size_t(x)] != want && wrong++ < 5)
                    ADD_FAILURE() << reader << ": pixel " << x << "," << y;
            }
        EXPECT_EQ(wrong, 0) << reader;
    }
};

TEST_F(Interop, NetpbmPicturesConvertAndReadBackInBothTools) {
    // 100 wide: netpbm pads the planes to 14 bytes, the result has 13.
    Colours px = mpt::filled(100, 21, 0);
    for (size_t y = 0; y < px.size(); ++y)
        for (size_t x = 0; x < px[y].size(); ++x) px[y][x] = uint8_t((x / 5 + y / 3) % 16);
    netpbm_picture(px, "pic.pcx");

    monopix::PatternTable chosen{};
    const std::string mask = "1000111101010101";
    for (size_t c = 0; c < 16; ++c) chosen[c].fill(mask[c] == '0' ? 0xFF : 0x00);
    struct Case {
        std::string args;
        monopix::PatternTable patterns;
    } cases[] = {{"pic.pcx bw.pcx", monopix::kDefaultPatterns}, {"pic.pcx bw.pcx " + mask, chosen}};

    const bool magick = mpt::have_tool("convert");
    if (!magick) std::printf("ImageMagick's convert is not installed: its reading is not checked\n");
    for (const Case& c : cases) {
        sh(std::string("\"") + MONOPIX_EXE + "\" " + c.args + " > /dev/null");
        int w = 0, h = 0;
        std::vector<uint8_t> got = samples(sh("pcxtoppm -stdpalette bw.pcx"), w, h);
        expect_pixels(got, w, h, px, c.patterns, false, "pcxtoppm");
        if (magick) {
            // ImageMagick takes the bit 0 of a 1-bit picture as white.
            got = samples(sh("convert bw.pcx -depth 8 pgm:-"), w, h);
            expect_pixels(got, w, h, px, c.patterns, true, "convert");
        }
    }
}

}  // namespace
